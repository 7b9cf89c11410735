/*
 * Sets up the API in the order its members are declared: isolation, web folder, queue and state,
 * then the interface, even when ready_ is false.
 */
#include "feedwell/core/benchmarks/LoopbackApi.h"

#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"

namespace {

WebInterfaceSettings OnLoopback(const TemporaryFolder& web) {
  WebInterfaceSettings settings;
  settings.Address = "127.0.0.1";
  settings.Port = 0;
  settings.WebFolder = web.Native();
  return settings;
}

}  // namespace

LoopbackApi::LoopbackApi()
    : ready_(CreateMessageQueue() && CreateMachineStateMemory()), api_(OnLoopback(web_)) {}
