#include "feedwell/core/ipc/MachineStateMemory.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/ipc/StuckLockWatch.h"

namespace ipc = boost::interprocess;

namespace {

using Lock = ipc::interprocess_upgradable_mutex;

// The lock is the library's own (its generic emulation, the same in every peer), so a peer that
// maps the object with the same library takes the same lock.
constexpr std::size_t kStateOffset = 32;
static_assert(sizeof(Lock) == kStateOffset, "the lock must fill bytes 0-31");
static_assert(alignof(Lock) <= kStateOffset && alignof(MachineState) <= kStateOffset);
static_assert(kStateOffset + sizeof(MachineState) == kMachineStateMemorySize);
// The emulated lock: a control word, its spin lock, then two gates (conditions) of 12 bytes.
constexpr std::size_t kFirstGateOffset = 8;
constexpr std::size_t kSecondGateOffset = 20;

// Held only for one 352-byte copy; the wait also covers a holder that the scheduler of a busy
// machine has set aside for a while.
constexpr auto kLockWait = std::chrono::milliseconds(100);

boost::posix_time::ptime LockDeadline() {
  return boost::posix_time::microsec_clock::universal_time() +
         boost::posix_time::milliseconds(kLockWait.count());
}

ipc::permissions OwnerOnly() {
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  return permissions;
}

// One mapping of the object.
class MappedState {
 public:
  // An existing object, used only when it is this user's alone; of it, the 384 bytes are mapped,
  // once its size says that they are there.
  explicit MappedState(ipc::open_only_t)
      : memory_(Opened(MachineStateMemoryName())), region_(memory_, ipc::read_write, 0, kMachineStateMemorySize) {}

  // Makes the object under the name (it must not exist) with an unlocked lock and the state.
  MappedState(ipc::create_only_t, const std::string& name, const MachineState& state)
      : MappedState(PrivateObjectName(name), state) {
    NameBuiltObject(memory_.get_name(), name);
  }

  // What OwnedObject asks of the object.
  int Descriptor() const { return memory_.get_mapping_handle().handle; }
  bool SizeChanged() const { return SizeChanged(ObjectSize(Descriptor())); }
  bool SizeChanged(long long size) const { return size != static_cast<long long>(kMachineStateMemorySize); }
  // With the last state, unless the object was cut short.
  std::shared_ptr<MappedState> MadeAnew(const std::string& name) const {
    MachineState last;
    if (SizeChanged() || !MappingFaultGuard::Run([&] { std::memcpy(static_cast<void*>(&last), StateBytes(), sizeof last); })) {
      last = MachineState();
    }
    return std::make_shared<MappedState>(ipc::create_only, name, last);
  }
  std::string Loss() const { return ""; }

  // Takes the lock, at once when it is free, else within a short wait. Never while a gate's entry
  // lock is taken: a process that died waiting there leaves it so, and the unlock would then wait
  // for it forever.
  bool TryLock(bool exclusive) {
    const char* base = static_cast<const char*>(region_.get_address());
    const std::initializer_list<const void*> gates = {base + kFirstGateOffset, base + kSecondGateOffset};
    if (!AnySpinLockTaken(gates) && (exclusive ? GetLock().try_lock() : GetLock().try_lock_sharable())) return true;
    const auto deadline = LockDeadline();
    if (!AwaitSpinLocksFree(gates, deadline)) return false;
    return exclusive ? GetLock().timed_lock(deadline) : GetLock().timed_lock_sharable(deadline);
  }

  void Unlock(bool exclusive) { exclusive ? GetLock().unlock() : GetLock().unlock_sharable(); }

  char* StateBytes() const { return static_cast<char*>(region_.get_address()) + kStateOffset; }

 private:
  // The object built under the private name, not yet named.
  MappedState(const std::string& built, const MachineState& state)
      : memory_(Created(built)), region_(memory_, ipc::read_write) {
    const bool whole = MappingFaultGuard::Run([&] {
      std::memset(region_.get_address(), 0, kMachineStateMemorySize);
      new (region_.get_address()) Lock;
      std::memcpy(StateBytes(), &state, sizeof state);
    });
    if (!whole) {
      const std::string why = WhyBuildFaulted(built, Descriptor(), kMachineStateMemorySize);
      ipc::shared_memory_object::remove(built.c_str());
      throw ipc::interprocess_exception(why.c_str());
    }
  }

  static ipc::shared_memory_object Opened(const std::string& name) {
    ipc::shared_memory_object memory(ipc::open_only, name.c_str(), ipc::read_write);
    RequireThisUsersAlone(memory.get_mapping_handle().handle, name);
    if (ObjectSize(memory.get_mapping_handle().handle) < static_cast<long long>(kMachineStateMemorySize)) {
      throw ipc::interprocess_exception((name + " is smaller than a machine state").c_str());
    }
    return memory;
  }

