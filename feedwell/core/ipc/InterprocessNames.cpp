#include "feedwell/core/ipc/InterprocessNames.h"

#include <cstdlib>

namespace {

std::string WithSuffix(const char* name) {
  const char* suffix = std::getenv("FEEDWELL_IPC_SUFFIX");
  return suffix == nullptr ? std::string(name) : std::string(name) + suffix;
}

}  // namespace

std::string MessageQueueName() { return WithSuffix("feedwell_message_queue"); }

std::string MachineStateMemoryName() { return WithSuffix("feedwell_machine_state"); }
