#include "feedwell/core/ipc/MachineStateMemory.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/LibraryLayoutCheck.h"
#include "feedwell/core/ipc/LockWords.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OutOfBounds.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/ipc/RecoverableObject.h"
#include "feedwell/core/ipc/RecoveryRule.h"
#include "feedwell/core/ipc/SpinLockSteps.h"

namespace ipc = boost::interprocess;

namespace {

using Lock = ipc::interprocess_upgradable_mutex;
using namespace LockWords;

// The lock is the library's own (its generic emulation, the same in every peer), so a peer that
// maps the object with the same library takes the same lock.
constexpr std::size_t kStateOffset = 32;
static_assert(sizeof(Lock) == kStateOffset && kUpgradableSize == kStateOffset, "the lock must fill bytes 0-31");
static_assert(alignof(Lock) <= kStateOffset && alignof(MachineState) <= kStateOffset);
static_assert(kStateOffset + sizeof(MachineState) == kMachineStateMemorySize);

// The lock's words, as the log names them.
constexpr const char* kControlWord = "the lock's control word";
constexpr const char* kSpinLock = "the lock's spin lock";
constexpr const char* kFirstGate = "the lock's first gate";
constexpr const char* kSecondGate = "the lock's second gate";

// Held only for one 352-byte copy; the wait also covers a holder that the scheduler of a busy
// machine has set aside for a while. Letting the lock go waits as long again, for the spin lock
// and for a gate whose waiters it wakes.
constexpr auto kLockWait = std::chrono::milliseconds(100);

// This process's hold of the lock, as far as its control word shows it.
enum class Hold { None, Exclusive, Shared };

// Whether a healthy lock can hold the control word, this process's hold in it: the upgradable
// holder is counted among the shared ones, and never comes in beside an exclusive one.
bool Healthy(std::uint32_t control, Hold hold) {
  const bool exclusive = (control & kExclusive) != 0;
  const bool upgradable = (control & kUpgradable) != 0;
  const std::uint32_t counted = (upgradable ? 1 : 0) + (hold == Hold::Shared ? 1 : 0);
  return !(exclusive && upgradable) && (control >> kSharedShift) >= counted && (hold != Hold::Exclusive || exclusive);
}

ipc::permissions OwnerOnly() {
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  return permissions;
}

// One mapping of the object.
class MappedState final : public RecoverableObject {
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

  int Descriptor() const override { return memory_.get_mapping_handle().handle; }
  using RecoverableObject::SizeChanged;
  bool SizeChanged(long long size) const override { return size != static_cast<long long>(kMachineStateMemorySize); }
  // Its lock and record may hold anything: only its size tells a change.
  bool MappingChanged() const override { return false; }
  // With the last state, unless the object was cut short.
  std::shared_ptr<RecoverableObject> MadeAnew(const std::string& name) const override {
    MachineState last;
    if (SizeChanged() || !MappingFaultGuard::Run(
                             [&]() noexcept { std::memcpy(static_cast<void*>(&last), StateBytes(), sizeof last); })) {
      last = MachineState();
    }
    return std::make_shared<MappedState>(ipc::create_only, name, last);
  }
  std::string Loss(bool) const override { return ""; }
  // A replaced state holds nothing that another program still has to take.
  bool Drained() const override { return true; }

