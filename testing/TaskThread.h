#pragma once
// A thread that runs the functions handed to it, one at a time, and waits for nothing else: a test
// can do something on a particular thread (make a call processor there, drain it, emit from it)
// and wait until it is done.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TaskThread {
 public:
  TaskThread();
  // Runs what is still handed in, then ends the thread.
  ~TaskThread();

  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Runs the function on this thread and returns when it has finished; an exception it throws
  // passes on to the caller.
  void Run(const std::function<void()>& function);
  // The kernel's id of the thread.
  std::uint32_t GetThreadId() const { return threadId_; }

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::uint32_t threadId_ = 0;
  std::thread thread_;
};
