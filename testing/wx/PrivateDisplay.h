#pragma once
// A private X server (Xvfb) with a window manager (openbox) for one test process, so that tests
// running in parallel never share a screen, the keyboard focus or the pixels of a screenshot.

#include <string>
#include <utility>
#include <sys/types.h>

class PrivateDisplay {
 public:
  // screen: Xvfb's width x height x depth, such as "1024x768x24".
  explicit PrivateDisplay(std::string screen = "1600x1200x24") : screen_(std::move(screen)) {}
  ~PrivateDisplay();

  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Starts both and points DISPLAY at the server; false with a reason when either fails.
  bool Start(std::string& error);
  void Stop();

 private:
  bool StartServer(std::string& error);
  bool StartWindowManager(std::string& error);

  std::string screen_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
};
