#include "testing/InMemoryConnector.h"

#include <utility>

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
  received_.clear();
  return !out.empty();
}

void InMemoryConnector::SetReadNotifier(std::function<void()> notifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  notifier_ = std::move(notifier);
}

void InMemoryConnector::Deliver(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_ += bytes;
  if (notifier_) notifier_();
}

std::vector<std::string> InMemoryConnector::Writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

bool InMemoryConnector::WaitForWrites(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return written_.wait_for(lock, timeout, [&] { return writes_.size() >= count; });
}