  // Puts right the lock's words, which no other process can hold now, when processes that no
  // longer exist left them taken, hold in its control word or are counted as waiting at its gates
  // (RepairWords): all zero, the unlocked lock. A control word that no healthy lock holds is left
  // for the next use, which makes the object anew.
  Repair RepairIfAlone(OutOfBounds& bad, RepairNote& note) override {
    void* const words[] = {InnerLock(), Base() + kFirstGateOffset, Base() + kSecondGateOffset};
    const char* const names[] = {kSpinLock, "the entry lock of the lock's first gate",
                                 "the entry lock of the lock's second gate"};
    std::uint32_t control = 0;
    bool taken = false;
    const Repair repair = RepairWords(
        holds_, words, names, 3, bad,
        [&](const FrozenWords& frozen) noexcept {
          return ConditionCommandHealthy(Base() + kFirstGateOffset, frozen.FoundTaken(1), kFirstGate, bad) &&
                 ConditionCommandHealthy(Base() + kSecondGateOffset, frozen.FoundTaken(2), kSecondGate, bad) &&
                 HealthyControl(Hold::None, control, bad) &&
                 (frozen.AnyFoundTaken() || control != 0 || ConditionWaiters(Base() + kFirstGateOffset) != 0 ||
                  ConditionWaiters(Base() + kSecondGateOffset) != 0);
        },
        [&](const FrozenWords& frozen) noexcept {
          taken = frozen.AnyFoundTaken();
          SetControl(0);
          ClearCondition(Base() + kFirstGateOffset);
          ClearCondition(Base() + kSecondGateOffset);
        });
    if (repair == Repair::PutRight) {
      const char* const left = control != 0 ? "its lock was left held by a process that no longer exists"
                               : taken      ? "its lock was left taken by a process that no longer exists"
                                            : "processes that no longer exist were counted as waiting at its lock";
      note.what = std::string(left) + "; it was put right in place";
    }
    return repair;
  }

  // The lock's holds show in its control word, its spin lock, and its gates' entry locks and
  // commands (a notification under way); the waiters that its gates count do not, as a process
  // that goes on may come to wait at any time.
  bool SeeHolds(HoldWords& seen) const override {
    return MappingFaultGuard::Run([&]() noexcept {
      seen.words[0] = Word(kControlOffset);
      seen.words[1] = Word(kInnerLockOffset);
      seen.words[2] = Word(kFirstGateOffset);
      seen.words[3] = Word(kFirstGateOffset + LockWords::kCommandWord * sizeof(std::uint32_t));
      seen.words[4] = Word(kSecondGateOffset);
      seen.words[5] = Word(kSecondGateOffset + LockWords::kCommandWord * sizeof(std::uint32_t));
      seen.held = seen.words[0] != 0 || seen.words[1] != kFree || seen.words[2] != kFree || seen.words[4] != kFree;
    });
  }

  // Puts right the lock, whose holds a process that ended left while other processes keep the
  // state open (the lease keeper judged them gone): when its words are as seen, no holder is left,
  // and the waiters at its gates are woken as the library's release wakes them (a gate whose
  // notification no waiter took in all that time counts only waiters that are gone, and is
  // cleared).
  Repair RepairHoldsOfGone(const HoldWords& seen, const std::string& judged, OutOfBounds& bad,
                           RepairNote& note) override {
    void* const words[] = {InnerLock(), Base() + kFirstGateOffset, Base() + kSecondGateOffset};
    const char* const names[] = {kSpinLock, "the entry lock of the lock's first gate",
                                 "the entry lock of the lock's second gate"};
    const Repair repair = RepairWords(
        holds_, words, names, 3, bad,
        [&](const FrozenWords& frozen) noexcept {
          const auto taken = [](std::uint64_t word) { return word != kFree; };
          return Word(kControlOffset) == seen.words[0] && frozen.FoundTaken(0) == taken(seen.words[1]) &&
                 frozen.FoundTaken(1) == taken(seen.words[2]) &&
                 Word(kFirstGateOffset + LockWords::kCommandWord * sizeof(std::uint32_t)) == seen.words[3] &&
                 frozen.FoundTaken(2) == taken(seen.words[4]) &&
                 Word(kSecondGateOffset + LockWords::kCommandWord * sizeof(std::uint32_t)) == seen.words[5];
        },
        [&](FrozenWords& frozen) noexcept {
          SetControl(0);
          WakeGate(frozen, 1, kFirstGateOffset, kNotifyAll);
          WakeGate(frozen, 2, kSecondGateOffset, kNotifyOne);
        });
    if (repair == Repair::PutRight) {
      note.what = "its lock was left held by a process that no longer exists while other programs kept the state "
                  "open (" +
                  judged + "); it was put right in place";
    }
    return repair;
  }

  const void* MappedAt() const override { return region_.get_address(); }
  std::size_t MappedSize() const override { return region_.get_size(); }

