#pragma once
// A tmpfs of its own at a folder (which must exist), for the calling thread and the threads and
// processes that it starts from then on (a mount namespace of their own): a test may fill it, or
// make it read-only, without touching the computer's files, which the others still see. Needs
// root (CanStartAsOtherUsers); the computer's mounts are untouched.

#include <string>

#include "testing/ThreadNamespace.h"

class PrivateTmpfs {
 public:
  // With the mount's options ("size=65536,mode=1777"). Throws std::runtime_error when it cannot be
  // mounted.
  PrivateTmpfs(const std::string& folder, const std::string& options);

  // Mounts it again read-only, as it stands. Throws std::runtime_error when it cannot.
  void MakeReadOnly();
  // Writes files into it until it has no room left, for neither data nor names.
  void Fill();
  // Removes what Fill wrote: there is room again.
  void FreeRoom();

 private:
  ThreadNamespace mounts_;
  std::string folder_;
};
