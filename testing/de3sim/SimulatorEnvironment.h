#pragma once
// Points the DE-3 binding at the simulated device library and starts from a fresh machine.
// The library path comes from the build (the de3sim_fixture target).

#include "feedwell/controllers/RolandSdk.h"
#include "testing/ScopedEnvironment.h"
#include "testing/de3sim/De3Simulator.h"

class SimulatorEnvironment {
 public:
  SimulatorEnvironment() {
    de3sim::Simulator::Instance().Reset();
    environment_.Set(roland::kSdkLibraryEnvironment, DE3SIM_LIBRARY);
  }

  de3sim::Simulator& Sim() { return de3sim::Simulator::Instance(); }
  // Loads another file in place of the simulator.
  void UseLibrary(const std::string& path) { environment_.Set(roland::kSdkLibraryEnvironment, path); }

 private:
  ScopedEnvironment environment_;
};
