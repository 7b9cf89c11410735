// The wait for a machine's greeting: when it asks, when it resets, when it resets again, and
// which greetings belong to a reset of ours.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "feedwell/controllers/GreetingWait.h"

namespace {

using Step = GreetingWait::Step;

// One event of a case: an update after this many seconds, with the step it must give (a reset
// step is carried out, as the controller does); an answer of the machine, at rest or busy; a reset
// of ours that no step asked for (an emergency stop, a halt's); or a greeting, with whether it must
// belong to a reset of ours. After each, whether a reset of ours is still awaited.
struct Event {
  enum Kind { Update, Answer, Reset, Greeting } kind;
  double seconds = 0;
  Step step = Step::Wait;
  bool atRest = false;
  bool ours = false;
};

Event Update(double seconds, Step step) { return {Event::Update, seconds, step}; }
Event Answer(bool atRest) { return {Event::Answer, 0, Step::Wait, atRest}; }
Event ResetOfOurs() { return {Event::Reset}; }
Event Greeting(bool ours) { return {Event::Greeting, 0, Step::Wait, false, ours}; }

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
    switch (event.kind) {
      case Event::Update: {
        const Step step = wait.Tick(event.seconds);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(event.step)) << "event " << index;
        if (step == Step::Reset || step == Step::ResetAgain) wait.ResetSent();
        break;
      }
      case Event::Answer:
        wait.Answered(event.atRest);
        break;
      case Event::Reset:
        wait.ResetSent();
        break;
      case Event::Greeting:
        EXPECT_EQ(wait.Greeted(), event.ours) << "event " << index;
        break;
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
                  Update(0.25, Step::Wait), Update(2.0, Step::Ask)}},
        // Any reset of ours (here an emergency stop) is awaited the same way.
        WaitCase{"ALaterResetWithoutItsGreetingIsMadeAgainAfterTheBound",
                 {Update(2.0, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Reset),
                  Greeting(true), Answer(true), ResetOfOurs(), Answer(true), Update(0.25, Step::Wait),
                  Update(0.25, Step::Wait), Update(kBound, Step::Ask), Answer(true), Update(0.25, Step::Wait),
                  Update(0.25, Step::ResetAgain), Greeting(true), Answer(true), Update(kBound, Step::Ask)}},
        // The board's own greeting came as the reset went out, and the reset's own follows it:
        // both belong to the reset, until the machine has answered after them.
        WaitCase{"EveryGreetingBelongsToTheResetUntilAnAnswerAfterOne",
                 {Greeting(false), ResetOfOurs(), Greeting(true), Greeting(true), Answer(true), Greeting(false),
                  Update(kBound * 2, Step::Ask)}}),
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
