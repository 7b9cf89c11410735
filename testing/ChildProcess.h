#pragma once
// A program started as a child process, for tests that need a real second process (a peer of the
// interprocess objects, a second program instance, a child that talks over its standard
// streams). A name without a slash is looked up on PATH. The child inherits the environment; waits
// are bounded, and a child still running at destruction is killed and reaped.
//
// A child is in the test's process group unless started in one of its own. A test that stops its
// child (SIGSTOP) starts it in its own: the kernel hangs up and continues every stopped process of
// a group that loses its last tie to another group of its session (the shell or job that ran the
// tests ends), and a program so hung up ends.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  enum class Group {
    OfTheTest,
    // A group of its own, the child its leader.
    Own,
  };

  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const std::vector<std::string>& arguments, Group group = Group::OfTheTest);
  // The same with the child's standard input and output on the given descriptors (-1 keeps the
  // test's own). The test's descriptors should be close-on-exec, so that the child holds no
  // other end of its pipes.
  ChildProcess(const std::vector<std::string>& arguments, int inputFd, int outputFd, Group group = Group::OfTheTest);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status once the child has ended within the limit (a plain build's, allowed for this
  // build: testing/Slowdown.h); empty while it still runs.
  // A child ended by a signal gives 128 + the signal number.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool IsRunning();
  void Kill();
  // A stop (SIGSTOP, SIGTSTP) of a child in the test's group fails the test, and is not sent.
  void Signal(int signal);
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  Group group_ = Group::OfTheTest;
  std::optional<int> status_;
};
