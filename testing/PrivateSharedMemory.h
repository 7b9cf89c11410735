#pragma once
// A tmpfs of its own at /dev/shm, where the named interprocess objects live, for the calling thread
// and the threads and processes that it starts from then on (a mount namespace of their own): a
// test may fill it, or let another user fill it, without touching the computer's. Needs root
// (CanStartAsOtherUsers); the computer's mounts are untouched.

#include <cstddef>

#include "testing/ThreadNamespace.h"

class PrivateSharedMemory {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit PrivateSharedMemory(std::size_t bytes);

 private:
  ThreadNamespace mounts_;
};
