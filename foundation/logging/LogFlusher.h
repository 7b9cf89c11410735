#pragma once
// Puts what the loggers hold in their file buffers on disk a moment after it was logged, on a
// thread of its own, so that the log file never lags the program and a crash loses at most the
// last moment of it. The thread sleeps while nothing is logged: an idle program is never woken.
//
// The sink that Sink gives notes every line that reaches it; the flush follows within the delay
// of the first line noted since the last flush.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace spdlog {
namespace sinks {
class sink;
}  // namespace sinks
}  // namespace spdlog

class LogFlusher {
 public:
  LogFlusher(std::chrono::milliseconds delay, std::function<void()> flush);
  // Stops the thread.
  ~LogFlusher();

  LogFlusher(const LogFlusher&) = delete;
  LogFlusher& operator=(const LogFlusher&) = delete;

  // Starts the thread unless it runs. Lines noted while it did not run are flushed once it does.
  void Start();
  // Ends the thread and waits for it; the flush runs no more once this returns. Does nothing
  // when the thread does not run.
  void Stop();
  // A line was written: the flush follows within the delay. Takes no lock while a flush is due.
  void Note();
  // A sink that notes each line given to it and writes nothing; one for each flusher.
  const std::shared_ptr<spdlog::sinks::sink>& Sink() const { return sink_; }
  // The thread's name, as the system shows it.
  static constexpr const char* ThreadName = "log-flush";

 private:
  void Run();

  const std::chrono::milliseconds delay_;
  const std::function<void()> flush_;
  const std::shared_ptr<spdlog::sinks::sink> sink_;
  // Guards the thread's start and end; never held while the flush runs.
  std::mutex threadMutex_;
  std::thread thread_;
  // Guards the wake-up of the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Set (under mutex_) by the first line noted since the last flush.
  std::atomic<bool> due_{false};
};
