#include "testing/InterprocessIsolation.h"

#include <unistd.h>

#include <string>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"

namespace {

void RemoveObjects() {
  RemoveSharedObject(MessageQueueName());
  RemoveSharedObject(MachineStateMemoryName());
}

}  // namespace

InterprocessIsolation::InterprocessIsolation() {
  static int counter = 0;
  environment_.Set("FEEDWELL_IPC_SUFFIX", "_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  RemoveObjects();
}

InterprocessIsolation::~InterprocessIsolation() { RemoveObjects(); }
