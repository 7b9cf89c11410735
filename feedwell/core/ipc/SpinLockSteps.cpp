#include "feedwell/core/ipc/SpinLockSteps.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <boost/interprocess/sync/spin/mutex.hpp>

#include "feedwell/core/ipc/LockWords.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

std::atomic<std::uint32_t>& Word(void* at, int index = 0) {
  return static_cast<std::atomic<std::uint32_t>*>(at)[index];
}

boost::interprocess::ipcdetail::spin_mutex& SpinLock(void* lock) {
  return *static_cast<boost::interprocess::ipcdetail::spin_mutex*>(lock);
}

// Keyed by the word's address; the annotations never touch the word itself, which may be cut
// short under them.
void Acquired(void* lock) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(lock);
#else
  static_cast<void>(lock);
#endif
}

void Released(void* lock) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(lock);
#else
  static_cast<void>(lock);
#endif
}

// One try at a spin lock's word, uncounted, named field (of what, when that is needed).
ObjectAccess TryTakeWord(void* lock, const char* field, const char* of, OutOfBounds& bad) noexcept {
  if (SpinLock(lock).try_lock()) {
    Acquired(lock);
    return ObjectAccess::Done;
  }
  const std::uint32_t word = Word(lock).load(std::memory_order_relaxed);
  // Free too when its holder let it go between the try and the look.
  if (word == LockWords::kTaken || word == LockWords::kFree) return ObjectAccess::LockTaken;
  bad = {field, word, of};
  return ObjectAccess::Damaged;
}

void ReleaseWord(void* lock) noexcept {
  Released(lock);
  SpinLock(lock).unlock();
}

// A counted try: the hold counts from before the try, and stays counted when it succeeds.
ObjectAccess TryTake(WordHolds& holds, void* lock, const char* field, const char* of, OutOfBounds& bad) noexcept {
  holds.Begin();
  const ObjectAccess access = TryTakeWord(lock, field, of, bad);
  if (access != ObjectAccess::Done) holds.End();
  return access;
}

constexpr const char* kEntryLock = "the entry lock";
constexpr const char* kCommand = "the command word";

// Under the condition's entry lock: its command word says that no notification is under way.
bool NoCommand(void* condition, const char* name, OutOfBounds& bad) noexcept {
  const std::uint32_t command = Word(condition, LockWords::kCommandWord).load();
  if (command == LockWords::kNoCommand) return true;
  bad = {kCommand, command, name};
  return false;
}

// One try at the library's notification.
ObjectAccess TryNotify(WordHolds& holds, void* condition, bool all, const char* name, OutOfBounds& bad) noexcept {
  const ObjectAccess entered = TryTake(holds, condition, kEntryLock, name, bad);
  if (entered != ObjectAccess::Done) return entered;
  if (!NoCommand(condition, name, bad)) {
    ReleaseSpinLock(holds, condition);
    return ObjectAccess::Damaged;
  }
  if (Word(condition, LockWords::kWaitersWord).load() == 0) {
    ReleaseSpinLock(holds, condition);
    return ObjectAccess::Done;
  }
  // Under the entry lock nothing but this changes a command of 0; a waiter that takes the command
  // sets it back and lets the entry lock go.
  std::uint32_t command = LockWords::kNoCommand;
  if (!Word(condition, LockWords::kCommandWord)
           .compare_exchange_strong(command, all ? LockWords::kNotifyAll : LockWords::kNotifyOne)) {
    bad = {kCommand, command, name};
    ReleaseSpinLock(holds, condition);
    return ObjectAccess::Damaged;
  }
  // The entry lock stays taken for the waiter to let go: it is no longer this process's hold.
  Released(condition);
  holds.End();
  return ObjectAccess::Done;
}

}  // namespace

ObjectAccess TryTakeSpinLock(WordHolds& holds, void* lock, const char* name, OutOfBounds& bad) noexcept {
  return TryTake(holds, lock, name, nullptr, bad);
}

void ReleaseSpinLock(WordHolds& holds, void* lock) noexcept {
  ReleaseWord(lock);
  holds.End();
}

ObjectAccess TryConditionIdle(WordHolds& holds, void* condition, const char* name, OutOfBounds& bad) noexcept {
  const ObjectAccess entered = TryTake(holds, condition, kEntryLock, name, bad);
  if (entered != ObjectAccess::Done) return entered;
  const bool idle = NoCommand(condition, name, bad);
  ReleaseSpinLock(holds, condition);
  return idle ? ObjectAccess::Done : ObjectAccess::Damaged;
}

ObjectAccess Graver(ObjectAccess first, ObjectAccess second) {
  for (const ObjectAccess graver : {ObjectAccess::Damaged, ObjectAccess::LockTaken}) {
    if (first == graver || second == graver) return graver;
  }
  return ObjectAccess::Done;
}

void AwaitNextTry(int tries) {
  if (tries < 8) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

ObjectAccess TakeSpinLock(WordHolds& holds, void* lock, const char* name, WaitEnd end, OutOfBounds& bad) {
  return TryUntil(end, [&]() noexcept { return TryTakeSpinLock(holds, lock, name, bad); });
}

ObjectAccess NotifyCondition(WordHolds& holds, void* condition, bool all, const char* name, WaitEnd end,
                             OutOfBounds& bad) {
  return TryUntil(end, [&]() noexcept { return TryNotify(holds, condition, all, name, bad); });
}

void ClearCondition(void* condition) noexcept {
  Word(condition, LockWords::kCommandWord).store(LockWords::kNoCommand);
  Word(condition, LockWords::kWaitersWord).store(0);
}

std::uint32_t ConditionWaiters(const void* condition) noexcept {
  return Word(const_cast<void*>(condition), LockWords::kWaitersWord).load();
}

bool ConditionCommandHealthy(const void* condition, bool entryTaken, const char* name, OutOfBounds& bad) noexcept {
  const std::uint32_t command = Word(const_cast<void*>(condition), LockWords::kCommandWord).load();
  if (command == LockWords::kNoCommand ||
      (entryTaken && (command == LockWords::kNotifyOne || command == LockWords::kNotifyAll))) {
    return true;
  }
  bad = {kCommand, command, name};
  return false;
}

ObjectAccess FrozenWords::Freeze(void* const* words, const char* const* names, int count, OutOfBounds& bad) noexcept {
  count_ = 0;
  for (int i = 0; i < count && i < kMaxWords; ++i) {
    const ObjectAccess taken = TryTakeWord(words[i], names[i], nullptr, bad);
    if (taken == ObjectAccess::Damaged) {
      Thaw(false);
      return taken;
    }
    words_[count_] = words[i];
    takenHere_[count_] = taken == ObjectAccess::Done;
    handedOver_[count_] = false;
    ++count_;
  }
  return ObjectAccess::Done;
}

bool FrozenWords::AnyFoundTaken() const noexcept {
  for (int i = 0; i < count_; ++i) {
    if (!takenHere_[i]) return true;
  }
  return false;
}

void FrozenWords::Thaw(bool all) noexcept {
  // In the reverse order of the freeze, as locks are let go.
  for (int i = count_ - 1; i >= 0; --i) {
    if (handedOver_[i]) {
      // No longer this process's: the waiters let it go.
      Released(words_[i]);
    } else if (takenHere_[i]) {
      ReleaseWord(words_[i]);
    } else if (all) {
      // As the holder that ended would have let it go: the library's own release.
      ReleaseWord(words_[i]);
    }
  }
  count_ = 0;
}
