/*
 * Compares the locks, conditions and message queue of Boost.Interprocess with the places, bit
 * values and steps that Feedwell's own code works by on the same shared words. Types and sizes are
 * compared at build time; offsets and behaviour are tried once at run time, on a stack buffer and
 * on an anonymous mapping. The run-time checks write into one Differences, which keeps the first
 * mismatch. LibraryLayoutDifference caches the resulting text, empty when nothing differs, and
 * RequireLibraryLayout turns a text into an exception. The lock checks share the mapping with the
 * queue check, so it is wiped between them.
 */
#include "feedwell/core/ipc/LibraryLayoutCheck.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>
#include <boost/interprocess/sync/spin/condition.hpp>
#include <boost/interprocess/sync/spin/mutex.hpp>
#include <fmt/format.h>

#include "feedwell/core/ipc/LockWords.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/SpinLockSteps.h"

namespace ipc = boost::interprocess;
namespace detail = boost::interprocess::ipcdetail;

namespace {

using namespace LockWords;

// A pointer to a private member of the library. An explicit instantiation may name any member in
// its template arguments, whatever its access; the friend it defines hands the pointer out. A
// library without the member fails to build here.
template <typename Tag, auto Member>
struct Exposed {
  // Being a friend defined inside the class, it is found through its Tag argument alone, so the
  // tag has to declare the same function.
  friend auto MemberOf(Tag) { return Member; }
};

// Each tag declares a MemberOf that a call finds by its argument's type; the body comes from the
// instantiation of Exposed with that tag. The return type is auto, so a call does not compile
// until that instantiation has been seen.
struct SpinWord {
  friend auto MemberOf(SpinWord);
};
struct EntryLock {
  friend auto MemberOf(EntryLock);
};
struct CommandWord {
  friend auto MemberOf(CommandWord);
};
struct WaitersWord {
  friend auto MemberOf(WaitersWord);
};
// The process-shared condition wraps a spin condition; this member is the step from the one to the
// other, needed before the words of a gate can be reached.
struct ConditionOfWrapper {
  friend auto MemberOf(ConditionOfWrapper);
};
struct ControlWord {
  friend auto MemberOf(ControlWord);
};
struct InnerLock {
  friend auto MemberOf(InnerLock);
};
struct FirstGate {
  friend auto MemberOf(FirstGate);
};
struct SecondGate {
  friend auto MemberOf(SecondGate);
};

// These have to stand before the first use of MemberOf, in Control below, because its return type
// is deduced from the body made here. A tag serves one member: a second instantiation with the
// same tag would define the same function again.
template struct Exposed<SpinWord, &detail::spin_mutex::m_s>;
template struct Exposed<EntryLock, &detail::spin_condition::m_enter_mut>;
template struct Exposed<CommandWord, &detail::spin_condition::m_command>;
template struct Exposed<WaitersWord, &detail::spin_condition::m_num_waiters>;
template struct Exposed<ConditionOfWrapper, &ipc::interprocess_condition::m_condition>;
template struct Exposed<ControlWord, &ipc::interprocess_upgradable_mutex::m_ctrl>;
template struct Exposed<InnerLock, &ipc::interprocess_upgradable_mutex::m_mut>;
template struct Exposed<FirstGate, &ipc::interprocess_upgradable_mutex::m_first_gate>;
template struct Exposed<SecondGate, &ipc::interprocess_upgradable_mutex::m_second_gate>;

using Word = volatile boost::uint32_t;
using Upgradable = ipc::interprocess_upgradable_mutex;
// The type of the upgradable lock's control word, which the library does not name outside it.
using Control = std::remove_reference_t<decltype(std::declval<Upgradable&>().*MemberOf(ControlWord{}))>;

// The words' types, as LockWords takes them.
static_assert(std::is_same_v<ipc::interprocess_mutex::internal_mutex_type, detail::spin_mutex>,
              "the library's generic emulation is the lock of every peer");
// A member that kept its name but changed its type stops the build here, before 32-bit steps are
// made on something else.
static_assert(std::is_same_v<decltype(MemberOf(SpinWord{})), Word detail::spin_mutex::*>);
static_assert(std::is_same_v<decltype(MemberOf(EntryLock{})), detail::spin_mutex detail::spin_condition::*>);
static_assert(std::is_same_v<decltype(MemberOf(CommandWord{})), Word detail::spin_condition::*>);
static_assert(std::is_same_v<decltype(MemberOf(WaitersWord{})), Word detail::spin_condition::*>);
static_assert(std::is_same_v<decltype(MemberOf(ConditionOfWrapper{})),
                             detail::spin_condition ipc::interprocess_condition::*>);
static_assert(std::is_same_v<decltype(MemberOf(InnerLock{})), ipc::interprocess_mutex Upgradable::*>);
static_assert(std::is_same_v<decltype(MemberOf(FirstGate{})), ipc::interprocess_condition Upgradable::*>);
static_assert(std::is_same_v<decltype(MemberOf(SecondGate{})), ipc::interprocess_condition Upgradable::*>);
// Their sizes.
static_assert(sizeof(detail::spin_mutex) == sizeof(std::uint32_t));
// Equal sizes mean that the wrapper adds nothing to the spin word, so a step on the wrapper's
// address is a step on the word.
static_assert(sizeof(ipc::interprocess_mutex) == sizeof(std::uint32_t));
static_assert(sizeof(detail::spin_condition) == kConditionSize);
static_assert(sizeof(ipc::interprocess_condition) == kConditionSize);
// Value copies four bytes out of a Control, so a control word of another size would be read short
// or past its end.
static_assert(sizeof(Control) == sizeof(std::uint32_t) && sizeof(Upgradable) == kUpgradableSize);

// The distance in bytes from the start of whole to part, which must lie inside it. A part before
// whole would wrap round to a huge number, and so still show as a difference.
template <typename Whole, typename Part>
std::size_t PlaceOf(const Whole& whole, const Part& part) {
  return reinterpret_cast<std::uintptr_t>(&part) - reinterpret_cast<std::uintptr_t>(&whole);
}

// Copies the bytes instead of casting, so that a struct of bit fields, such as Control, can be
// read as one number.
std::uint32_t Value(const void* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The index counts 32-bit words, not bytes: index 2 is the word at byte 8.
std::atomic<std::uint32_t>& WordAt(void* at, int index = 0) {
  return static_cast<std::atomic<std::uint32_t>*>(at)[index];
}

// A control word with one of its fields set, as the library's own code sets it.
template <typename Set>
std::uint32_t ControlWith(const Set& set) {
  Control control;
  // Clears the bits that set does not touch, so that the whole word can be compared with one
  // expected value.
  std::memset(static_cast<void*>(&control), 0, sizeof control);
  set(control);
  return Value(&control);
}

// The first difference found, in the terms of the log.
struct Differences {
  // Empty means that nothing differed so far; once set it is not replaced, so the log names the
  // earliest mismatch and not what followed from it.
  std::string first;

  // The caller evaluates the condition before this is entered, so the lock steps written inside an
  // argument run even after a difference was noted, and the later checks still start from the
  // state they count on.
  void Expect(bool holds, const char* what) {
    if (!holds && first.empty()) first = what;
  }
  // Both numbers must have the same type, or the template does not match. A spin word found at
  // byte 4 would read "a spin lock's word is 4, where 0 is taken".
  template <typename Value>
  void ExpectEqual(Value found, Value expected, const char* what) {
    if (found != expected && first.empty()) first = fmt::format("{} is {}, where {} is taken", what, found, expected);
  }
};

// Where the library puts each word, by its own members.
void CheckPlaces(Differences& differences) {
  // Its size equals the lock's own, by the assertion above, so the lock built in it fits exactly.
  alignas(Upgradable) unsigned char bytes[kUpgradableSize] = {};
  auto* const lock = new (bytes) Upgradable;
  const detail::spin_mutex& spin = (lock->*MemberOf(InnerLock{})).internal_mutex();
  // Read from left to right: the lock's first gate, then the spin condition inside that gate.
  const detail::spin_condition& gate = lock->*MemberOf(FirstGate{}).*MemberOf(ConditionOfWrapper{});
  differences.ExpectEqual(PlaceOf(spin, spin.*MemberOf(SpinWord{})), std::size_t{0}, "a spin lock's word");
  constexpr std::size_t kWord = sizeof(std::uint32_t);
  // The places within a condition are given as word indexes and are multiplied by four here; those
  // within the upgradable lock, below, are byte offsets already.
  differences.ExpectEqual(PlaceOf(gate, gate.*MemberOf(EntryLock{})), kEntryWord * kWord, "a condition's entry lock");
  differences.ExpectEqual(PlaceOf(gate, gate.*MemberOf(CommandWord{})), kCommandWord * kWord,
                          "a condition's command word");
  differences.ExpectEqual(PlaceOf(gate, gate.*MemberOf(WaitersWord{})), kWaitersWord * kWord,
                          "a condition's number of waiters");
  differences.ExpectEqual(PlaceOf(*lock, lock->*MemberOf(ControlWord{})), kControlOffset,
                          "the upgradable lock's control word");
  differences.ExpectEqual(PlaceOf(*lock, spin), kInnerLockOffset, "the upgradable lock's spin lock");
  differences.ExpectEqual(PlaceOf(*lock, gate), kFirstGateOffset, "the upgradable lock's first gate");
  const detail::spin_condition& second = lock->*MemberOf(SecondGate{}).*MemberOf(ConditionOfWrapper{});
  differences.ExpectEqual(PlaceOf(*lock, second), kSecondGateOffset, "the upgradable lock's second gate");
  // Where a bit field lies in its word is the compiler's choice, so each field is set by name and
  // the whole word is read back.
  differences.ExpectEqual(ControlWith([](Control& control) { control.exclusive_in = 1; }), kExclusive,
                          "the control word's exclusive holder");
  differences.ExpectEqual(ControlWith([](Control& control) { control.upgradable_in = 1; }), kUpgradable,
                          "the control word's upgradable holder");
  differences.ExpectEqual(ControlWith([](Control& control) { control.num_upr_shar = 1; }),
                          std::uint32_t{1} << kSharedShift, "the control word's shared holder");
  // A count of 1 shows where the field begins, the largest count how wide it is: a narrower field
  // would lose the top bits and read back smaller.
  differences.ExpectEqual(ControlWith([](Control& control) { control.num_upr_shar = kMaxShared; }),
                          kMaxShared << kSharedShift, "the control word's most shared holders");
  lock->~Upgradable();
}

// The library's spin lock and Feedwell's steps on one word keep each other out.
void CheckSpinLock(void* at, Differences& differences) {
  auto* const spin = new (at) detail::spin_mutex;
  WordHolds holds;
  OutOfBounds bad;
  // The order within the condition matters: the lock is taken first, then its word is read. It
  // stays taken for the next check, where Feedwell's step has to be refused.
  differences.Expect(spin->try_lock() && Value(at) == kTaken, "the library's spin lock, taken, is not 1");
  differences.Expect(TryTakeSpinLock(holds, at, "check", bad) == ObjectAccess::LockTaken,
                     "Feedwell's step takes a spin lock that the library holds");
  spin->unlock();
  differences.Expect(Value(at) == kFree, "the library's spin lock, let go, is not 0");
  // Feedwell's step goes first and the library's try has to fail after it; the word is still held
  // when ReleaseSpinLock is called.
  differences.Expect(TryTakeSpinLock(holds, at, "check", bad) == ObjectAccess::Done && !spin->try_lock(),
                     "the library takes a spin lock that Feedwell's step holds");
  ReleaseSpinLock(holds, at);
  differences.Expect(spin->try_lock(), "the library cannot take a spin lock that Feedwell's step let go");
  spin->unlock();
}

// The library's notifications leave a condition's words as Feedwell's steps do, and as they read
// them.
void CheckCondition(void* at, Differences& differences) {
  auto* const condition = new (at) detail::spin_condition;
  WordHolds holds;
  OutOfBounds bad;
  // Entry lock, command and number of waiters, in that order; the entry lock is the condition's
  // first word.
  const auto words = [at] {
    return std::make_tuple(Value(at), WordAt(at, kCommandWord).load(), WordAt(at, kWaitersWord).load());
  };
  // Needed between the cases: a notification that counts a waiter leaves the entry lock taken for
  // that waiter to let go. No thread waits here, so the next notification would spin on that lock
  // for ever.
  const auto clear = [at] {
    for (int word = 0; word < 3; ++word) WordAt(at, word).store(0);
  };
  condition->notify_one();
  differences.Expect(words() == std::make_tuple(kFree, kNoCommand, 0u),
                     "the library notifies a condition without waiters");
  // As a waiter leaves it, once it has counted itself and let the entry lock go.
  WordAt(at, kWaitersWord).store(1);
  // The count of one is written by hand, and the call returns without waiting for an answer: it
  // leaves lock taken, command set and count still 1, since the waiters count themselves out.
  condition->notify_one();
  differences.Expect(words() == std::make_tuple(kTaken, kNotifyOne, 1u),
                     "the library's notification of one waiter leaves other words than Feedwell's");
  // Relies on the words that the notification just left, so it has to come before they are
  // cleared.
  differences.Expect(TryConditionIdle(holds, at, "check", bad) == ObjectAccess::LockTaken,
                     "Feedwell's step takes a condition under notification for idle");
  clear();
  WordAt(at, kWaitersWord).store(2);
  condition->notify_all();
  differences.Expect(words() == std::make_tuple(kTaken, kNotifyAll, 2u),
                     "the library's notification of all waiters leaves other words than Feedwell's");
  clear();
  WordAt(at, kWaitersWord).store(1);
  // The same start as for the library's notify_one, one waiter and no command, so the two results
  // can be compared word for word.
  differences.Expect(NotifyCondition(holds, at, false, "check", WaitEnd::After({}), bad) == ObjectAccess::Done &&
                         words() == std::make_tuple(kTaken, kNotifyOne, 1u),
                     "Feedwell's notification leaves other words than the library's");
  clear();
  differences.Expect(TryConditionIdle(holds, at, "check", bad) == ObjectAccess::Done,
                     "Feedwell's step finds an idle condition in use");
  condition->~spin_condition();
  clear();
}

// The library's upgradable lock leaves in its control word what Feedwell's steps read, and keeps
// out what they write there.
void CheckUpgradable(void* at, Differences& differences) {
  auto* const lock = new (at) Upgradable;
  const auto control = [at] { return WordAt(at, static_cast<int>(kControlOffset / 4)).load(); };
  // Joins the other words by OR, so the result is zero just when each of them is. It starts at
  // word 1 because the control word is taken to be word 0, as the direct stores through WordAt(at)
  // below take it too.
  const auto rest = [at] {
    std::uint32_t others = 0;
    for (int word = 1; word < static_cast<int>(kUpgradableSize / 4); ++word) others |= WordAt(at, word).load();
    return others;
  };
  const std::uint32_t oneShared = std::uint32_t{1} << kSharedShift;
  lock->lock();
  // The rest being zero shows that the inner spin lock is held just while the control word
  // changes, not for as long as the lock is.
  differences.Expect(control() == kExclusive && rest() == 0,
                     "the library's exclusive hold is not the control word's bit 0");
  lock->unlock();
  differences.Expect(control() == 0 && rest() == 0, "the library's unlocked lock is not all zero");
  lock->lock_sharable();
  // Two holds tell a count from a flag: counted from bit 2, one hold reads 4 and two read 8.
  lock->lock_sharable();
  differences.Expect(control() == 2 * oneShared && rest() == 0,
                     "the library's shared holds are not counted from bit 2");
  lock->unlock_sharable();
  lock->unlock_sharable();
  lock->lock_upgradable();
  // An upgradable holder counts as a shared one as well: bit 1 and a count of one from bit 2 make
  // 2 + 4 = 6.
  differences.Expect(control() == (kUpgradable | oneShared),
                     "the library's upgradable hold is not bit 1, counted among the shared");
  lock->unlock_upgradable();
  // As Feedwell's steps hold it.
  WordAt(at).store(kExclusive);
  // The try forms are used because lock() would wait for ever for a holder that is just a number
  // in the word.
  differences.Expect(!lock->try_lock_sharable() && !lock->try_lock(),
                     "the library takes a lock that Feedwell holds exclusively");
  WordAt(at).store(oneShared);
  differences.Expect(!lock->try_lock(), "the library takes exclusively a lock that Feedwell holds shared");
  // Adds a real hold to the one written by hand, so the count must go from one to two.
  differences.Expect(lock->try_lock_sharable() && control() == 2 * oneShared,
                     "the library does not count its shared hold beside Feedwell's");
  // Drops both holds at once, the library's and the written one.
  WordAt(at).store(0);
  lock->~Upgradable();
}

// Where the library's queue keeps a message of the lowest priority, and from where it takes the
// oldest, are where Feedwell's queue puts and takes them: the library's own queue header, built
// in the memory given (as large as the layout says), puts and takes them.
void CheckQueue(char* base, const QueueLayout& layout, Differences& differences) {
  using Header = QueueLayout::Header;
  // The header lays out its index and message rooms in the memory behind itself, so base needs
  // layout.Size bytes, not just the header's size.
  auto* const header = new (base + QueueLayout::kHeaderOffset) Header(layout.MaxMessages, layout.MaxMessageSize);
  // The index holds the library's relative pointers; they are turned into offsets from base, the
  // terms in which QueueLayout answers.
  const auto roomAt = [&](std::size_t position) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(header->mp_index[position].get()) - base);
  };
  const auto roomOf = [&](const QueueLayout::MessageHeader& message) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&message) - base);
  };
  // The size function takes the message size first, the constructor above the number of messages
  // first.
  differences.ExpectEqual(static_cast<std::size_t>(Header::get_mem_size(layout.MaxMessageSize, layout.MaxMessages)),
                          layout.Size, "the library's queue segment's size");
  differences.Expect(reinterpret_cast<const char*>(header->mp_index.get()) == base + layout.Index,
                     "the library's queue puts its index elsewhere");
  for (std::size_t position = 0; position < layout.MaxMessages; ++position) {
    differences.Expect(roomAt(position) == layout.SlotOffset(position),
                       "the library's queue puts its message rooms elsewhere");
  }
  std::size_t first = 0;
  for (std::size_t sent = 1; sent <= 2; ++sent) {
    const std::size_t position = layout.NextSendPosition(first);
    // This call changes the header, taking a room and counting the message, so the position is
    // worked out before it and the header is compared after it.
    const std::size_t room = roomOf(header->queue_free_msg(0));
    differences.Expect(room == roomAt(position) && header->m_cur_first_msg == position && header->m_cur_num_msg == sent,
                       "the library's queue puts a message elsewhere than Feedwell's");
    // The newest message's position becomes the queue's first, from which the next send is
    // reckoned.
    first = position;
  }
  // Counts 2, then 1, and ends at 0 before the unsigned number could wrap. First stays as it is:
  // taking the oldest message moves the other end.
  for (std::size_t waiting = 2; waiting >= 1; --waiting) {
    differences.Expect(roomOf(header->top_msg()) == roomAt(layout.OldestPosition(first, waiting)),
                       "the library's queue takes a message from elsewhere than Feedwell's");
    // top_msg just looks; the message is removed here, after its place was compared.
    header->free_top_msg();
  }
  header->~Header();
}

