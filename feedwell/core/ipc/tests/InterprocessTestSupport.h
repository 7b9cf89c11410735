#pragma once
// The fixture of the interprocess tests: object names of their own, and the peer program that
// plays the other process.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "testing/ChildProcess.h"
#include "testing/InterprocessIsolation.h"
#include "testing/TemporaryFolder.h"

// Lines of captured standard output: the wrappers' own (the library's message alone) and those of
// the log (which begin with "[" before logging is set up, when the log writes to standard output).
inline int CountLines(const std::string& printed, bool logLines) {
  int count = 0;
  std::size_t start = 0;
  while (start < printed.size()) {
    const std::size_t end = printed.find('\n', start);
    if ((printed[start] == '[') == logLines) ++count;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return count;
}

inline int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Repeats the call ten times a second, as the poll does, until it succeeds or the bound has
// passed; each call is bounded, so that a hung one fails the test. The time it took; empty when no
// call succeeded.
inline std::optional<std::chrono::milliseconds> RepeatUntilItWorks(const std::function<bool()>& call,
                                                                  std::chrono::seconds bound = std::chrono::seconds(10)) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < bound) {
    auto attempt = std::async(std::launch::async, call);
    if (attempt.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "a call hung";
      return std::nullopt;
    }
    if (attempt.get()) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// Repeats the call ten times a second for the time given; how often it succeeded.
inline int SuccessesDuring(std::chrono::seconds time, const std::function<bool()>& call) {
  const auto start = std::chrono::steady_clock::now();
  int successes = 0;
  while (std::chrono::steady_clock::now() - start < time) {
    successes += call() ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return successes;
}

// A holder of a lock that is gone is taken for gone only after this long, and a recovery must
// come soon after.
constexpr auto kRecoveryAfter = std::chrono::seconds(30);
constexpr auto kRecoveryBound = std::chrono::seconds(45);

class InterprocessTest : public ::testing::Test {
 protected:
  InterprocessTest() { ForgetInterprocessFailureRepeats(); }

  static std::string PeerProgram() { return FEEDWELL_IPC_PEER; }

  // Starts a peer with the command (and its ready file) and waits until it says it is ready.
  std::unique_ptr<ChildProcess> StartPeer(const std::string& command, const std::string& extra = "") {
    const auto ready = folder_.Path() / ("ready-" + std::to_string(++peers_));
    std::vector<std::string> arguments{PeerProgram(), command, ready.string()};
    if (!extra.empty()) arguments.push_back(extra);
    auto peer = std::make_unique<ChildProcess>(arguments);
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready.string()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(std::filesystem::exists(ready.string())) << command;
    return peer;
  }

  TemporaryFolder folder_;

 private:
  InterprocessIsolation isolation_;
  int peers_ = 0;
};
