#pragma once
// Counts a block's change signals, checking that each carries the block.

#include <gtest/gtest.h>

#include "foundation/signals/Receiver.h"
#include "material/mcMaterialBlock.h"

class ChangeCounter : public cb::Receiver {
 public:
  explicit ChangeCounter(mcMaterialBlock& block) {
    block.Connect<const mcMaterialBlock*>(mcMaterialBlock::ChangedSignal, this,
                                          [this, &block](const mcMaterialBlock* changed) {
                                            EXPECT_EQ(changed, &block);
                                            ++count_;
                                          });
  }

  // The signals since the last call.
  int Take() {
    const int count = count_;
    count_ = 0;
    return count;
  }

 private:
  int count_ = 0;
};
