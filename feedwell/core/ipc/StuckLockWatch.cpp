#include "feedwell/core/ipc/StuckLockWatch.h"

#include <chrono>
#include <thread>

#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/spin/mutex.hpp>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The emulation's spin lock is one 32-bit word, 0 when free; a condition begins with its entry lock.
static_assert(sizeof(boost::interprocess::interprocess_mutex) == sizeof(std::uint32_t));
static_assert(sizeof(boost::interprocess::interprocess_condition) == 3 * sizeof(std::uint32_t));

}  // namespace

bool StuckLockWatch::NoteRefused() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::int64_t since = 0;
  if (refusedSince_.compare_exchange_strong(since, now, std::memory_order_relaxed)) return false;
  if (now - since < std::chrono::duration_cast<std::chrono::nanoseconds>(kHolderTakenForGone).count()) return false;
  return refusedSince_.compare_exchange_strong(since, 0, std::memory_order_relaxed);
}

namespace {

bool Taken(const void* lock) {
  return reinterpret_cast<const std::atomic<std::uint32_t>*>(lock)->load(std::memory_order_relaxed) != 0;
}

// The library's emulated spin lock is its word alone.
static_assert(sizeof(boost::interprocess::ipcdetail::spin_mutex) == sizeof(std::uint32_t));
boost::interprocess::ipcdetail::spin_mutex& SpinLock(void* lock) {
  return *static_cast<boost::interprocess::ipcdetail::spin_mutex*>(lock);
}

}  // namespace

bool AwaitSpinLocksFree(std::initializer_list<const void*> locks, boost::posix_time::ptime deadline) {
  for (const void* lock : locks) {
    while (Taken(lock)) {
      if (boost::posix_time::microsec_clock::universal_time() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  return true;
}

bool AnySpinLockTaken(std::initializer_list<const void*> locks) {
  for (const void* lock : locks) {
    if (Taken(lock)) return true;
  }
  return false;
}

bool TryTakeSpinLock(void* lock) {
  if (!SpinLock(lock).try_lock()) return false;
#if defined(__SANITIZE_THREAD__)
  // Keyed by the word's address; the annotation never touches the word itself, which may be cut
  // short under it.
  __tsan_acquire(lock);
#endif
  return true;
}

void AwaitNextTry(int tries) {
  if (tries < 8) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void TakeSpinLock(void* lock) {
  for (int tries = 0; !TryTakeSpinLock(lock); AwaitNextTry(++tries)) {
  }
}

void ReleaseSpinLock(void* lock) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(lock);
#endif
  SpinLock(lock).unlock();
}
