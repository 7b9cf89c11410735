#include "feedwell/core/ipc/InterprocessNotices.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex& NoticesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& Waiting() {
  static std::vector<std::string> waiting;
  return waiting;
}

}  // namespace

void PostInterprocessNotice(const std::string& text) {
  std::lock_guard<std::mutex> lock(NoticesMutex());
  auto& waiting = Waiting();
  if (std::find(waiting.begin(), waiting.end(), text) == waiting.end()) waiting.push_back(text);
}

std::vector<std::string> TakeInterprocessNotices() {
  std::lock_guard<std::mutex> lock(NoticesMutex());
  return std::exchange(Waiting(), {});
}
