#include "feedwell/core/ipc/StuckLockWatch.h"

bool StuckLockWatch::NoteRefused() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::int64_t since = 0;
  if (refusedSince_.compare_exchange_strong(since, now, std::memory_order_relaxed)) return false;
  if (now - since < std::chrono::duration_cast<std::chrono::nanoseconds>(kHolderTakenForGone).count()) return false;
  return refusedSince_.compare_exchange_strong(since, 0, std::memory_order_relaxed);
}
