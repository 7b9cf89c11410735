#pragma once
// Points the registry store at a fresh configuration folder for the lifetime of the object:
// XDG_CONFIG_HOME becomes a temporary folder and FEEDWELL_MACHINE_REGISTRY is unset, so the
// machine root shares the user's store. Everything is restored and removed on destruction.

#include <string>

#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

class TemporaryRegistry {
 public:
  TemporaryRegistry();

  // The configuration folder that stands in for the user's.
  const TemporaryFolder& ConfigFolder() const { return folder_; }

 private:
  TemporaryFolder folder_;
  ScopedEnvironment environment_;
};
