// The wait for a machine's greeting: when it asks, when it resets, and when it resets again.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "feedwell/controllers/GreetingWait.h"

namespace {

using Step = GreetingWait::Step;

// One event of a case: an update after this many seconds, with the step it must give; or an
// answer of the machine (seconds negative), at rest or busy.
struct Event {
  double seconds;
  Step step;
  bool atRest = false;
};

Event Update(double seconds, Step step) { return {seconds, step}; }
Event Answer(bool atRest) { return {-1.0, Step::Wait, atRest}; }

struct WaitCase {
  const char* name;
  std::vector<Event> events;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class GreetingWaitSteps : public ::testing::TestWithParam<WaitCase> {};

TEST_P(GreetingWaitSteps, GiveTheirSteps) {
  GreetingWait wait;
  wait.Restart();
  int index = 0;
  for (const Event& event : GetParam().events) {
    if (event.seconds < 0) {
      wait.Answered(event.atRest);
    } else {
      EXPECT_EQ(static_cast<int>(wait.Tick(event.seconds)), static_cast<int>(event.step)) << "event " << index;
    }
    ++index;
  }
}

const double kBound = GreetingWait::GreetingAfterResetSeconds;

INSTANTIATE_TEST_SUITE_P(
    Cases, GreetingWaitSteps,
    ::testing::Values(
        WaitCase{"AsksEveryTwoSecondsAndTellsAnUnansweredQuestion",
                 {Update(1.75, Step::Wait), Update(0.25, Step::Ask), Update(2.0, Step::AskAfterSilence),
                  Answer(false), Update(2.0, Step::Ask)}},
        // The reset waits a moment after the update that read the answer (however long before
        // that it came), asking nothing meanwhile; the next question waits a whole interval after
        // it, so that the greeting comes first.
        WaitCase{"AnAnswerAtRestResetsAMomentAfterTheUpdateThatReadIt",
                 {Update(2.0, Step::Ask), Answer(true), Update(2.0, Step::Wait), Update(0.125, Step::Wait),
                  Update(0.125, Step::Reset), Update(1.75, Step::Wait), Update(0.25, Step::Ask)}},
        WaitCase{"ABusyMachineIsNeverReset",
                 {Update(2.0, Step::Ask), Answer(false), Update(0.25, Step::Wait), Update(1.75, Step::Ask),
                  Answer(false), Update(kBound * 2, Step::Ask)}},
        // Answers at rest within the bound of the reset (2 and 4 s after it) wait for its greeting;
        // the first after it (6 s) resets again, and so does the first after the bound of that one.
        WaitCase{"AResetWithoutItsGreetingIsMadeAgainOnlyAfterTheBound",
                 {Update(2.0, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Reset),
                  Update(2.0, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Wait),
                  Update(1.5, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Wait),
                  Update(1.5, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::ResetAgain),
                  Update(2.0, Step::Ask), Answer(true), Update(kBound - 2.0, Step::Wait),
                  Update(0.25, Step::ResetAgain)}},
        // The latest answer tells the state: a machine that set off after its answer at rest is
        // not reset.
        WaitCase{"TheLatestAnswerCounts",
                 {Update(2.0, Step::Ask), Answer(true), Answer(false), Update(0.25, Step::Wait),
                  Update(0.25, Step::Wait), Answer(true), Update(0.25, Step::Wait), Answer(false),
                  Update(0.25, Step::Wait), Update(2.0, Step::Ask)}}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(GreetingWait, AnOpeningStartsAfresh) {
  GreetingWait wait;
  wait.Restart();
  EXPECT_EQ(wait.Tick(2.0), Step::Ask);
  wait.Answered(true);
  EXPECT_EQ(wait.Tick(0.25), Step::Wait);
  EXPECT_EQ(wait.Tick(0.25), Step::Reset);
  wait.Restart();
  EXPECT_FALSE(wait.AnsweredAtRest());
  EXPECT_EQ(wait.Tick(2.0), Step::Ask) << "not after silence";
  wait.Answered(true);
  EXPECT_TRUE(wait.AnsweredAtRest());
  EXPECT_EQ(wait.Tick(0.25), Step::Wait);
  EXPECT_EQ(wait.Tick(0.25), Step::Reset) << "the first reset of this opening";
  EXPECT_FALSE(wait.AnsweredAtRest());
}

}  // namespace
