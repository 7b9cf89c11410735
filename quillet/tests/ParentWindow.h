#pragma once
// A window of a parent program, made with plain Xlib on the test's display.

#include <cstdint>
#include <string>

struct _XDisplay;

class ParentWindow {
 public:
  ParentWindow();
  ~ParentWindow();

  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

  // 0 when the window could not be made.
  std::uint32_t Id() const { return static_cast<std::uint32_t>(window_); }
  // The window that the window with this decimal id is transient for, 0 for none.
  std::uint32_t TransientFor(const std::string& other) const;

 private:
  _XDisplay* display_;
  unsigned long window_ = 0;
};
