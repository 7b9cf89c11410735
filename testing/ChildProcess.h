#pragma once
// A program started as a child process, for tests that need a real second process (a peer of the
// interprocess objects, a second program instance, a child that talks over its standard
// streams). A name without a slash is looked up on PATH. The child inherits the environment; waits
// are bounded, and a child still running at destruction is killed and reaped.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const std::vector<std::string>& arguments);
  // The same with the child's standard input and output on the given descriptors (-1 keeps the
  // test's own). The test's descriptors should be close-on-exec, so that the child holds no
  // other end of its pipes.
  ChildProcess(const std::vector<std::string>& arguments, int inputFd, int outputFd);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status once the child has ended within the limit (a plain build's, allowed for this
  // build: testing/Slowdown.h); empty while it still runs.
  // A child ended by a signal gives 128 + the signal number.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool IsRunning();
  void Kill();
  void Signal(int signal);
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> status_;
};
