#pragma once
// A private X server (Xvfb) with a window manager (openbox) for one test process, so that tests
// running in parallel never share a screen, the keyboard focus or the pixels of a screenshot.

#include <string>
#include <sys/types.h>

class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  ~PrivateDisplay();

  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Starts both and points DISPLAY at the server; false with a reason when either fails.
  bool Start(std::string& error);
  void Stop();

 private:
  bool StartServer(std::string& error);
  bool StartWindowManager(std::string& error);

  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
};
