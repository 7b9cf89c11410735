#pragma once
// Tells a lock left taken by a process that died from a lock in use. A holder is known to be dead
// only when the lock records its owner and that owner no longer exists; the library's emulated
// locks record none (their words only say taken or free, and count shared holders). So time
// tells: the locks of Feedwell's objects are held for one copy, and a live peer that a busy or
// stopped machine holds up keeps one for seconds, never for 30. Once a lock has been unavailable
// that long, the process that made the object makes it anew.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>

#include <boost/date_time/posix_time/posix_time_types.hpp>

class StuckLockWatch {
 public:
  static constexpr std::chrono::seconds kHolderTakenForGone{30};
  // Why an object whose lock stayed taken that long is made anew (the two say the same time).
  static constexpr const char* kMadeAnewBecause =
      "stayed locked for over 30 seconds, so its holder was taken to be gone";

  // The lock was taken: whoever held it let it go.
  void NoteTaken() {
    if (refusedSince_.load(std::memory_order_relaxed) != 0) refusedSince_.store(0, std::memory_order_relaxed);
  }
  // The lock could not be taken within a short wait. True once it has been unavailable for
  // kHolderTakenForGone (the watch then starts afresh).
  bool NoteRefused();

 private:
  // Steady-clock nanoseconds of the first refusal since the lock was last taken; 0: none.
  std::atomic<std::int64_t> refusedSince_{0};
};

// Waits until none of the library's emulated spin locks is taken, at most until the deadline;
// false when one stayed taken. Each entry is a spin lock or a condition, whose first word is its
// entry lock: a process that dies waiting on a condition leaves that entry lock taken, and the
// next notification (which an unlock or a receive sends) would wait for it forever. So these are
// looked at before the library is called.
bool AwaitSpinLocksFree(std::initializer_list<const void*> locks, boost::posix_time::ptime deadline);
// Whether one of them is taken now.
bool AnySpinLockTaken(std::initializer_list<const void*> locks);

// The library's emulated spin lock, taken and let go with the library's own instructions on its
// word (1 taken, 0 free), and told to ThreadSanitizer, which does not see them (they are inline
// assembly), so that what the lock guards between threads is seen as guarded. TakeSpinLock waits
// for as long as it takes.
bool TryTakeSpinLock(void* lock);
// Between two tries at a lock that its holders keep for a moment: a yield at first, then short
// sleeps.
void AwaitNextTry(int tries);
void TakeSpinLock(void* lock);
void ReleaseSpinLock(void* lock);
