#pragma once
// The raw steps on the library's emulated spin locks and conditions in a mapping (words as
// LockWords gives them), with the library's own instructions and protocol, so that peers that use
// the library meet them as its own. A step answers Done; LockTaken when a lock was taken (try
// again); Damaged when a word held what no healthy lock or condition holds (bad names it): a spin
// lock's word is 1 taken or 0 free, and a condition's command word is 0 (no notification)
// whenever its entry lock is free. No step waits; the library's waits, which have no end, are
// replaced by tries until a deadline. Acquisitions and releases are told to ThreadSanitizer,
// which does not see the library's instructions (they are inline assembly), so that what a lock
// guards between threads is seen as guarded. Each step is to be guarded (MappingFaultGuard).
//
// Every step counts this process's holds of the object's words (WordHolds), so that a repair of
// words left taken (RepairWords) never takes a hold of this process's own for one of a process
// that is gone; that no other process holds one is for its caller to know (the lease that
// LeaseKeeper holds while no other process has the object open).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/OutOfBounds.h"

// This process's holds of the words of one object: each try at a word counts from just before it
// until it fails or the word is let go (or handed over to a waiter), and so does a hold of the
// upgradable lock's control word, from its entry until its leave. A try counts only for its own
// instant, never for the wait between tries, so that threads that wait at a word left taken
// never keep it from being put right. Each hold that begins is counted too, so that a look at the
// words can tell that no thread of this process held one at any moment of the look: none held
// one as it began (Seen before it), and none began one until it ended (Seen after it).
class WordHolds {
 public:
  void Begin() noexcept { state_.fetch_add(kBegun + 1); }
  void End() noexcept { state_.fetch_sub(1); }
  // The holds as they stand, to be given to NoneDuring.
  std::uint64_t Seen() const noexcept { return state_.load(); }
  // No hold was under way at before, and none began until after (both given by Seen).
  static bool NoneDuring(std::uint64_t before, std::uint64_t after) noexcept {
    return (before & (kBegun - 1)) == 0 && (after >> kBegunShift) == (before >> kBegunShift);
  }

 private:
  // The holds under way in the low half, those begun (wrapping) in the high half.
  static constexpr int kBegunShift = 32;
  static constexpr std::uint64_t kBegun = std::uint64_t{1} << kBegunShift;
  std::atomic<std::uint64_t> state_{0};
};

ObjectAccess TryTakeSpinLock(WordHolds& holds, void* lock, const char* name, OutOfBounds& bad) noexcept;
void ReleaseSpinLock(WordHolds& holds, void* lock) noexcept;
// The condition (one of the library's emulated ones: entry lock, command word, number of waiters)
// is not in use: its entry lock is free, and its command word, looked at under it, is 0. A process
// that died waiting on a condition leaves its entry lock taken after the next notification.
ObjectAccess TryConditionIdle(WordHolds& holds, void* condition, const char* name, OutOfBounds& bad) noexcept;

// Of the answers of two steps, the one that tells more: a word out of bounds, before a lock taken
// (which must not hide one), before done.
ObjectAccess Graver(ObjectAccess first, ObjectAccess second);

// Between two tries at a lock that its holders keep for a moment: a yield at first, then short
// sleeps.
void AwaitNextTry(int tries);

// Where a wait at a word ends: at a given time, or a given while after the first try that found
// the word taken, so that a use that finds every word free reads no clock.
class WaitEnd {
 public:
  using Clock = std::chrono::steady_clock;

  static WaitEnd At(Clock::time_point at) { return WaitEnd(at, Clock::duration::zero()); }
  static WaitEnd After(Clock::duration wait) { return WaitEnd(Clock::time_point(), wait); }

  // The end, fixed at the first call of one given as a while.
  Clock::time_point Time() {
    if (wait_ != Clock::duration::zero()) {
      at_ = Clock::now() + wait_;
      wait_ = Clock::duration::zero();
    }
    return at_;
  }

 private:
  WaitEnd(Clock::time_point at, Clock::duration wait) : at_(at), wait_(wait) {}

  Clock::time_point at_;
  Clock::duration wait_;
};

// Runs the step, guarded, until it answers other than LockTaken, at least once and until the
// wait's end at the most, with AwaitNextTry between the tries; CutShort when a try faulted.
template <typename Step>
ObjectAccess TryUntil(WaitEnd end, const Step& step) {
  static_assert(noexcept(step()), "a step touches raw memory only, and cannot throw");
  for (int tries = 0;; AwaitNextTry(++tries)) {
    ObjectAccess access = ObjectAccess::CutShort;
    if (!MappingFaultGuard::Run([&]() noexcept { access = step(); })) return ObjectAccess::CutShort;
    if (access != ObjectAccess::LockTaken || WaitEnd::Clock::now() >= end.Time()) return access;
  }
}

