// Stopping a Grbl machine that moves: the hold, the reset once it is at rest, and the bound on the
// wait for that rest, against the Grbl fake on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/tests/GrblSession.h"
#include "testing/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using namespace grbl_session;
using Clock = std::chrono::steady_clock;

// Settings that make a hold's bound short: the fake's 500 mm/min at 100 mm/s² stops in 0.08 s, so
// the machine is waited for 5.3 s. The settings are read as the application reads them once the
// machine is connected.
const char* const kQuickStops = "$120=100\n$121=100\n$122=100";

void UseQuickStops(Session& s) {
  s.controller->SendCommand(kQuickStops);
  s.controller->RequestSettings();
}
constexpr auto kBound = 5s;

// Connects, runs a job whose second line is refused while the first still moves, and stops it as
// the user does from the box.
::testing::AssertionResult StopAMovingJob(Session& s) {
  s.controller->RunToolpath(MakeJobFile("G1 X5 F100\nG999\nG1 X6\n"));
  if (!s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); })) return ::testing::AssertionFailure() << "no refusal";
  if (!s.fake.InMotion()) return ::testing::AssertionFailure() << "the machine does not move";
  s.controller->StopToolpath(s.recorder.lineRefusals[0].question);
  return ::testing::AssertionSuccess();
}

// A stop's hold whose rest never shows: Grbl 1.1 that goes on reporting "Hold:1" with its axes
// still, Grbl 0.9 whose reports carry no position ($10=0), a machine still slowing down. The wait
// ends at a bound that follows from the machine's settings: the user is asked whether to wait on
// (and is asked again after another bound) or to reset now. Nothing else goes to the machine
// meanwhile; a reset in motion loses the position, and that is told.
TEST(GrblController, AStopWhoseRestNeverShowsAsksAtItsBound) {
  struct Case {
    const char* name;
    Kind kind;
    std::string setting;
    bool stuck;
    std::chrono::milliseconds holdTime;
    int waitsOn;
    bool positionKept;
  };
  const std::vector<Case> cases = {
      {"Grbl 1.1 stuck in Hold:1", kGrbl1, "", true, 200ms, 0, true},
      {"Grbl 0.9 reporting no position", kGrbl0, "$10=0", false, 200ms, 1, true},
      {"Grbl 1.1 still slowing down", kGrbl1, "", false, 60000ms, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Session s(c.kind);
    ASSERT_TRUE(s.Connect());
    UseQuickStops(s);
    if (!c.setting.empty()) s.controller->SendCommand(c.setting);
    ASSERT_TRUE(s.Settle());
    s.fake.SetMotionTime(30s);
    s.fake.SetHoldTime(c.holdTime);
    s.fake.SetHoldStuck(c.stuck);
    ASSERT_TRUE(StopAMovingJob(s));
    Clock::time_point waitFrom = Clock::now();
    EXPECT_TRUE(s.controller->IsStopping());
    s.controller->SendCommand("G0 X7");
    for (int asked = 1; asked <= c.waitsOn + 1; ++asked) {
      ASSERT_TRUE(s.recorder.PumpUntil([&] { return s.recorder.restQuestions.size() == static_cast<size_t>(asked); },
                                       30s));
      EXPECT_GE(Clock::now() - waitFrom, kBound) << "asked before the bound";
      const std::string& text = s.recorder.restQuestions.back().text;
      EXPECT_EQ(text.rfind("The machine on " + s.fake.PortName() + " was held ", 0), 0u) << text;
      EXPECT_NE(text.find("has not shown that it came to rest"), std::string::npos) << text;
      EXPECT_NE(text.find("Wait for it to come to rest, or reset it now? A reset while it still moves loses its "
                          "position"),
                std::string::npos)
          << text;
      EXPECT_TRUE(s.fake.ResetsAtLine().empty()) << "reset without being asked";
      EXPECT_FALSE(s.FakeHasLine("G0 X7")) << "sent while the machine was held";
      EXPECT_TRUE(s.controller->IsStopping());
      if (asked <= c.waitsOn) {
        s.controller->ContinueToolpath(s.recorder.restQuestions.back().question);
        waitFrom = Clock::now();
      }
    }
    s.controller->StopToolpath(s.recorder.restQuestions.back().question);
    ASSERT_TRUE(s.PumpUntil([&] { return s.fake.ResetsAtLine().size() == 1; }));
    EXPECT_FALSE(s.controller->IsStopping());
    ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G0 X7"); })) << "what waited goes out after the reset";
    ASSERT_TRUE(s.PumpUntil([&] { return log.Count("was reset after the hold") > 0; }));
    EXPECT_EQ(s.fake.ResetsInMotion(), c.positionKept ? 0 : 1);
    EXPECT_EQ(log.Count("keeping its position"), c.positionKept ? 1 : 0);
    EXPECT_EQ(log.Count("lost its position"), c.positionKept ? 0 : 1);
    if (!c.positionKept) {
      ASSERT_FALSE(s.recorder.alarms.empty());
      EXPECT_EQ(s.recorder.alarms.back(), "the stop lost the position; home the machine or send $X to unlock it");
    }
    EXPECT_TRUE(s.recorder.withdrawals.empty()) << "the questions were answered";
  }
}

// The rest that shows while the user is asked ends the question: its box closes, and the machine
// is reset as after any hold, keeping its position. A late answer does nothing.
TEST(GrblController, ARestThatShowsWhileTheUserIsAskedWithdrawsTheQuestion) {
  LogCapture log;
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  UseQuickStops(s);
  ASSERT_TRUE(s.Settle());
  s.fake.SetMotionTime(30s);
  s.fake.SetHoldTime(200ms);
  s.fake.SetHoldStuck(true);
  ASSERT_TRUE(StopAMovingJob(s));
  ASSERT_TRUE(s.recorder.PumpUntil([&] { return !s.recorder.restQuestions.empty(); }, 30s));
  s.fake.SetHoldStuck(false);
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.withdrawals.empty(); }));
  EXPECT_EQ(s.recorder.withdrawals[0].question, s.recorder.restQuestions[0].question);
  EXPECT_EQ(s.recorder.withdrawals[0].text, "the machine on " + s.fake.PortName() + " has come to rest");
  ASSERT_TRUE(s.PumpUntil([&] { return log.Count("keeping its position") == 1; }));
  EXPECT_EQ(s.fake.ResetsAtLine().size(), 1u);
  s.controller->StopToolpath(s.recorder.restQuestions[0].question);
  s.PumpFor(200ms);
  EXPECT_EQ(s.fake.ResetsAtLine().size(), 1u) << "the late answer reset it again";
  EXPECT_EQ(s.fake.ResetsInMotion(), 0);
}