  // Takes the lock, within the wait, as the library's own timed operations take it: an exclusive
  // holder first keeps every other holder out, then waits for the shared ones to leave. Damaged
  // (bad says which) when a word of the lock holds what no healthy lock holds.
  ObjectAccess Take(bool exclusive, std::chrono::milliseconds wait, OutOfBounds& bad) {
    const WaitEnd end = WaitEnd::At(std::chrono::steady_clock::now() + wait);
    const ObjectAccess entered = TryUntil(end, [&]() noexcept { return TryEnter(exclusive, bad); });
    if (entered != ObjectAccess::Done || !exclusive) return entered;
    const ObjectAccess alone = TryUntil(end, [&]() noexcept { return SharedHoldersGone(bad); });
    if (alone != ObjectAccess::LockTaken) return alone;
    // As the library gives up: the other holders may come in again.
    const ObjectAccess released = Release(true, bad);
    return released == ObjectAccess::Done ? ObjectAccess::LockTaken : released;
  }

  // Leaves as a holder, and wakes the library's waiters as its own release does: under the spin
  // lock, the first gate's all when the exclusive holder leaves or the shared count falls below its
  // bound, the second gate's one (an exclusive holder waiting for the shared ones to leave) when
  // the last shared holder leaves. Each wait ends at a deadline: LockTaken when the spin lock or the
  // gate's entry lock stayed taken (the hold, or the wake, is then left to the rule).
  ObjectAccess Release(bool exclusive, OutOfBounds& bad) {
    const WaitEnd end = WaitEnd::At(std::chrono::steady_clock::now() + kLockWait);
    const ObjectAccess taken = TakeSpinLock(holds_, InnerLock(), kSpinLock, end, bad);
    if (taken != ObjectAccess::Done) return taken;
    std::size_t gate = 0;
    if (!MappingFaultGuard::Run([&]() noexcept { gate = Leave(exclusive, bad); })) return ObjectAccess::CutShort;
    const ObjectAccess woken =
        gate == 0 ? ObjectAccess::Done
                  : NotifyCondition(holds_, Base() + gate, gate == kFirstGateOffset, GateName(gate), end, bad);
    if (!MappingFaultGuard::Run([&]() noexcept { ReleaseSpinLock(holds_, InnerLock()); })) {
      return ObjectAccess::CutShort;
    }
    return bad.Found() ? ObjectAccess::Damaged : woken;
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
    RequireLibraryLayout();
    ipc::shared_memory_object memory(ipc::open_only, name.c_str(), ipc::read_write);
    RequireThisUsersAlone(memory.get_mapping_handle().handle, name);
    if (ObjectSize(memory.get_mapping_handle().handle) < static_cast<long long>(kMachineStateMemorySize)) {
      throw ipc::interprocess_exception((name + " is smaller than a machine state").c_str());
    }
    return memory;
  }

  static ipc::shared_memory_object Created(const std::string& name) {
    RequireLibraryLayout();
    ipc::shared_memory_object memory(ipc::create_only, name.c_str(), ipc::read_write, OwnerOnly());
    try {
      memory.truncate(kMachineStateMemorySize);
      ReserveObjectMemory(memory.get_mapping_handle().handle, kMachineStateMemorySize);
    } catch (...) {
      ipc::shared_memory_object::remove(name.c_str());
      throw;
    }
    return memory;
  }

  // The lock's words, and the raw steps of the library's operations on them; each to be guarded.
  char* Base() const { return static_cast<char*>(region_.get_address()); }
  // The control word, read and written whole (the lease keeper's thread looks at it without the
  // spin lock while other processes keep the state open).
  std::atomic<std::uint32_t>& ControlWord() const {
    return *reinterpret_cast<std::atomic<std::uint32_t>*>(Base() + kControlOffset);
  }
  std::uint32_t Control() const { return ControlWord().load(std::memory_order_relaxed); }
  void SetControl(std::uint32_t value) const { ControlWord().store(value, std::memory_order_relaxed); }
  void* InnerLock() const { return Base() + kInnerLockOffset; }
  static const char* GateName(std::size_t offset) { return offset == kFirstGateOffset ? kFirstGate : kSecondGate; }

  // One 32-bit word of the lock, at the offset; to be guarded.
  std::uint32_t Word(std::size_t offset) const noexcept {
    return reinterpret_cast<const std::atomic<std::uint32_t>*>(Base() + offset)->load(std::memory_order_relaxed);
  }

