#include "testing/InterprocessIsolation.h"

#include <unistd.h>

#include <string>

#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InstanceLock.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"

namespace {

// The names are the test's own, so whatever holds them goes, also another user's objects and the
// instance lock of a killed program.
void RemoveObjects() {
  for (const std::string& name : {MessageQueueName(), MachineStateMemoryName()}) {
    boost::interprocess::shared_memory_object::remove(name.c_str());
    RemoveSharedObject(name);
  }
  ::unlink(InstanceLock::Path().c_str());
  TakeInterprocessNotices();
}

}  // namespace

InterprocessIsolation::InterprocessIsolation() {
  static int counter = 0;
  environment_.Set("FEEDWELL_IPC_SUFFIX", "_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  RemoveObjects();
}

InterprocessIsolation::~InterprocessIsolation() { RemoveObjects(); }
