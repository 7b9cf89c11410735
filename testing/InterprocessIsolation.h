#pragma once
// Gives a test interprocess object names of its own (through FEEDWELL_IPC_SUFFIX), so that it never
// meets a running Feedwell or another test, and removes its queue and shared state, its instance
// lock and the notices about them, at both ends.

#include "testing/ScopedEnvironment.h"

class InterprocessIsolation {
 public:
  InterprocessIsolation();
  ~InterprocessIsolation();

  InterprocessIsolation(const InterprocessIsolation&) = delete;
  InterprocessIsolation& operator=(const InterprocessIsolation&) = delete;

 private:
  ScopedEnvironment environment_;
};
