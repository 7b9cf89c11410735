// The silence watch: a machine is found silent only over time in which nothing came from it, and
// never while what it sent waits unread on the port.
#include <gtest/gtest.h>

#include "feedwell/controllers/SilenceWatch.h"

namespace {

using Finding = SilenceWatch::Finding;

TEST(SilenceWatch, NothingIsFoundToHaveComeWhileSomethingWaitsUnread) {
  SilenceWatch watch;
  watch.Asked();
  bool unread = true;
  SilenceWatch::Owed owed;
  owed.Unread = [&] { return unread; };
  EXPECT_EQ(watch.Tick(9.5, owed), Finding::None);
  EXPECT_EQ(watch.Tick(1.0, owed), Finding::None) << "something came, and waits to be read";
  unread = false;
  EXPECT_EQ(watch.Tick(0.1, owed), Finding::NothingHeard);
  EXPECT_EQ(watch.ToldSeconds(), 10);
  EXPECT_EQ(watch.Tick(10, owed), Finding::None) << "told once";
}

// A line whose answer is lost while the machine reports rest is found whatever else comes: what
// waits unread is other talk.
TEST(SilenceWatch, AnAnswerLostIsFoundWhileTheMachineTalks) {
  SilenceWatch watch;
  SilenceWatch::Owed owed;
  owed.LineInFlight = true;
  owed.AtRest = true;
  owed.Unread = [] { return true; };
  for (int i = 0; i < 10; ++i) {
    watch.Heard(false);
    EXPECT_EQ(watch.Tick(0.99, owed), Finding::None);
  }
  watch.Heard(false);
  EXPECT_EQ(watch.Tick(0.2, owed), Finding::LineUnanswered);
}

}  // namespace
