#include "feedwell/core/ipc/SpinLockSteps.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

// A thread of this process takes a spin word and lets it go, again and again, while a repair looks
// at the word (as the lease keeper does while no other process has the object open). The word is
// found taken now and then, and let go by the thread before the repair decides: the repair must
// never take the thread for a holder that ended, and must never let the word go under it.
TEST(RepairWords, NeverTakesAThreadThatLetGoMeanwhileForAHolderThatEnded) {
  std::atomic<std::uint32_t> word{0};
  void* const words[] = {&word};
  const char* const names[] = {"the word"};
  WordHolds holds;
  std::atomic<bool> stop{false};
  std::atomic<long> broken{0};
  std::thread user([&] {
    while (!stop.load()) {
      OutOfBounds bad;
      if (TryTakeSpinLock(holds, &word, "the word", bad) != ObjectAccess::Done) continue;
      // Taken here: nothing may let it go but this thread.
      if (word.load() != 1) broken.fetch_add(1);
      ReleaseSpinLock(holds, &word);
    }
  });
  long putRight = 0;
  long foundHeld = 0;
  const auto end = std::chrono::steady_clock::now() + ForThisBuild(2s);
  while (std::chrono::steady_clock::now() < end) {
    OutOfBounds bad;
    const Repair repair = RepairWords(
        holds, words, names, 1, bad, [](const FrozenWords&) noexcept { return false; },
        [](const FrozenWords&) noexcept {});
    if (repair == Repair::PutRight) ++putRight;
    if (repair == Repair::HeldHere) ++foundHeld;
  }
  stop.store(true);
  user.join();
  EXPECT_EQ(putRight, 0) << "a word that a thread of this process let go was put right as left taken";
  EXPECT_EQ(broken.load(), 0) << "a word was let go under the thread that held it";
  EXPECT_GT(foundHeld, 0) << "the repair never met the thread's hold";
}

}  // namespace
