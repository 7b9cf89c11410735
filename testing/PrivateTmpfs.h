#pragma once
// A tmpfs of its own at a folder, for the calling thread and the threads and processes that it
// starts from then on (a mount namespace of their own): a test may fill it, or let another user
// fill it, without touching the computer's. Needs root (CanStartAsOtherUsers); the computer's
// mounts are untouched.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "testing/ThreadNamespace.h"

class PrivateTmpfs {
 public:
  // Throws std::runtime_error when it cannot be made. The folder must exist.
  PrivateTmpfs(const std::string& folder, std::size_t bytes, mode_t mode);

 private:
  ThreadNamespace mounts_;
};