std::string Check() {
  Differences differences;
  CheckPlaces(differences);
  // A shared mapping of its own, as Feedwell's objects are mapped, that needs no room in /dev/shm.
  const QueueLayout layout(13, 3);
  // At least 256 bytes, since the lock checks use places up to 128 and beyond even when the queue
  // is smaller.
  const std::size_t size = std::max<std::size_t>(layout.Size, 256);
  // Without one, the places alone are looked at.
  void* const mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapping != MAP_FAILED) {
    char* const base = static_cast<char*>(mapping);
    CheckSpinLock(base, differences);
    // The three lock objects start 64 bytes apart, so that what one check leaves does not reach
    // the next one's words.
    CheckCondition(base + 64, differences);
    CheckUpgradable(base + 128, differences);
    // The queue is built over the same bytes, and has to start from zeroed memory as in a new
    // segment.
    std::memset(base, 0, size);
    CheckQueue(base, layout, differences);
    ::munmap(mapping, size);
  }
  if (differences.first.empty()) return "";
  return "the interprocess library keeps its locks and queues otherwise than Feedwell was built for (" +
         differences.first + ")";
}

}  // namespace

// The static is initialised once, also when several threads call at the same time; later calls
// return the same string, so the reference stays good.
const std::string& LibraryLayoutDifference() {
  static const std::string difference = Check();
  return difference;
}

// Throws on each call while a difference stands, not just on the first, so no caller gets past it.
void RequireLibraryLayout() {
  const std::string& difference = LibraryLayoutDifference();
  if (!difference.empty()) throw boost::interprocess::interprocess_exception(difference.c_str());
}