// Takes the spin lock, trying until the wait's end.
ObjectAccess TakeSpinLock(WordHolds& holds, void* lock, const char* name, WaitEnd end, OutOfBounds& bad);
// Wakes one of the condition's waiters, or all, as the library's notification does, trying until
// the wait's end for its entry lock: when there are waiters, the command is given and the entry
// lock stays taken, for the woken waiter to let go. LockTaken: the entry lock stayed taken, and no
// waiter was woken.
ObjectAccess NotifyCondition(WordHolds& holds, void* condition, bool all, const char* name, WaitEnd end,
                             OutOfBounds& bad);

// A condition's words as its waiters and notifiers leave them when there are none: no command,
// no waiter. For the repair, under the condition's entry lock.
void ClearCondition(void* condition) noexcept;
// The number of waiters that the condition counts. For the repair, under its entry lock.
std::uint32_t ConditionWaiters(const void* condition) noexcept;
// For the repair, under the frozen words: whether the condition's command word holds what a
// healthy one does: none while its entry lock is free (entryTaken false: the freeze took it), or
// a notification under way while it is taken; bad says so when not.
bool ConditionCommandHealthy(const void* condition, bool entryTaken, const char* name, OutOfBounds& bad) noexcept;

// The spin words of one object (its locks and its conditions' entry locks), taken together by a
// repair as they stand: each free one is taken, so that nothing enters while the repair looks who
// could hold the others. Plain data, for guarded steps.
class FrozenWords {
 public:
  static constexpr int kMaxWords = 3;

  // Takes each free word; Damaged (bad says which) when one holds neither free nor taken, having
  // let go what it took.
  ObjectAccess Freeze(void* const* words, const char* const* names, int count, OutOfBounds& bad) noexcept;
  // Whether the word (by its place in the list) was found taken, by a holder other than the repair.
  bool FoundTaken(int word) const noexcept { return !takenHere_[word]; }
  bool AnyFoundTaken() const noexcept;
  // Leaves the word (by its place in the list) taken at the thaw: it is handed over, as the
  // library's notification hands a condition's entry lock to the waiters it wakes.
  void HandOver(int word) noexcept { handedOver_[word] = true; }
  // Lets go the words that the freeze took; with all, those it found taken too; never one handed
  // over.
  void Thaw(bool all) noexcept;

 private:
  void* words_[kMaxWords] = {};
  bool takenHere_[kMaxWords] = {};
  bool handedOver_[kMaxWords] = {};
  int count_ = 0;
};

// What RepairWords did.
enum class Repair {
  // Words that holders which no longer exist had left taken were put right in place.
  PutRight,
  // Nothing was left taken: a holder let go meanwhile.
  NothingLeftTaken,
  // A thread of this process holds a word: it may be the holder, so nothing was changed.
  HeldHere,
  // A word held what no healthy one holds (bad says which).
  Damaged,
  // The object was cut short under the repair.
  CutShort,
};

// The repair of the words of an object whose holders its caller knows to be gone (no other
// process can hold them, or none goes on with the holds seen), and whose spin words are given:
// freezes them, and when leftTaken(frozen) answers true (something is left taken: a word found
// taken, a hold in a word that is no spin lock, as the upgradable lock's control word, or a waiter
// counted at a condition) while no thread of this process holds a word, nobody that goes on holds
// it: then putRight(frozen) puts the object's other words right (conditions, counts), and every
// word is let go (but those handed over). leftTaken may find a word out of bounds (it sets bad):
// nothing is put right then. Both run guarded, under the frozen words.
template <typename LeftTaken, typename PutRight>
Repair RepairWords(WordHolds& holds, void* const* words, const char* const* names, int count, OutOfBounds& bad,
                   const LeftTaken& leftTaken, const PutRight& putRight) {
  static_assert(noexcept(leftTaken(std::declval<const FrozenWords&>())) &&
                    noexcept(putRight(std::declval<FrozenWords&>())),
                "a repair touches raw memory only, and cannot throw");
  FrozenWords frozen;
  ObjectAccess access = ObjectAccess::CutShort;
  Repair repair = Repair::PutRight;
  if (!MappingFaultGuard::Run([&]() noexcept {
        // A thread of this process counts its hold from before its try: unless none was under way
        // as the freeze began and none began until it ended, a word found taken may be a
        // thread's (which may have let it go since), and the words are not to be read here. One
        // that tries after this finds every word frozen or left taken, and gets none.
        const std::uint64_t before = holds.Seen();
        access = frozen.Freeze(words, names, count, bad);
        if (access != ObjectAccess::Done) return;
        if (!WordHolds::NoneDuring(before, holds.Seen())) {
          repair = Repair::HeldHere;
          frozen.Thaw(false);
          return;
        }
        const bool left = leftTaken(frozen);
        if (bad.Found()) {
          repair = Repair::Damaged;
        } else if (!left) {
          repair = Repair::NothingLeftTaken;
        } else {
          putRight(frozen);
        }
        frozen.Thaw(repair == Repair::PutRight);
      })) {
    return Repair::CutShort;
  }
  return access == ObjectAccess::Damaged ? Repair::Damaged : repair;
}
