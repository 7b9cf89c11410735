#include "feedwell/core/ipc/RecoveryRule.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "feedwell/core/ipc/CoarseClock.h"
#include "feedwell/core/ipc/NamedObjectFile.h"

namespace RecoveryRule {

namespace {

std::atomic<std::int64_t>& RefusedSince(RecoverableObject& object, bool exclusive) {
  return object.Refused().since[exclusive ? 1 : 0];
}

void NoteDone(RecoverableObject& object, bool exclusive) {
  std::atomic<std::int64_t>& since = RefusedSince(object, exclusive);
  if (since.load(std::memory_order_relaxed) != 0) since.store(0, std::memory_order_relaxed);
}

// A refusal of the kind of use; true once that kind has been refused for kHolderTakenForGone (its
// watch then starts afresh).
bool NoteRefused(RecoverableObject& object, bool exclusive) {
  std::atomic<std::int64_t>& since = RefusedSince(object, exclusive);
  const std::int64_t now = CoarseNanoseconds();
  std::int64_t first = 0;
  if (since.compare_exchange_strong(first, now, std::memory_order_relaxed)) return false;
  if (now - first < Nanoseconds(kHolderTakenForGone)) return false;
  return since.compare_exchange_strong(first, 0, std::memory_order_relaxed);
}

}  // namespace

Verdict Judge(RecoverableObject& object, bool exclusive, ObjectAccess access, const OutOfBounds& bad) {
  switch (access) {
    case ObjectAccess::Done:
      NoteDone(object, exclusive);
      if (bad.Found()) return {Row::DoneOutOfBounds, bad.Why()};
      return {Row::Done, {}};
    case ObjectAccess::Damaged: return {Row::OutOfBounds, bad.Why()};
    case ObjectAccess::CutShort: {
      // An object whose size is as it was made, in a /dev/shm with no page left, faulted for want of
      // one (the use left its lock taken); else another program cut it short and gave it its size
      // again.
      static const auto kPage = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
      if (object.SizeChanged() || RoomForObjects() >= kPage) return {Row::ChangedInSize, kChangedInSize};
      return {Row::NoRoomLeft, kNoRoomLeft};
    }
    case ObjectAccess::LockTaken:
      if (NoteRefused(object, exclusive)) return {Row::StayedTaken, kStayedTaken};
      return {Row::Busy, {}};
    case ObjectAccess::NoRoom:
    case ObjectAccess::Missing: break;
  }
  return {Row::Stands, {}};
}

}  // namespace RecoveryRule
