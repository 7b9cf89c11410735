#pragma once
// A tmpfs of its own at /dev/shm, where the named interprocess objects live, for the calling thread
// and the threads and processes that it starts from then on (a mount namespace of their own): a
// test may fill it, or let another user fill it, without touching the computer's. Needs root
// (CanStartAsOtherUsers); the computer's mounts are untouched.

#include <cstddef>

class PrivateSharedMemory {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit PrivateSharedMemory(std::size_t bytes);
  // The calling thread goes back to the computer's mounts; the threads that it started and that share
  // its folders must have ended (a test failure otherwise).
  ~PrivateSharedMemory();

  PrivateSharedMemory(const PrivateSharedMemory&) = delete;
  PrivateSharedMemory& operator=(const PrivateSharedMemory&) = delete;

 private:
  int formerMounts_ = -1;
};
