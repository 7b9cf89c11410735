#pragma once
// A repeating timer of the GUI thread's main loop (GLib's), whose function runs on that thread,
// in nested loops too. Unlike the toolkit's own timer, an expiry does not set off a round of idle
// events through every window after it, which for a poll ten times a second costs more than the
// poll itself.

#include <functional>

class LoopTimer {
 public:
  explicit LoopTimer(std::function<void()> onExpiry);
  ~LoopTimer();

  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Runs the function every period from now on, each time a period after the last run ended.
  void Start(int milliseconds);
  void Stop();
  bool IsRunning() const { return source_ != 0; }

 private:
  // An exception from the function ends the program, as one from an event handler does, instead
  // of unwinding through the loop's C frames.
  static int OnExpiry(void* timer) noexcept;

  std::function<void()> onExpiry_;
  unsigned source_ = 0;
};
