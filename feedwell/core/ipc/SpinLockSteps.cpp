#include "feedwell/core/ipc/SpinLockSteps.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/spin/condition.hpp>
#include <boost/interprocess/sync/spin/mutex.hpp>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The emulation's spin lock is one 32-bit word, 0 when free and 1 when taken; a condition is three:
// its entry lock, its command and its number of waiters.
static_assert(sizeof(boost::interprocess::interprocess_mutex) == sizeof(std::uint32_t));
static_assert(sizeof(boost::interprocess::ipcdetail::spin_mutex) == sizeof(std::uint32_t));
static_assert(sizeof(boost::interprocess::interprocess_condition) == 3 * sizeof(std::uint32_t));
static_assert(sizeof(boost::interprocess::ipcdetail::spin_condition) == 3 * sizeof(std::uint32_t));
constexpr int kCommandWord = 1;
constexpr int kWaitersWord = 2;
// The library's commands: none (its SLEEP), wake one, wake all.
constexpr std::uint32_t kNoCommand = 0;
constexpr std::uint32_t kNotifyOne = 1;
constexpr std::uint32_t kNotifyAll = 2;

std::atomic<std::uint32_t>& Word(void* at, int index = 0) { return static_cast<std::atomic<std::uint32_t>*>(at)[index]; }

boost::interprocess::ipcdetail::spin_mutex& SpinLock(void* lock) {
  return *static_cast<boost::interprocess::ipcdetail::spin_mutex*>(lock);
}

// A spin lock's word, named field (of what, when that is needed).
ObjectAccess TryTake(void* lock, const char* field, const char* of, OutOfBounds& bad) noexcept {
  if (SpinLock(lock).try_lock()) {
#if defined(__SANITIZE_THREAD__)
    // Keyed by the word's address; the annotation never touches the word itself, which may be cut
    // short under it.
    __tsan_acquire(lock);
#endif
    return ObjectAccess::Done;
  }
  const std::uint32_t word = Word(lock).load(std::memory_order_relaxed);
  if (word <= 1) return ObjectAccess::LockTaken;
  bad = {field, word, of};
  return ObjectAccess::Damaged;
}

// The lock stays taken for another to let go, as the library hands a condition's entry lock over
// to the waiter that it wakes.
void HandOver(void* lock) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(lock);
#else
  static_cast<void>(lock);
#endif
}

constexpr const char* kEntryLock = "the entry lock";
constexpr const char* kCommand = "the command word";

// Under the condition's entry lock: its command word says that no notification is under way.
bool NoCommand(void* condition, const char* name, OutOfBounds& bad) noexcept {
  const std::uint32_t command = Word(condition, kCommandWord).load();
  if (command == kNoCommand) return true;
  bad = {kCommand, command, name};
  return false;
}

// One try at the library's notification.
ObjectAccess TryNotify(void* condition, bool all, const char* name, OutOfBounds& bad) noexcept {
  const ObjectAccess entered = TryTake(condition, kEntryLock, name, bad);
  if (entered != ObjectAccess::Done) return entered;
  if (!NoCommand(condition, name, bad)) {
    ReleaseSpinLock(condition);
    return ObjectAccess::Damaged;
  }
  if (Word(condition, kWaitersWord).load() == 0) {
    ReleaseSpinLock(condition);
    return ObjectAccess::Done;
  }
  // Under the entry lock nothing but this changes a command of 0; a waiter that takes the command
  // sets it back and lets the entry lock go.
  std::uint32_t command = kNoCommand;
  if (!Word(condition, kCommandWord).compare_exchange_strong(command, all ? kNotifyAll : kNotifyOne)) {
    bad = {kCommand, command, name};
    ReleaseSpinLock(condition);
    return ObjectAccess::Damaged;
  }
  HandOver(condition);
  return ObjectAccess::Done;
}

}  // namespace

ObjectAccess TryTakeSpinLock(void* lock, const char* name, OutOfBounds& bad) noexcept {
  return TryTake(lock, name, nullptr, bad);
}

void ReleaseSpinLock(void* lock) noexcept {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(lock);
#endif
  SpinLock(lock).unlock();
}

ObjectAccess TryConditionIdle(void* condition, const char* name, OutOfBounds& bad) noexcept {
  const ObjectAccess entered = TryTake(condition, kEntryLock, name, bad);
  if (entered != ObjectAccess::Done) return entered;
  const bool idle = NoCommand(condition, name, bad);
  ReleaseSpinLock(condition);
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

ObjectAccess TakeSpinLock(void* lock, const char* name, std::chrono::steady_clock::time_point deadline,
                          OutOfBounds& bad) {
  return TryUntil(deadline, [&]() noexcept { return TryTakeSpinLock(lock, name, bad); });
}

ObjectAccess NotifyCondition(void* condition, bool all, const char* name,
                             std::chrono::steady_clock::time_point deadline, OutOfBounds& bad) {
  return TryUntil(deadline, [&]() noexcept { return TryNotify(condition, all, name, bad); });
}
