// The notices of one object's replacements, at the times given: one a minute, however many
// replacements, with the sum of the others.
#include "feedwell/core/ipc/ReplacementNotices.h"

#include <chrono>
#include <string>
#include <vector>

#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = ReplacementNotices::Clock;

class ReplacementNoticesTest : public InterprocessTest {
 protected:
  ReplacementNoticesTest() { notices_.Start("q"); }

  // What was logged (standard output takes the log before logging is set up) and told the user
  // while the steps ran.
  template <typename Steps>
  void Run(const Steps& steps) {
    ::testing::internal::CaptureStdout();
    steps();
    printed_ = ::testing::internal::GetCapturedStdout();
    told_ = TakeInterprocessNotices();
  }

  ReplacementNotices notices_{"The message queue"};
  const Clock::time_point start_ = Clock::now();
  std::string printed_;
  std::vector<std::string> told_;
};

// A program that replaces the queue again and again for two minutes: the first replacement is
// told at once, and the rest in one notice a minute, summed; what the last minute counted is told
// once it is over, with how the queue is now.
TEST_F(ReplacementNoticesTest, ARunOfReplacementsIsOneNoticeAMinute) {
  Run([&] {
    for (int second = 0; second < 120; ++second) {
      const Clock::time_point now = start_ + std::chrono::seconds(second);
      notices_.MadeAnew("was replaced by another program", "", now);
      notices_.Missing("The message queue \"q\" was replaced by another program, and it could not be made anew", now);
      notices_.StillMissing();
      notices_.MadeAtLast(now + 500ms);
      notices_.LetGo("no other program keeps it open any more", now + 900ms);
      notices_.TellCounted("", now + 950ms);
    }
    notices_.TellCounted("", start_ + 180s);
  });
  EXPECT_EQ(CountLines(printed_, true), 3) << printed_;
  const std::string counted =
      " Since the last notice, it was made anew 59 times (the last time, it was replaced by another program), it "
      "could not be made anew 60 times, it was tried again 60 times in vain, it was made anew at last 60 times and "
      "60 replaced ones were let go (the last: no other program keeps it open any more).";
  EXPECT_EQ(told_, (std::vector<std::string>{
                       "The message queue \"q\" was replaced by another program; it was made anew.",
                       "The message queue \"q\" was replaced by another program; it was made anew." + counted,
                       "The message queue \"q\" works." + counted}));
  // Nothing is left to tell.
  Run([&] { notices_.TellCounted("", start_ + 300s); });
  EXPECT_EQ(printed_, "");
}

// The user was told that the queue is missing: that it works again is told at once, and opens a
// minute of its own.
TEST_F(ReplacementNoticesTest, TheEndOfAnAbsenceThatWasToldIsToldAtOnce) {
  Run([&] {
    notices_.Missing("The message queue \"q\" could not be made anew", start_);
    notices_.StillMissing();
    notices_.MadeAtLast(start_ + 2s);
    notices_.MadeAnew("was removed by another program", "", start_ + 3s);
  });
  EXPECT_EQ(CountLines(printed_, true), 2) << printed_;
  EXPECT_EQ(told_, (std::vector<std::string>{"The message queue \"q\" could not be made anew",
                                             "The message queue \"q\" was made anew at last, and works again. Since "
                                             "the last notice, it was tried again once in vain."}));
}

// An absence counted within the minute is told with the sum when the object is still missing then;
// its end is then told at once.
TEST_F(ReplacementNoticesTest, AnAbsenceStillThereAtTheSumIsToldAndSoIsItsEnd) {
  Run([&] {
    notices_.MadeAnew("was replaced by another program", "", start_);
    notices_.Missing("The message queue \"q\" was replaced by another program, and it could not be made anew",
                     start_ + 1s);
    notices_.TellCounted("could not be made anew: File exists", start_ + 59s);
    notices_.TellCounted("could not be made anew: File exists", start_ + 61s);
    notices_.MadeAtLast(start_ + 62s);
  });
  EXPECT_EQ(CountLines(printed_, true), 3) << printed_;
  ASSERT_EQ(told_.size(), 3u) << printed_;
  EXPECT_EQ(told_[1],
            "The message queue \"q\" is missing: it could not be made anew: File exists; Feedwell tries again every "
            "second. Since the last notice, it could not be made anew once.");
  EXPECT_EQ(told_[2], "The message queue \"q\" was made anew at last, and works again.");
}

}  // namespace
