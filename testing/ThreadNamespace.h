#pragma once
// A namespace of its own of one kind (CLONE_NEWNS: mounts, CLONE_NEWNET: network) for the calling
// thread and the threads and processes that it starts from then on, so that a test may change
// what the computer's programs and tests share without touching it. Needs root
// (CanStartAsOtherUsers).

#include <string>

class ThreadNamespace {
 public:
  // Throws std::runtime_error when the namespace cannot be made.
  explicit ThreadNamespace(int kind);
  // The calling thread goes back to the former namespace; the threads that it started and that
  // share its folders must have ended (a test failure otherwise).
  ~ThreadNamespace();

  ThreadNamespace(const ThreadNamespace&) = delete;
  ThreadNamespace& operator=(const ThreadNamespace&) = delete;

  // Throws std::runtime_error saying that the step failed, with the system's reason.
  [[noreturn]] static void Fail(const std::string& step);

 private:
  int kind_;
  int former_ = -1;
};
