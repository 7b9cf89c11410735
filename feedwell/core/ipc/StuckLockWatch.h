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
