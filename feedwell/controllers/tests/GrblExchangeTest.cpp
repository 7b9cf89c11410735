// The exchange of a Grbl controller with its board, phase by phase: when it asks, when it resets
// and resets again, which greetings belong to a reset of ours, and how a halt's wait for rest
// ends.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "feedwell/controllers/GrblExchange.h"

namespace {

using Step = GrblExchange::Step;
using Phase = GrblExchange::Phase;
using Report = GrblExchange::Report;
using Greets = GrblExchange::Greeting;
using Reset = GrblExchange::Reset;

const std::string kPort = "/dev/ttyTEST";

// An exchange on an open port, with what it asks and withdraws.
class Exchange {
 public:
  Exchange() : exchange(questions, {asked, withdrawn}, kPort) {
    asked.connect([this](int question, const std::string& text) { questionsAsked.push_back({question, text}); });
    withdrawn.connect([this](int question, const std::string& why) { withdrawals.push_back({question, why}); });
    questions.Restart();
    exchange.Opened();
  }
  // The board greets at once, as one that resets when its port opens, and answers after it.
  void Connect() {
    EXPECT_EQ(exchange.Greeted(), Greets::First);
    EXPECT_EQ(exchange.Now(), Phase::Ready);
  }

  struct Question {
    int number;
    std::string text;
  };
  GreetingWait questions;
  ICNCController::QuestionSignal asked, withdrawn;
  GrblExchange exchange;
  std::vector<Question> questionsAsked;
  std::vector<Question> withdrawals;
};

// One event of a case: an update after this many seconds, with the step it must give; an answer
// of the machine, at rest or busy; a reset of ours that no step asked for (an emergency stop); or
// a greeting, with whether it must belong to a reset of ours.
struct Event {
  enum Kind { Update, Answer, ResetOfOurs, Greeting } kind;
  double seconds = 0;
  Step step = Step::Wait;
  bool atRest = false;
  bool ours = false;
};

Event Update(double seconds, Step step) { return {Event::Update, seconds, step}; }
Event Answer(bool atRest) { return {Event::Answer, 0, Step::Wait, atRest}; }
Event ResetOfOurs() { return {Event::ResetOfOurs}; }
Event Greeting(bool ours) { return {Event::Greeting, 0, Step::Wait, false, ours}; }

struct GreetingCase {
  const char* name;
  std::vector<Event> events;
};

void PrintTo(const GreetingCase& c, std::ostream* out) { *out << c.name; }

class GreetingSteps : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(GreetingSteps, GiveTheirSteps) {
  Exchange e;
  int index = 0;
  for (const Event& event : GetParam().events) {
    switch (event.kind) {
      case Event::Update:
        EXPECT_EQ(static_cast<int>(e.exchange.Tick(event.seconds)), static_cast<int>(event.step)) << "event " << index;
        break;
      case Event::Answer:
        e.exchange.Reported(event.atRest, false, false);
        break;
      case Event::ResetOfOurs:
        e.exchange.ResetSent(e.exchange.Now() == Phase::Unconfirmed ? Reset::Start : Reset::Stop);
        break;
      case Event::Greeting:
        EXPECT_EQ(e.exchange.Greeted() == Greets::OfOurReset, event.ours) << "event " << index;
        break;
    }
    ++index;
  }
}

const double kBound = GrblExchange::GreetingAfterResetSeconds;

INSTANTIATE_TEST_SUITE_P(
    Cases, GreetingSteps,
    ::testing::Values(
        GreetingCase{"AsksEveryTwoSecondsAndTellsAnUnansweredQuestion",
                     {Update(1.75, Step::Wait), Update(0.25, Step::Ask), Update(2.0, Step::AskAfterSilence),
                      Answer(false), Update(2.0, Step::Ask)}},
        // The reset waits a moment after the update that read the answer (however long before
        // that it came), asking nothing meanwhile; the next question waits a whole interval after
        // it, so that the greeting comes first.
        GreetingCase{"AnAnswerAtRestResetsAMomentAfterTheUpdateThatReadIt",
                     {Update(2.0, Step::Ask), Answer(true), Update(2.0, Step::Wait), Update(0.125, Step::Wait),
                      Update(0.125, Step::Reset), Update(1.75, Step::Wait), Update(0.25, Step::Ask)}},
        GreetingCase{"ABusyMachineIsNeverReset",
                     {Update(2.0, Step::Ask), Answer(false), Update(0.25, Step::Wait), Update(1.75, Step::Ask),
                      Answer(false), Update(kBound * 2, Step::Ask)}},
        // Answers at rest within the bound of the reset (2 and 4 s after it) wait for its greeting;
        // the first after it (6 s) resets again, and so does the first after the bound of that one.
        GreetingCase{"AResetWithoutItsGreetingIsMadeAgainOnlyAfterTheBound",
                     {Update(2.0, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Reset),
                      Update(2.0, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Wait),
                      Update(1.5, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Wait),
                      Update(1.5, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::ResetAgain),
                      Update(2.0, Step::Ask), Answer(true), Update(kBound - 2.0, Step::Wait),
                      Update(0.25, Step::ResetAgain)}},
        // The latest answer tells the state: a machine that set off after its answer at rest is
        // not reset.
        GreetingCase{"TheLatestAnswerCounts",
                     {Update(2.0, Step::Ask), Answer(true), Answer(false), Update(0.25, Step::Wait),
                      Update(0.25, Step::Wait), Answer(true), Update(0.25, Step::Wait), Answer(false),
                      Update(0.25, Step::Wait), Update(2.0, Step::Ask)}},
        // Any reset of ours (here an emergency stop) is awaited the same way; once the board is
        // connected, the status poll asks, not the exchange.
        GreetingCase{"ALaterResetWithoutItsGreetingIsMadeAgainAfterTheBound",
                     {Update(2.0, Step::Ask), Answer(true), Update(0.25, Step::Wait), Update(0.25, Step::Reset),
                      Greeting(true), Answer(true), ResetOfOurs(), Answer(true), Update(0.25, Step::Wait),
                      Update(0.25, Step::Wait), Update(kBound, Step::Wait), Answer(true), Update(0.25, Step::Wait),
                      Update(0.25, Step::ResetAgain), Greeting(true), Answer(true), Update(kBound, Step::Wait)}},
        // The board's own greeting came as the reset went out, and the reset's own follows it:
        // both belong to the reset, until the machine has answered after them.
        GreetingCase{"EveryGreetingBelongsToTheResetUntilAnAnswerAfterOne",
                     {Greeting(false), ResetOfOurs(), Greeting(true), Greeting(true), Answer(true), Greeting(false),
                      Update(kBound * 2, Step::Wait)}}),
    [](const ::testing::TestParamInfo<GreetingCase>& info) { return std::string(info.param.name); });

TEST(GrblExchange, AnOpeningStartsAfresh) {
  Exchange e;
  EXPECT_EQ(e.exchange.Tick(2.0), Step::Ask);
  e.exchange.Reported(true, false, false);
  EXPECT_TRUE(e.exchange.WithholdsLines()) << "its reset is about to go out";
  EXPECT_EQ(e.exchange.Tick(0.25), Step::Wait);
  EXPECT_EQ(e.exchange.Tick(0.25), Step::Reset);
  e.questions.Restart();
  e.exchange.Opened();
  EXPECT_FALSE(e.exchange.WithholdsLines());
  EXPECT_EQ(e.exchange.Tick(2.0), Step::Ask) << "not after silence";
  e.exchange.Reported(true, false, false);
  EXPECT_EQ(e.exchange.Tick(0.25), Step::Wait);
  EXPECT_EQ(e.exchange.Tick(0.25), Step::Reset) << "the first reset of this opening";
}

// The lines wait while a reset of ours is owed its greeting and the answer after it; a report that
// follows the greeting ends the wait.
TEST(GrblExchange, LinesWaitFromAResetOfOursUntilTheAnswerAfterItsGreeting) {
  Exchange e;
  e.Connect();
  EXPECT_FALSE(e.exchange.WithholdsLines());
  e.exchange.ResetSent(Reset::Stop);
  EXPECT_TRUE(e.exchange.WithholdsLines());
  EXPECT_EQ(e.exchange.Greeted(), Greets::OfOurReset);
  EXPECT_TRUE(e.exchange.WithholdsLines());
  EXPECT_EQ(e.exchange.Reported(true, false, false), Report::ResetTaken);
  EXPECT_FALSE(e.exchange.WithholdsLines());
  EXPECT_EQ(e.exchange.Now(), Phase::Ready);
}

// A greeting after a line that asked for the restart (its record, LineRestart) is that restart;
// one without is the board's own, and ours are our resets'. Neither changes the phase.
TEST(GrblExchange, AGreetingThatALineAskedForIsNoRestartOfTheBoardsOwn) {
  Exchange e;
  e.Connect();
  EXPECT_EQ(e.exchange.Greeted(true), Greets::AskedRestart);
  EXPECT_EQ(e.exchange.Now(), Phase::Ready);
  EXPECT_EQ(e.exchange.Greeted(false), Greets::OwnRestart);
  EXPECT_EQ(e.exchange.Now(), Phase::Ready);
  e.exchange.ResetSent(Reset::Stop);
  EXPECT_EQ(e.exchange.Greeted(true), Greets::OfOurReset);
}

// A halt holds only a connected board that owes nothing; it waits for the sign of rest within its
// bound, and the reset that ends it tells whether the position was kept.
TEST(GrblExchange, AHaltEndsWithItsResetAndTellsThePosition) {
  struct Case {
    const char* name;
    bool alarmDuringHold;
    bool alarmAfterReset;
    Report told;
  };
  for (const Case& c : {Case{"at rest", false, false, Report::PositionKept},
                        Case{"an alarm during the hold", true, false, Report::PositionLost},
                        Case{"in Alarm after the reset", false, true, Report::PositionLost}}) {
    SCOPED_TRACE(c.name);
    Exchange e;
    EXPECT_FALSE(e.exchange.HoldSent(10)) << "nothing to halt before the greeting";
    e.Connect();
    ASSERT_TRUE(e.exchange.HoldSent(10));
    EXPECT_TRUE(e.exchange.Halting());
    EXPECT_TRUE(e.exchange.WithholdsLines());
    EXPECT_FALSE(e.exchange.HoldSent(10)) << "one halt at a time";
    EXPECT_EQ(e.exchange.Tick(5), Step::AskForRest);
    EXPECT_EQ(e.exchange.Reported(false, false, false), Report::Nothing);
    if (c.alarmDuringHold) e.exchange.AlarmRaised();
    EXPECT_EQ(e.exchange.Reported(true, true, false), Report::RestShown);
    e.exchange.ResetSent(Reset::Halt);
    EXPECT_FALSE(e.exchange.Halting());
    EXPECT_EQ(e.exchange.Greeted(), Greets::OfOurReset);
    EXPECT_EQ(e.exchange.Reported(true, false, c.alarmAfterReset), c.told);
    EXPECT_TRUE(e.questionsAsked.empty());
  }
}

// At the bound without a sign of rest the user is asked, once for each bound: waiting on starts
// the bound again, resetting now ends the halt with its reset. An answer to another question, or a
// second answer, does nothing.
TEST(GrblExchange, ARestThatDoesNotShowWithinTheBoundIsAskedAbout) {
  Exchange e;
  e.Connect();
  ASSERT_TRUE(e.exchange.HoldSent(8));
  EXPECT_EQ(e.exchange.Tick(7.5), Step::AskForRest);
  EXPECT_TRUE(e.questionsAsked.empty());
  EXPECT_EQ(e.exchange.Tick(0.5), Step::AskForRest);
  ASSERT_EQ(e.questionsAsked.size(), 1u);
  EXPECT_EQ(e.exchange.Now(), Phase::RestUnshown);
  EXPECT_EQ(e.questionsAsked[0].text,
            "The machine on " + kPort +
                " was held 8 seconds ago to stop it, and has not shown that it came to rest: it may still be slowing "
                "down, or its reports may not tell. Wait for it to come to rest, or reset it now? A reset while it "
                "still moves loses its position; the machine must then be homed or unlocked.");
  EXPECT_TRUE(e.exchange.WithholdsLines()) << "nothing else goes out meanwhile";
  const int first = e.questionsAsked[0].number;
  EXPECT_FALSE(e.exchange.WaitOn(first + 1));
  EXPECT_FALSE(e.exchange.ResetNow(0));
  EXPECT_TRUE(e.exchange.WaitOn(first));
  EXPECT_FALSE(e.exchange.WaitOn(first)) << "answered already";
  EXPECT_EQ(e.exchange.Now(), Phase::Holding);
  EXPECT_EQ(e.exchange.Tick(7.5), Step::AskForRest);
  EXPECT_EQ(e.questionsAsked.size(), 1u) << "a whole bound again";
  e.exchange.Tick(0.5);
  ASSERT_EQ(e.questionsAsked.size(), 2u);
  EXPECT_EQ(e.questionsAsked[1].text.rfind("The machine on " + kPort + " was held 16 seconds ago", 0), 0u)
      << e.questionsAsked[1].text;
  const int second = e.questionsAsked[1].number;
  EXPECT_NE(first, second);
  EXPECT_FALSE(e.exchange.ResetNow(first));
  EXPECT_TRUE(e.exchange.ResetNow(second));
  e.exchange.ResetSent(Reset::Halt);
  EXPECT_EQ(e.exchange.Now(), Phase::ResetSent);
  EXPECT_TRUE(e.withdrawals.empty()) << "every question was answered";
}

// Every other end of the question withdraws it, with why.
TEST(GrblExchange, AQuestionAboutTheRestEndsWithEveryWayOutOfTheWait) {
  struct Case {
    const char* name;
    void (*end)(GrblExchange&);
    const char* why;
    Phase after;
  };
  const Case cases[] = {
      {"the rest shows", [](GrblExchange& x) { EXPECT_EQ(x.Reported(true, true, false), Report::RestShown); },
       "the machine on /dev/ttyTEST has come to rest", Phase::RestUnshown},
      {"the board starts afresh", [](GrblExchange& x) { EXPECT_EQ(x.Greeted(), Greets::OwnRestart); },
       "the machine on /dev/ttyTEST started afresh", Phase::Ready},
      {"an emergency stop", [](GrblExchange& x) { x.ResetSent(Reset::Stop); },
       "the machine on /dev/ttyTEST was stopped by an emergency stop", Phase::ResetSent},
      {"the port closes", [](GrblExchange& x) { x.Closed(); },
       "the connection with the machine on /dev/ttyTEST ended", Phase::Closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange e;
    e.Connect();
    ASSERT_TRUE(e.exchange.HoldSent(1));
    e.exchange.Tick(1);
    ASSERT_EQ(e.questionsAsked.size(), 1u);
    c.end(e.exchange);
    ASSERT_EQ(e.withdrawals.size(), 1u);
    EXPECT_EQ(e.withdrawals[0].number, e.questionsAsked[0].number);
    EXPECT_EQ(e.withdrawals[0].text, c.why);
    EXPECT_EQ(e.exchange.Now(), c.after);
    EXPECT_FALSE(e.exchange.WaitOn(e.questionsAsked[0].number)) << "no longer asked";
  }
}

// The queries of ours: their reports are not echoed, and an unanswered one holds back the next
// only within a poll interval; a reset or a greeting leaves none owed.
TEST(GrblExchange, QueriesOfOursAreCountedUntilTheirReports) {
  Exchange e;
  e.Connect();
  EXPECT_FALSE(e.exchange.ReportCame()) << "a report nobody of ours asked for is echoed";
  e.exchange.QuerySent();
  e.exchange.QuerySent();
  EXPECT_TRUE(e.exchange.QueryOutstanding());
  e.exchange.PollDue();
  EXPECT_FALSE(e.exchange.QueryOutstanding());
  EXPECT_TRUE(e.exchange.ReportCame());
  EXPECT_TRUE(e.exchange.ReportCame());
  EXPECT_FALSE(e.exchange.ReportCame());
  e.exchange.QuerySent();
  e.exchange.ResetSent(Reset::Stop);
  EXPECT_FALSE(e.exchange.QueryOutstanding());
  EXPECT_FALSE(e.exchange.ReportCame()) << "lost with the reset";
}

}  // namespace