class StoppingTheMachine : public ::testing::TestWithParam<Kind> {};

// Stopping the job and the machine at once, as quitting does: held, reset once at rest, keeping
// the position, whether a job runs or a move of its own; stopping lasts until the reset is sent.
TEST_P(StoppingTheMachine, HoldsAndResetsAtRest) {
  for (const bool job : {true, false}) {
    SCOPED_TRACE(job ? "a job" : "a move outside a job");
    LogCapture log;
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.Settle());
    s.fake.SetMotionTime(10s);
    s.fake.SetHoldTime(300ms);
    if (job) {
      s.controller->RunToolpath(MakeJobFile("G1 X5 F100\nG1 X6\n"));
    } else {
      s.controller->SendCommand("G1 X5 F100");
    }
    ASSERT_TRUE(s.PumpUntil([&] { return s.fake.InMotion() && s.State().State == MachineStateKind::Run; }));
    const std::string before = s.fake.RealtimeBytes();
    s.controller->StopJobAndMachine();
    EXPECT_TRUE(s.controller->IsStopping());
    EXPECT_FALSE(s.controller->IsRunningToolpath());
    EXPECT_EQ(s.recorder.stopped.size(), job ? 1u : 0u);
    ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsStopping(); }));
    ASSERT_TRUE(s.PumpUntil([&] { return !s.fake.ResetsAtLine().empty(); }));
    EXPECT_EQ(s.fake.ResetsAtLine().size(), 1u);
    EXPECT_EQ(s.fake.ResetsInMotion(), 0) << "reset while the hold still slowed it down";
    const std::string after = s.fake.RealtimeBytes().substr(before.size());
    EXPECT_LT(after.find('!'), after.find('\x18')) << "the hold, then the reset";
    ASSERT_TRUE(s.PumpUntil([&] { return log.Count("keeping its position") == 1; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, StoppingTheMachine, ::testing::Values(kGrbl0, kGrbl1), NameOf);

}  // namespace
