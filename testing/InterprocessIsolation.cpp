#include "testing/InterprocessIsolation.h"

#include <unistd.h>

#include <string>

#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"

namespace {

void RemoveObjects() {
  boost::interprocess::shared_memory_object::remove(MessageQueueName().c_str());
  boost::interprocess::shared_memory_object::remove(MachineStateMemoryName().c_str());
}

}  // namespace

InterprocessIsolation::InterprocessIsolation() {
  static int counter = 0;
  environment_.Set("FEEDWELL_IPC_SUFFIX", "_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  RemoveObjects();
}

InterprocessIsolation::~InterprocessIsolation() { RemoveObjects(); }
