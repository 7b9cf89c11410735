/*
 * Runs functions one at a time on a thread of its own, while the caller of Run waits. Tasks pass
 * through a queue under the mutex, and a condition variable wakes the loop.
 */
#include "testing/TaskThread.h"

#include <future>
#include <utility>

#include "platform/thread/ThreadId.h"

TaskThread::TaskThread() {
  std::promise<std::uint32_t> started;
  thread_ = std::thread([this, &started] {
    started.set_value(platform::CurrentThreadId());
    Loop();
  });
  threadId_ = started.get_future().get();
}

TaskThread::~TaskThread() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// Must not be called from the task thread itself, which would wait for its own loop.
void TaskThread::Run(const std::function<void()>& function) {
  std::packaged_task<void()> task(function);
  std::future<void> done = task.get_future();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back([&task] { task(); });
  }
  wake_.notify_one();
  // Also rethrows to the caller what the function threw.
  done.get();
}

void TaskThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // Tests the queue, not stopping_, so tasks still queued at a stop run first.
    if (tasks_.empty()) return;
    const std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}
