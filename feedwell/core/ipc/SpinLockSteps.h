#pragma once
// The raw steps on the library's emulated spin locks and conditions in a mapping, with the
// library's own instructions and protocol, so that peers that use the library meet them as its
// own. A step answers Done; LockTaken when a lock was taken (try again); Damaged when a word held
// what no healthy lock or condition holds (bad names it): a spin lock's word is 1 taken or 0 free,
// and a condition's command word is 0 (no notification) whenever its entry lock is free. No step
// waits; the library's waits, which have no end, are replaced by tries until a deadline.
// Acquisitions and releases are told to ThreadSanitizer, which does not see the library's
// instructions (they are inline assembly), so that what a lock guards between threads is seen as
// guarded. Each step is to be guarded (MappingFaultGuard).

#include <chrono>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/OutOfBounds.h"

ObjectAccess TryTakeSpinLock(void* lock, const char* name, OutOfBounds& bad) noexcept;
void ReleaseSpinLock(void* lock) noexcept;
// The condition (one of the library's emulated ones: entry lock, command word, number of waiters)
// is not in use: its entry lock is free, and its command word, looked at under it, is 0. A process
// that died waiting on a condition leaves its entry lock taken after the next notification.
ObjectAccess TryConditionIdle(void* condition, const char* name, OutOfBounds& bad) noexcept;

// Of the answers of two steps, the one that tells more: a word out of bounds, before a lock taken
// (which must not hide one), before done.
ObjectAccess Graver(ObjectAccess first, ObjectAccess second);

// Between two tries at a lock that its holders keep for a moment: a yield at first, then short
// sleeps.
void AwaitNextTry(int tries);

// Runs the step, guarded, until it answers other than LockTaken, at least once and until the
// deadline at the most, with AwaitNextTry between the tries; CutShort when a try faulted.
template <typename Step>
ObjectAccess TryUntil(std::chrono::steady_clock::time_point deadline, const Step& step) {
  static_assert(noexcept(step()), "a step touches raw memory only, and cannot throw");
  for (int tries = 0;; AwaitNextTry(++tries)) {
    ObjectAccess access = ObjectAccess::CutShort;
    if (!MappingFaultGuard::Run([&]() noexcept { access = step(); })) return ObjectAccess::CutShort;
    if (access != ObjectAccess::LockTaken || std::chrono::steady_clock::now() >= deadline) return access;
  }
}

// Takes the spin lock, trying until the deadline.
ObjectAccess TakeSpinLock(void* lock, const char* name, std::chrono::steady_clock::time_point deadline,
                          OutOfBounds& bad);
// Wakes one of the condition's waiters, or all, as the library's notification does, trying until
// the deadline for its entry lock: when there are waiters, the command is given and the entry lock
// stays taken, for the woken waiter to let go. LockTaken: the entry lock stayed taken, and no
// waiter was woken.
ObjectAccess NotifyCondition(void* condition, bool all, const char* name,
                             std::chrono::steady_clock::time_point deadline, OutOfBounds& bad);
