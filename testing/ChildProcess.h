#pragma once
// A program started as a child process, for tests that need a real second process (a peer of the
// interprocess objects, a second program instance). A name without a slash is looked up on PATH.
// The child inherits the environment; waits are bounded, and a child still running at destruction
// is killed and reaped.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const std::vector<std::string>& arguments);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status once the child has ended within the limit; empty while it still runs.
  // A child ended by a signal gives 128 + the signal number.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool IsRunning();
  void Kill();

 private:
  int pid_ = -1;
  std::optional<int> status_;
};
