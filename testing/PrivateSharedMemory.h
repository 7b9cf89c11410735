#pragma once
// A tmpfs of its own at /dev/shm, where the named interprocess objects live (PrivateTmpfs): a test
// may fill it, or let another user fill it, without touching the computer's. Needs root
// (CanStartAsOtherUsers).

#include <cstddef>

#include "testing/PrivateTmpfs.h"

class PrivateSharedMemory : public PrivateTmpfs {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit PrivateSharedMemory(std::size_t bytes) : PrivateTmpfs("/dev/shm", bytes, 01777) {}
};
