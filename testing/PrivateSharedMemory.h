#pragma once
// A tmpfs of its own at /dev/shm, where the named interprocess objects live, for the calling thread
// and the threads and processes that it starts from then on (PrivateTmpfs): a test may fill it, or
// let another user fill it, without touching the computer's. Needs root (CanStartAsOtherUsers).

#include <cstddef>

#include "testing/PrivateTmpfs.h"

class PrivateSharedMemory {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit PrivateSharedMemory(std::size_t bytes);

 private:
  PrivateTmpfs tmpfs_;
};