  static ipc::shared_memory_object Created(const std::string& name) {
    ipc::shared_memory_object memory(ipc::create_only, name.c_str(), ipc::read_write, OwnerOnly());
    memory.truncate(kMachineStateMemorySize);
    return memory;
  }

  Lock& GetLock() { return *static_cast<Lock*>(region_.get_address()); }

  ipc::shared_memory_object memory_;
  ipc::mapped_region region_;
};

// The object as Feedwell, which makes it, holds it, with a watch on each mode of its lock.
OwnedObject<MappedState>& Owned() {
  static OwnedObject<MappedState> owned("The shared machine state", "other programs cannot read the machine's state.");
  return owned;
}

StuckLockWatch& Watch(bool exclusive) {
  static StuckLockWatch exclusiveWatch;
  static StuckLockWatch sharedWatch;
  return exclusive ? exclusiveWatch : sharedWatch;
}

// Runs copy under the lock, guarded against the object being cut short under the mapping.
template <typename Copy>
ObjectAccess CopyLocked(MappedState& mapped, bool exclusive, const Copy& copy) {
  bool taken = false;
  const bool whole = MappingFaultGuard::Run([&] {
    taken = mapped.TryLock(exclusive);
    if (!taken) return;
    copy(mapped.StateBytes());
    mapped.Unlock(exclusive);
  });
  if (!whole) return ObjectAccess::CutShort;
  return taken ? ObjectAccess::Done : ObjectAccess::LockTaken;
}

// Runs copy under the lock, on the kept mapping when this process made the object, else on a
// mapping of its own; Missing when this process made it and it is missing (whyMissing says why).
template <typename Copy>
ObjectAccess WithLock(bool exclusive, const Copy& copy, std::string& whyMissing) {
  const std::shared_ptr<MappedState> kept = Owned().Kept(whyMissing);
  if (!kept) {
    if (!whyMissing.empty()) return ObjectAccess::Missing;
    MappedState opened(ipc::open_only);
    return CopyLocked(opened, exclusive, copy);
  }
  const ObjectAccess access = CopyLocked(*kept, exclusive, copy);
  if (access == ObjectAccess::Done) {
    Watch(exclusive).NoteTaken();
    return access;
  }
  if (access == ObjectAccess::LockTaken && !Watch(exclusive).NoteRefused()) return access;
  // The last state goes into the new object, so that publishing and reading go on.
  Owned().Remake(kept, access == ObjectAccess::CutShort ? kChangedInSize : StuckLockWatch::kMadeAnewBecause);
  const std::shared_ptr<MappedState> remade = Owned().Kept(whyMissing);
  return remade ? CopyLocked(*remade, exclusive, copy) : ObjectAccess::Missing;
}

bool Reported(ObjectAccess access, std::string_view operation, const std::string& whyMissing,
              std::string* whyNot = nullptr) {
  return ReportedAccess(access, operation, MachineStateMemoryName, "the machine state", whyMissing, whyNot);
}

}  // namespace

bool CreateMachineStateMemory() {
  try {
    return Owned().Make(MachineStateMemoryName(), [](const std::string& name) {
      return std::make_shared<MappedState>(ipc::create_only, name, MachineState());
    });
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("CreateMachineStateMemory", MachineStateMemoryName(), error.what());
    return false;
  }
}

void ForgetMachineStateMemory(const std::string& name) { Owned().Forget(name); }

void VerifyMachineStateMemory() {
  try {
    Owned().Verify();
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("VerifyMachineStateMemory", MachineStateMemoryName(), error.what());
  }
}

bool PublishMachineState(const MachineState& state) {
  try {
    std::string whyMissing;
    return Reported(WithLock(true, [&state](char* bytes) { std::memcpy(bytes, &state, sizeof state); }, whyMissing),
                    "PublishMachineState", whyMissing);
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("PublishMachineState", MachineStateMemoryName(), error.what());
    return false;
  }
}

bool ReadMachineState(MachineState& out) {
  std::string whyNot;
  return ReadMachineState(out, whyNot) == StateReadResult::Read;
}

StateReadResult ReadMachineState(MachineState& out, std::string& whyNot) {
  try {
    std::string whyMissing;
    const ObjectAccess access = WithLock(
        false, [&out](const char* bytes) { std::memcpy(static_cast<void*>(&out), bytes, sizeof out); }, whyMissing);
    if (Reported(access, "ReadMachineState", whyMissing, &whyNot)) return StateReadResult::Read;
    return access == ObjectAccess::LockTaken ? StateReadResult::Busy : StateReadResult::Unavailable;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("ReadMachineState", MachineStateMemoryName(), error.what());
    whyNot = error.what();
    return StateReadResult::Failed;
  }
}
