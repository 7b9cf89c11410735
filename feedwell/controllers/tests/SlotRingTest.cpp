/*
 * Checks a bounded first-in, first-out queue whose items are written and read in place. The writer
 * fills the slot from Back(), then calls Push(); the reader uses the item at Front(), then calls
 * Pop(). Back() gives null on a full ring and Front() on an empty one.
 */
#include "feedwell/controllers/SlotRing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(SlotRing, HoldsItsCapacityInOrder) {
  SlotRing<int> ring(3);
  EXPECT_EQ(ring.Capacity(), 3u);
  EXPECT_EQ(ring.Front(), nullptr);
  for (int i = 1; i <= 3; ++i) {
    int* slot = ring.Back();
    ASSERT_NE(slot, nullptr);
    *slot = i;
    ring.Push();
  }
  EXPECT_EQ(ring.Back(), nullptr) << "full";
  EXPECT_EQ(ring.Size(), 3u);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(ring.Front(), nullptr);
    EXPECT_EQ(*ring.Front(), i);
    ring.Pop();
  }
  EXPECT_TRUE(ring.Empty());
}

TEST(SlotRing, ClearEmptiesIt) {
  SlotRing<int> ring(2);
  *ring.Back() = 1;
  ring.Push();
  ring.Clear();
  EXPECT_TRUE(ring.Empty());
  EXPECT_NE(ring.Back(), nullptr);
}

// What makes a ring of strings free of allocations: the slot keeps its buffer for the next text.
TEST(SlotRing, ASlotKeepsItsBufferForTheNextRound) {
  SlotRing<std::string> ring(1);  // two slots, used in turn
  const std::string longText(100, 'x');
  std::string* first = ring.Back();
  first->assign(longText);
  const char* buffer = first->data();
  ring.Push();
  ring.Pop();
  ring.Back()->assign("other");
  ring.Push();
  ring.Pop();
  // Two pushes have gone through both slots, so Back() is at the first one again.
  std::string* again = ring.Back();
  ASSERT_EQ(again, first);
  EXPECT_EQ(*again, longText) << "the text stays until it is overwritten";
  // 50 characters fit the buffer that held 100, so nothing is reallocated.
  again->assign(50, 'y');
  EXPECT_EQ(again->data(), buffer);
}

TEST(SlotRing, OneProducerAndOneConsumerOnTwoThreads) {
  SlotRing<std::string> ring(16);
  const int count = 100000;
  std::thread producer([&] {
    // The number advances only once a slot is free: a full ring delays it, never skips it.
    for (int i = 0; i < count;) {
      std::string* slot = ring.Back();
      if (!slot) {
        std::this_thread::yield();
        continue;
      }
      *slot = std::to_string(i++);
      ring.Push();
    }
  });
  int outOfOrder = 0;
  for (int expected = 0; expected < count;) {
    std::string* front = ring.Front();
    if (!front) {
      std::this_thread::yield();
      continue;
    }
    // Compared before Pop(), which hands the slot back to the producer for overwriting.
    if (*front != std::to_string(expected++)) ++outOfOrder;
    ring.Pop();
  }
  producer.join();
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_TRUE(ring.Empty());
}

}  // namespace
