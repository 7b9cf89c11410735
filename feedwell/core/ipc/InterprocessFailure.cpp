#include "feedwell/core/ipc/InterprocessFailure.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "feedwell/core/logging/Logging.h"

namespace {

constexpr auto kRepeatAfter = std::chrono::minutes(1);

struct Repeats {
  std::chrono::steady_clock::time_point lastLogged;
  unsigned suppressed = 0;
};

struct RepeatsByOperation {
  std::mutex mutex;
  std::map<std::string, Repeats, std::less<>> repeats;
};

RepeatsByOperation& AllRepeats() {
  static RepeatsByOperation all;
  return all;
}

}  // namespace

void ReportInterprocessFailure(std::string_view operation, const std::string& object, const char* message) {
  auto& [mutex, repeats] = AllRepeats();
  unsigned suppressed = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    const std::string key = std::string(operation) + " " + object;
    auto found = repeats.find(key);
    if (found == repeats.end()) {
      found = repeats.emplace(key, Repeats{now, 0}).first;
    } else if (now - found->second.lastLogged < kRepeatAfter) {
      ++found->second.suppressed;
      return;
    } else {
      suppressed = found->second.suppressed;
      found->second = Repeats{now, 0};
    }
  }
  if (auto log = GetLogger("Interprocess").lock()) {
    if (suppressed == 0) {
      log->error("{} failed: {}", operation, message);
    } else {
      log->error("{} failed: {} ({} more failures in the last minute)", operation, message, suppressed);
    }
  }
}

bool ReportedAccess(ObjectAccess access, std::string_view operation, std::string (*objectName)(), const char* what,
                    const std::string& whyMissing, std::string* whyNot) {
  std::string message;
  switch (access) {
    case ObjectAccess::Done: return true;
    case ObjectAccess::LockTaken: message = what + std::string(" lock stayed taken"); break;
    case ObjectAccess::CutShort: message = what + std::string(" was cut short while it was used"); break;
    case ObjectAccess::NoRoom: message = what + std::string(" cannot take it: /dev/shm has no room left"); break;
    case ObjectAccess::Missing: message = whyMissing; break;
    case ObjectAccess::Damaged: message = what + std::string(" held a field out of its bounds"); break;
  }
  ReportInterprocessFailure(operation, objectName(), message.c_str());
  if (whyNot != nullptr) *whyNot = std::move(message);
  return false;
}

void ForgetInterprocessFailureRepeats() {
  auto& [mutex, repeats] = AllRepeats();
  std::lock_guard<std::mutex> lock(mutex);
  repeats.clear();
}
