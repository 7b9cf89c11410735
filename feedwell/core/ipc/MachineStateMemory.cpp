#include "feedwell/core/ipc/MachineStateMemory.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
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
// The emulated lock: a control word, its inner spin lock, then two gates (conditions) of 12 bytes.
// The control word: bit 0, an exclusive holder exists; bit 1, an upgradable one; bits 2-31, the
// number of shared holders (the upgradable one among them).
constexpr std::size_t kInnerLockOffset = 4;
constexpr std::size_t kFirstGateOffset = 8;
constexpr std::size_t kSecondGateOffset = 20;
static_assert(kInnerLockOffset + sizeof(ipc::interprocess_mutex) == kFirstGateOffset);
static_assert(kFirstGateOffset + sizeof(ipc::interprocess_condition) == kSecondGateOffset);
static_assert(kSecondGateOffset + sizeof(ipc::interprocess_condition) == sizeof(Lock));
constexpr std::uint32_t kExclusive = 1;
constexpr std::uint32_t kUpgradable = 2;
constexpr unsigned kSharedShift = 2;
constexpr std::uint32_t kMaxShared = ~std::uint32_t{0} >> kSharedShift;  // the library's bound

// Held only for one 352-byte copy; the wait also covers a holder that the scheduler of a busy
// machine has set aside for a while.
constexpr auto kLockWait = std::chrono::milliseconds(100);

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
    if (SizeChanged() || !MappingFaultGuard::Run(
                             [&]() noexcept { std::memcpy(static_cast<void*>(&last), StateBytes(), sizeof last); })) {
      last = MachineState();
    }
    return std::make_shared<MappedState>(ipc::create_only, name, last);
  }
  std::string Loss() const { return ""; }

  // Takes the lock, within a short wait, as the library's own timed operations take it: an
  // exclusive holder first keeps every other holder out, then waits for the shared ones to leave.
  // Never while a gate's entry lock is taken: a process that died waiting there leaves it so, and
  // the release would then wait for it forever.
  ObjectAccess Take(bool exclusive) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (int tries = 0;; AwaitNextTry(++tries)) {
      bool entered = false;
      if (!MappingFaultGuard::Run([&]() noexcept { entered = !GatesTaken() && TryEnter(exclusive); })) {
        return ObjectAccess::CutShort;
      }
      if (entered) break;
      if (std::chrono::steady_clock::now() >= deadline) return ObjectAccess::LockTaken;
    }
    if (!exclusive) return ObjectAccess::Done;
    for (int tries = 0;; AwaitNextTry(++tries)) {
      bool alone = false;
      if (!MappingFaultGuard::Run([&]() noexcept { alone = SharedHoldersGone(); })) return ObjectAccess::CutShort;
      if (alone) return ObjectAccess::Done;
      if (std::chrono::steady_clock::now() >= deadline) {
        // As the library gives up: the other holders may come in again.
        return MappingFaultGuard::Run([&]() noexcept { Release(true); }) ? ObjectAccess::LockTaken
                                                                         : ObjectAccess::CutShort;
      }
    }
  }

  // Copies under the lock taken, then lets it go. To be guarded.
  template <typename Copy>
  void CopyAndRelease(bool exclusive, const Copy& copy) noexcept {
    copy(StateBytes());
    Release(exclusive);
  }

  char* StateBytes() const { return static_cast<char*>(region_.get_address()) + kStateOffset; }

 private:
  // The object built under the private name, not yet named.
  MappedState(const std::string& built, const MachineState& state)
      : memory_(Created(built)), region_(memory_, ipc::read_write) {
    const bool whole = MappingFaultGuard::Run([&]() noexcept {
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

  // The lock's words, and the raw steps of the library's operations on them; each to be guarded.
  char* Base() const { return static_cast<char*>(region_.get_address()); }
  std::uint32_t& Control() const { return *reinterpret_cast<std::uint32_t*>(Base()); }
  void* InnerLock() const { return Base() + kInnerLockOffset; }
  ipc::interprocess_condition& Gate(std::size_t offset) const {
    return *reinterpret_cast<ipc::interprocess_condition*>(Base() + offset);
  }

  bool GatesTaken() const noexcept { return AnySpinLockTaken({Base() + kFirstGateOffset, Base() + kSecondGateOffset}); }

  // One try: enters as a holder when the lock lets one of the kind in now.
  bool TryEnter(bool exclusive) const noexcept {
    if (!TryTakeSpinLock(InnerLock())) return false;
    const std::uint32_t control = Control();
    const bool enters = exclusive ? (control & (kExclusive | kUpgradable)) == 0
                                  : (control & kExclusive) == 0 && (control >> kSharedShift) != kMaxShared;
    if (enters) Control() = exclusive ? control | kExclusive : control + (std::uint32_t{1} << kSharedShift);
    ReleaseSpinLock(InnerLock());
    return enters;
  }

  // For an exclusive holder that entered: no shared holder is left.
  bool SharedHoldersGone() const noexcept {
    if (!TryTakeSpinLock(InnerLock())) return false;
    const bool gone = (Control() >> kSharedShift) == 0;
    ReleaseSpinLock(InnerLock());
    return gone;
  }

  // Leaves as a holder, and wakes the library's waiters as its own release does.
  void Release(bool exclusive) const noexcept {
    TakeSpinLock(InnerLock());
    const std::uint32_t control = Control();
    if (exclusive) {
      Control() = control & ~kExclusive;
      Gate(kFirstGateOffset).notify_all();
    } else {
      const std::uint32_t shared = ((control >> kSharedShift) - 1) & kMaxShared;
      Control() = (control & (kExclusive | kUpgradable)) | shared << kSharedShift;
      if (shared == 0) {
        Gate(kSecondGateOffset).notify_one();
      } else if (shared == kMaxShared - 1) {
        Gate(kFirstGateOffset).notify_all();
      }
    }
    ReleaseSpinLock(InnerLock());
  }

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
  const ObjectAccess taken = mapped.Take(exclusive);
  if (taken != ObjectAccess::Done) return taken;
  return MappingFaultGuard::Run([&]() noexcept { mapped.CopyAndRelease(exclusive, copy); }) ? ObjectAccess::Done
                                                                                            : ObjectAccess::CutShort;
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
    const auto copy = [&state](char* bytes) noexcept { std::memcpy(bytes, &state, sizeof state); };
    return Reported(WithLock(true, copy, whyMissing), "PublishMachineState", whyMissing);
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
    const auto copy = [&out](const char* bytes) noexcept { std::memcpy(static_cast<void*>(&out), bytes, sizeof out); };
    const ObjectAccess access = WithLock(false, copy, whyMissing);
    if (Reported(access, "ReadMachineState", whyMissing, &whyNot)) return StateReadResult::Read;
    return access == ObjectAccess::LockTaken ? StateReadResult::Busy : StateReadResult::Unavailable;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("ReadMachineState", MachineStateMemoryName(), error.what());
    whyNot = error.what();
    return StateReadResult::Failed;
  }
}