  // For a repair of holds that are gone, under the frozen words: the gate (its place among them)
  // wakes its waiters with the command, as the library's release does, and its entry lock is
  // handed to them; a gate whose notification no waiter took counts only waiters that are gone,
  // and is cleared.
  void WakeGate(FrozenWords& frozen, int word, std::size_t offset, std::uint32_t command) const noexcept {
    void* const gate = Base() + offset;
    auto& commandWord = reinterpret_cast<std::atomic<std::uint32_t>*>(gate)[LockWords::kCommandWord];
    if (commandWord.load() != kNoCommand || ConditionWaiters(gate) == 0) {
      ClearCondition(gate);
      return;
    }
    commandWord.store(command);
    frozen.HandOver(word);
  }

  // Under the spin lock: the control word, unless a healthy lock cannot hold it (bad says so).
  bool HealthyControl(Hold hold, std::uint32_t& control, OutOfBounds& bad) const noexcept {
    control = Control();
    if (Healthy(control, hold)) return true;
    bad = {kControlWord, control};
    return false;
  }

  // One try: enters as a holder when the lock lets one of the kind in now (a hold that counts, in
  // holds_, until it leaves). Never while a gate is in use: a process that died waiting there
  // leaves its entry lock taken, and the release could not wake its waiters. Each try looks at
  // every word, so that one taken does not hide another out of bounds.
  ObjectAccess TryEnter(bool exclusive, OutOfBounds& bad) noexcept {
    const ObjectAccess gates = Graver(TryConditionIdle(holds_, Base() + kFirstGateOffset, kFirstGate, bad),
                                      TryConditionIdle(holds_, Base() + kSecondGateOffset, kSecondGate, bad));
    const ObjectAccess spin = TryTakeSpinLock(holds_, InnerLock(), kSpinLock, bad);
    if (spin != ObjectAccess::Done) return Graver(gates, spin);
    std::uint32_t control = 0;
    const bool healthy = HealthyControl(Hold::None, control, bad);
    const bool enters = healthy && gates == ObjectAccess::Done &&
                        (exclusive ? (control & (kExclusive | kUpgradable)) == 0
                                   : (control & kExclusive) == 0 && (control >> kSharedShift) != kMaxShared);
    if (enters) {
      holds_.Begin();
      SetControl(exclusive ? control | kExclusive : control + (std::uint32_t{1} << kSharedShift));
    }
    ReleaseSpinLock(holds_, InnerLock());
    if (!healthy) return ObjectAccess::Damaged;
    return enters ? ObjectAccess::Done : Graver(gates, ObjectAccess::LockTaken);
  }

  // One try, for an exclusive holder that entered: no shared holder is left.
  ObjectAccess SharedHoldersGone(OutOfBounds& bad) noexcept {
    const ObjectAccess taken = TryTakeSpinLock(holds_, InnerLock(), kSpinLock, bad);
    if (taken != ObjectAccess::Done) return taken;
    std::uint32_t control = 0;
    const bool healthy = HealthyControl(Hold::Exclusive, control, bad);
    ReleaseSpinLock(holds_, InnerLock());
    if (!healthy) return ObjectAccess::Damaged;
    return (control >> kSharedShift) == 0 ? ObjectAccess::Done : ObjectAccess::LockTaken;
  }

  // Under the spin lock: leaves as a holder (its hold no longer counts). The offset of the gate
  // whose waiters are to be woken (the first gate's all, the second's one), 0 for none; 0 too when
  // the control word does not show this process's hold (bad says so), which it then leaves as it
  // is.
  std::size_t Leave(bool exclusive, OutOfBounds& bad) noexcept {
    holds_.End();
    std::uint32_t control = 0;
    if (!HealthyControl(exclusive ? Hold::Exclusive : Hold::Shared, control, bad)) return 0;
    if (exclusive) {
      SetControl(control & ~kExclusive);
      return kFirstGateOffset;
    }
    const std::uint32_t shared = (control >> kSharedShift) - 1;
    SetControl((control & (kExclusive | kUpgradable)) | shared << kSharedShift);
    if (shared == 0) return kSecondGateOffset;
    return shared == kMaxShared - 1 ? kFirstGateOffset : 0;
  }

