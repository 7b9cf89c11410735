#include "feedwell/core/ipc/MachineStateMemory.h"

#include <chrono>
#include <cstring>
#include <new>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"

namespace ipc = boost::interprocess;

namespace {

using Lock = ipc::interprocess_upgradable_mutex;

// The lock is the library's own (its generic emulation, the same in every peer), so a peer that
// maps the object with the same library takes the same lock.
constexpr std::size_t kStateOffset = 32;
static_assert(sizeof(Lock) == kStateOffset, "the lock must fill bytes 0-31");
static_assert(alignof(Lock) <= kStateOffset && alignof(MachineState) <= kStateOffset);
static_assert(kStateOffset + sizeof(MachineState) == kMachineStateMemorySize);

// Held only for one 352-byte copy, so a longer wait means a stuck or dead peer.
constexpr auto kLockWait = std::chrono::milliseconds(50);

boost::posix_time::ptime LockDeadline() {
  return boost::posix_time::microsec_clock::universal_time() +
         boost::posix_time::milliseconds(kLockWait.count());
}

ipc::permissions OwnerOnly() {
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  return permissions;
}

// The mapped object, checked to be large enough for the layout.
class MappedState {
 public:
  MappedState()
      : memory_(ipc::open_only, MachineStateMemoryName().c_str(), ipc::read_write),
        region_(memory_, ipc::read_write) {
    if (region_.get_size() < kMachineStateMemorySize) throw ipc::interprocess_exception("machine state memory too small");
  }

  Lock& GetLock() { return *static_cast<Lock*>(region_.get_address()); }
  char* StateBytes() { return static_cast<char*>(region_.get_address()) + kStateOffset; }

 private:
  ipc::shared_memory_object memory_;
  ipc::mapped_region region_;
};

}  // namespace

bool CreateMachineStateMemory() {
  try {
    ipc::shared_memory_object memory(ipc::create_only, MachineStateMemoryName().c_str(), ipc::read_write,
                                     OwnerOnly());
    memory.truncate(kMachineStateMemorySize);
    ipc::mapped_region region(memory, ipc::read_write);
    std::memset(region.get_address(), 0, kMachineStateMemorySize);
    new (region.get_address()) Lock;
    const MachineState initial;
    std::memcpy(static_cast<char*>(region.get_address()) + kStateOffset, &initial, sizeof initial);
    return true;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("CreateMachineStateMemory", error.what());
    return false;
  }
}

bool PublishMachineState(const MachineState& state) {
  try {
    MappedState mapped;
    if (!mapped.GetLock().timed_lock(LockDeadline())) {
      ReportInterprocessFailure("PublishMachineState", "the machine state lock stayed taken");
      return false;
    }
    std::memcpy(mapped.StateBytes(), &state, sizeof state);
    mapped.GetLock().unlock();
    return true;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("PublishMachineState", error.what());
    return false;
  }
}

bool ReadMachineState(MachineState& out) {
  try {
    MappedState mapped;
    if (!mapped.GetLock().timed_lock_sharable(LockDeadline())) {
      ReportInterprocessFailure("ReadMachineState", "the machine state lock stayed taken");
      return false;
    }
    std::memcpy(static_cast<void*>(&out), mapped.StateBytes(), sizeof out);
    mapped.GetLock().unlock_sharable();
    return true;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("ReadMachineState", error.what());
    return false;
  }
}
