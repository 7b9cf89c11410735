#include "feedwell/core/ipc/RecoveryRule.h"

#include <unistd.h>

#include <system_error>

#include "feedwell/core/ipc/CoarseClock.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/logging/Logging.h"

RecoveryRule::Verdict RecoveryRule::CutShort(bool sizeChanged) {
  // An object whose size is as it was made, in a /dev/shm with no page left, faulted for want of
  // one (the use left its lock taken); else another program cut it short and gave it its size
  // again.
  static const auto kPage = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  if (sizeChanged || RoomForObjects() >= kPage) return MadeAnew(ObjectAccess::CutShort, kChangedInSize, true);
  return MadeAnew(ObjectAccess::NoRoom, kNoRoomLeft, false);
}

void RecoveryRule::NoteHoldersUnknown(int error) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  if (auto log = GetLogger("Interprocess").lock()) {
    log->warn("Feedwell cannot tell whether other programs hold the locks of its message queue and shared machine "
              "state (no lease on them: {}): a lock that stays taken is waited for as for a live holder",
              std::system_category().message(error));
  }
}

void RecoveryRule::NoteDone(bool exclusive) {
  std::atomic<std::int64_t>& since = refusedSince_[exclusive ? 1 : 0];
  if (since.load(std::memory_order_relaxed) != 0) since.store(0, std::memory_order_relaxed);
}

bool RecoveryRule::NoteRefused(bool exclusive) {
  std::atomic<std::int64_t>& since = refusedSince_[exclusive ? 1 : 0];
  const std::int64_t now = CoarseNanoseconds();
  std::int64_t first = 0;
  if (since.compare_exchange_strong(first, now, std::memory_order_relaxed)) return false;
  if (now - first < Nanoseconds(kHolderTakenForGone)) return false;
  return since.compare_exchange_strong(first, 0, std::memory_order_relaxed);
}

bool RecoveryRule::LookDue() {
  const std::int64_t now = CoarseNanoseconds();
  std::int64_t last = lastLook_.load(std::memory_order_relaxed);
  return (last == 0 || now - last >= Nanoseconds(kLookInterval)) &&
         lastLook_.compare_exchange_strong(last, now, std::memory_order_relaxed);
}
