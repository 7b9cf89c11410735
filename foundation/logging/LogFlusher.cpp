/*
 * Gathers log lines for a short delay and then calls the flush function once for all of them, on a
 * worker thread. NotingSink turns each log call into Note, which marks a flush as due and wakes
 * Run; Run clears the mark and flushes without holding a lock.
 */
#include "foundation/logging/LogFlusher.h"

#include <pthread.h>

#include <utility>

#include <spdlog/sinks/sink.h>

namespace {

class NotingSink : public spdlog::sinks::sink {
 public:
  explicit NotingSink(LogFlusher& flusher) : flusher_(flusher) {}
  void log(const spdlog::details::log_msg&) override { flusher_.Note(); }
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  LogFlusher& flusher_;
};

}  // namespace

LogFlusher::LogFlusher(std::chrono::milliseconds delay, std::function<void()> flush)
    : delay_(delay), flush_(std::move(flush)), sink_(std::make_shared<NotingSink>(*this)) {}

LogFlusher::~LogFlusher() { Stop(); }

void LogFlusher::Start() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> wakeLock(mutex_);
    // Cleared so that a flusher that was stopped can be started again.
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  ::pthread_setname_np(thread_.native_handle(), ThreadName);
}

void LogFlusher::Stop() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> wakeLock(mutex_);
    // Set under the lock, so the thread cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LogFlusher::Note() {
  if (due_.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again because another thread may have set the mark while this one waited for the
    // lock.
    if (due_.load(std::memory_order_relaxed)) return;
    due_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_one();
}

void LogFlusher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || due_.load(std::memory_order_relaxed); });
    // The lines of the coming moment go out with the first one.
    if (wake_.wait_for(lock, delay_, [this] { return stopping_; })) return;
    // Cleared before the flush, since clearing it afterwards would wipe out the mark of a line
    // logged meanwhile.
    due_.store(false, std::memory_order_relaxed);
    lock.unlock();
    // A line noted from here on makes the flush due again.
    try {
      flush_();
    } catch (...) {
    }
    lock.lock();
  }
}
