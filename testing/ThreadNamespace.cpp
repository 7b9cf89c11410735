#include "testing/ThreadNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

ThreadNamespace::ThreadNamespace(int kind) : kind_(kind) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer starts a thread of its own, for good, with the process's first thread; started
  // after the unshare, it would share this thread's folders and keep it from going back.
  std::thread([] {}).join();
#endif
  const char* path = kind == CLONE_NEWNET ? "/proc/thread-self/ns/net" : "/proc/thread-self/ns/mnt";
  former_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (former_ < 0) Fail("open the namespace");
  if (::unshare(kind) != 0) {
    const int error = errno;
    ::close(former_);
    errno = error;
    Fail("unshare");
  }
}

ThreadNamespace::~ThreadNamespace() {
  // A thread left behind would run the tests that follow in the process there.
  if (::setns(former_, kind_) != 0) ADD_FAILURE() << "the thread stays in its own namespace: " << std::strerror(errno);
  ::close(former_);
}

void ThreadNamespace::Fail(const std::string& step) {
  throw std::runtime_error("cannot " + step + ": " + std::strerror(errno));
}
