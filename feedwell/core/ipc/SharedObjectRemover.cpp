#include "feedwell/core/ipc/SharedObjectRemover.h"

#include <utility>

#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/NamedObjectFile.h"

// The queue lives in a shared memory object of the same name, so one removal serves both kinds.
// An object of another user stays: it may be that user's running Feedwell. What this process keeps
// goes first: a thread that found the kept object changed could otherwise make it anew under the
// name just removed.
void RemoveSharedObject(const std::string& name) {
  ForgetMachineStateMemory(name);
  ForgetMessageQueue(name);
  if (HolderOfName(name) == NameHolder::ThisUser) boost::interprocess::shared_memory_object::remove(name.c_str());
}

SharedObjectRemover::SharedObjectRemover(std::string name, When when) : name_(std::move(name)) {
  if (when == When::MadeAndDestroyed) RemoveSharedObject(name_);
}

SharedObjectRemover::~SharedObjectRemover() { RemoveSharedObject(name_); }
