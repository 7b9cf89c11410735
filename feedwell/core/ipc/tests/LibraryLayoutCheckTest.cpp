#include "feedwell/core/ipc/LibraryLayoutCheck.h"

#include <gtest/gtest.h>

namespace {

// The interprocess library that Feedwell is built with keeps its locks, conditions and queues as
// Feedwell's raw steps take them: its objects are made.
TEST(LibraryLayoutCheck, FindsTheLibraryAsFeedwellsStepsTakeIt) { EXPECT_EQ(LibraryLayoutDifference(), ""); }

}  // namespace
