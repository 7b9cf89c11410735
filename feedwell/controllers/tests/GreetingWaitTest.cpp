// The questions to a board that has not greeted: every two seconds, a silence told, and none right
// behind a reset.
#include <gtest/gtest.h>

#include "feedwell/controllers/GreetingWait.h"

namespace {

using Step = GreetingWait::Step;

TEST(GreetingWait, AsksEveryTwoSecondsAndTellsAnUnansweredQuestion) {
  GreetingWait wait;
  EXPECT_EQ(wait.Tick(1.75), Step::Wait);
  EXPECT_EQ(wait.Tick(0.25), Step::Ask);
  EXPECT_EQ(wait.Tick(2.0), Step::AskAfterSilence);
  wait.Answered();
  EXPECT_EQ(wait.Tick(2.0), Step::Ask);
}

// A question that is due waits while it may not go out, and goes at the next update that allows
// it; after a reset the next one waits a whole interval, and the one before it owes nothing.
TEST(GreetingWait, AQuestionWaitsWhileItMayNotGoAndAfterAReset) {
  GreetingWait wait;
  EXPECT_EQ(wait.Tick(2.5, false), Step::Wait);
  EXPECT_EQ(wait.Tick(0.0), Step::Ask);
  wait.ResetSent();
  EXPECT_EQ(wait.Tick(1.9), Step::Wait);
  EXPECT_EQ(wait.Tick(0.1), Step::Ask) << "not after silence";
  wait.Restart();
  EXPECT_EQ(wait.Tick(2.0), Step::Ask) << "afresh";
}

}  // namespace
