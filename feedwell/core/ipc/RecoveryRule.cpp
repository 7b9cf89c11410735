#include "feedwell/core/ipc/RecoveryRule.h"

namespace {

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::int64_t Nanoseconds(std::chrono::seconds time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
}

}  // namespace

RecoveryRule::Verdict RecoveryRule::CutShort(bool sizeChanged) {
  if (sizeChanged) return MadeAnew(ObjectAccess::CutShort, kChangedInSize, true);
  // A page of it found no room: the use left its lock taken.
  return MadeAnew(ObjectAccess::NoRoom, kNoRoomLeft, false);
}

void RecoveryRule::NoteDone(bool exclusive) {
  std::atomic<std::int64_t>& since = refusedSince_[exclusive ? 1 : 0];
  if (since.load(std::memory_order_relaxed) != 0) since.store(0, std::memory_order_relaxed);
}

bool RecoveryRule::NoteRefused(bool exclusive) {
  std::atomic<std::int64_t>& since = refusedSince_[exclusive ? 1 : 0];
  const std::int64_t now = Now();
  std::int64_t first = 0;
  if (since.compare_exchange_strong(first, now, std::memory_order_relaxed)) return false;
  if (now - first < Nanoseconds(kHolderTakenForGone)) return false;
  return since.compare_exchange_strong(first, 0, std::memory_order_relaxed);
}

bool RecoveryRule::LookDue() {
  const std::int64_t now = Now();
  std::int64_t last = lastLook_.load(std::memory_order_relaxed);
  return (last == 0 || now - last >= Nanoseconds(kLookInterval)) &&
         lastLook_.compare_exchange_strong(last, now, std::memory_order_relaxed);
}
