#pragma once
// The fixture of the interprocess tests: object names of their own, and the peer program that
// plays the other process.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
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

// This process's mappings of objects that were under the name and were removed from it or replaced
// (so Linux shows them as deleted): the replaced objects that Feedwell keeps.
inline int MappingsOfReplaced(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/dev/shm/" + name + " (deleted)") != std::string::npos) ++count;
  }
  return count;
}

// Whether this process holds a write lease on the file at the path, as /proc/locks lists it: the
// lease keeper has it while no other process has the file open.
inline bool LeaseHeldOn(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  char where[64];
  std::snprintf(where, sizeof where, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, state, mode, pid, at;
    words >> number >> kind >> state >> mode >> pid >> at;
    if (kind == "LEASE" && state == "ACTIVE" && mode == "WRITE" && pid == std::to_string(::getpid()) && at == where) {
      return true;
    }
  }
  return false;
}

// Ends the test program, failed, when a call under watch has not returned within the bound: such
// a call waits for good on a word of a mapping, and no thread of the test could end it (nor could
// the test go on, with a thread spinning on a mapping that its objects drop). Calls may come from
// any thread.
class HangWatch {
 public:
  explicit HangWatch(std::chrono::seconds bound = std::chrono::seconds(10))
      : bound_(bound), watcher_([this] { Watch(); }) {}
  ~HangWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    wake_.notify_all();
    watcher_.join();
  }
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  // Runs the call under watch and answers what it answers; what names it in the failure.
  template <typename Call>
  decltype(auto) operator()(const char* what, const Call& call) {
    const Running running(*this, what);
    return call();
  }

 private:
  struct Call {
    const char* what;
    std::chrono::steady_clock::time_point start;
  };

  class Running {
   public:
    Running(HangWatch& watch, const char* what) : watch_(watch) {
      std::lock_guard<std::mutex> lock(watch_.mutex_);
      at_ = watch_.running_.insert(watch_.running_.end(), Call{what, std::chrono::steady_clock::now()});
    }
    ~Running() {
      std::lock_guard<std::mutex> lock(watch_.mutex_);
      watch_.running_.erase(at_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    HangWatch& watch_;
    std::list<Call>::iterator at_;
  };

  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return ended_; })) {
      for (const Call& call : running_) {
        if (std::chrono::steady_clock::now() - call.start < bound_) continue;
        // Standard error: the test may be capturing standard output.
        std::cerr << call.what << " has not returned within " << bound_.count() << " s: it hangs" << std::endl;
        std::_Exit(1);
      }
    }
  }

  const std::chrono::seconds bound_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Call> running_;
  bool ended_ = false;
  std::thread watcher_;
};

// Repeats the call ten times a second, as the poll does, until it succeeds or the bound has
// passed; each call is watched (HangWatch), so that a hung one fails the test. The time it took;
// empty when no call succeeded.
inline std::optional<std::chrono::milliseconds> RepeatUntilItWorks(const std::function<bool()>& call,
                                                                  std::chrono::seconds bound = std::chrono::seconds(10)) {
  HangWatch watch;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < bound) {
    if (watch("a repeated call", call)) {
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

// A lock or a condition that a process which no longer exists left taken is put right within this
// on a loaded machine (by the lease keeper once the last other open ends, or by the use that meets
// it).
constexpr auto kRepairBound = std::chrono::seconds(10);
// A lock that stays taken while another process maps the object is taken for gone only after
// this long, and a recovery must come soon after.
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