  ipc::shared_memory_object memory_;
  ipc::mapped_region region_;
  WordHolds holds_;
};

// The object as Feedwell, which makes it, holds it. Never destroyed: the lease keeper's thread
// looks at its objects until the process ends.
OwnedObject<MappedState>& Owned() {
  static auto* owned =
      new OwnedObject<MappedState>("The shared machine state", "other programs cannot read the machine's state.");
  return *owned;
}

// Runs copy under the lock, guarded against the object being cut short under the mapping. A copy
// done counts, however the release that follows ends: Done, with bad set when that found a word of
// the lock out of bounds. One cut short under the release is done again on the object made anew.
template <typename Copy>
ObjectAccess CopyLocked(MappedState& mapped, bool exclusive, std::chrono::milliseconds wait, const Copy& copy,
                        OutOfBounds& bad) {
  const ObjectAccess taken = mapped.Take(exclusive, wait, bad);
  if (taken != ObjectAccess::Done) return taken;
  if (!MappingFaultGuard::Run([&]() noexcept { copy(mapped.StateBytes()); })) return ObjectAccess::CutShort;
  return mapped.Release(exclusive, bad) == ObjectAccess::CutShort ? ObjectAccess::CutShort : ObjectAccess::Done;
}

// Runs copy under the lock: on the kept mapping when this process made the object, as its rule
// says (RecoveryRule: the last state goes into an object made anew, so that publishing and
// reading go on), and a publication into the replaced ones too, for the programs that keep them
// open (one try at each lock, never a wait); else on a mapping of its own. Missing when this
// process made it and it is missing (whyMissing says why).
template <typename Copy>
ObjectAccess WithLock(bool exclusive, const Copy& copy, std::string& whyMissing) {
  std::shared_ptr<MappedState> kept = Owned().Kept(whyMissing);
  const auto use = [&](MappedState& mapped, OutOfBounds& bad) {
    return CopyLocked(mapped, exclusive, kLockWait, copy, bad);
  };
  if (!kept) {
    if (!whyMissing.empty()) return ObjectAccess::Missing;
    MappedState opened(ipc::open_only);
    OutOfBounds bad;
    return use(opened, bad);
  }
  if (exclusive) {
    const auto once = [&](MappedState& mapped, OutOfBounds& bad) {
      return CopyLocked(mapped, true, std::chrono::milliseconds(0), copy, bad);
    };
    for (const std::shared_ptr<MappedState>& replaced : Owned().Replaced()) {
      RecoveryRule::Use(Owned(), RecoveryRule::Held::Replaced, replaced, true, once, whyMissing);
    }
  }
  return RecoveryRule::Use(Owned(), RecoveryRule::Held::Kept, std::move(kept), exclusive, use, whyMissing);
}

bool Reported(ObjectAccess access, std::string_view operation, const std::string& whyMissing,
              std::string* whyNot = nullptr) {
  return ReportedAccess(access, operation, MachineStateMemoryName, "the machine state", whyMissing, whyNot);
}

// What PublishMachineState was last given (the poll's thread), for readers on other threads; what
// the state holds when it is made, and nothing once it is forgotten.
struct OwnView {
  std::mutex mutex;
  std::optional<MachineState> state;
};

OwnView& Own() {
  static OwnView own;
  return own;
}

void SetOwnView(const std::optional<MachineState>& state) {
  OwnView& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  own.state = state;
}

}  // namespace

bool CreateMachineStateMemory() {
  try {
    const bool made = Owned().Make(MachineStateMemoryName(), [](const std::string& name) {
      return std::make_shared<MappedState>(ipc::create_only, name, MachineState());
    });
    if (made) SetOwnView(MachineState());
    return made;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("CreateMachineStateMemory", MachineStateMemoryName(), error.what());
    return false;
  }
}

void ForgetMachineStateMemory(const std::string& name) {
  Owned().Forget(name);
  if (name == MachineStateMemoryName()) SetOwnView(std::nullopt);
}

void VerifyMachineStateMemory() {
  try {
    Owned().Verify();
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("VerifyMachineStateMemory", MachineStateMemoryName(), error.what());
  }
}

bool OwnMachineState(MachineState& out) {
  OwnView& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  if (!own.state) return false;
  out = *own.state;
  return true;
}

bool PublishMachineState(const MachineState& state) {
  SetOwnView(state);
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
