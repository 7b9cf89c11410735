/*
 * Keeps two byte streams in memory: writes pile up as separate entries that stay for later
 * inspection, while delivered bytes gather in one string until a read takes them all. One mutex
 * guards both streams and a second one the notifier, so a notifier that reads or writes does not
 * block on its own thread.
 */
#include "testing/InMemoryConnector.h"

#include <utility>

#include "testing/Slowdown.h"

void InMemoryConnector::Write(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back(bytes);
  }
  written_.notify_all();
}

bool InMemoryConnector::Read(std::string& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  out = std::move(received_);
  // A moved-from string has an unspecified value, so this is what makes the next Read start from
  // nothing.
  received_.clear();
  return !out.empty();
}

void InMemoryConnector::SetReadNotifier(std::function<void()> notifier) {
  std::lock_guard<std::mutex> lock(notifierMutex_);
  notifier_ = std::move(notifier);
}

void InMemoryConnector::Deliver(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ += bytes;
  }
  // Outside the data lock: the notifier may read and write at once.
  std::lock_guard<std::mutex> lock(notifierMutex_);
  if (notifier_) notifier_();
}

std::vector<std::string> InMemoryConnector::Writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

std::string InMemoryConnector::Written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string bytes;
  for (const std::string& write : writes_) bytes += write;
  return bytes;
}

bool InMemoryConnector::WaitForWritten(size_t bytes, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return written_.wait_for(lock, ForThisBuild(timeout), [&] {
    size_t total = 0;
    for (const std::string& write : writes_) total += write.size();
    return total >= bytes;
  });
}
