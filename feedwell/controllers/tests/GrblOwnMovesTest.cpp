// The lines that Feedwell makes itself (jogs, drive-to moves, the probe, origins and positions)
// against the Grbl fake, whose parser keeps its modal state as the firmware's does: they go where
// they were asked to in millimetres, whatever a job or the console left, and leave the modes as
// they found them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/tests/GrblSession.h"
#include "testing/GrblFake.h"
#include "testing/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using namespace grbl_session;

// Leaves the machine in inches, at machine X 2.54 mm, moving at 20 inches (508 mm) a minute.
const char* const kInchJob = "G20 G90\nG1 X0.1 F20\nM30\n";

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// What the machine refused, but the marker that settles a session.
std::vector<std::string> Refusals(const ControllerRecorder& recorder) {
  std::vector<std::string> refusals;
  for (const std::string& refusal : recorder.commandRefusals) {
    if (refusal.find("\"G999\"") == std::string::npos) refusals.push_back(refusal);
  }
  return refusals;
}

bool IsLaser(const Kind& kind) { return kind.name == kEmblaser.name || kind.name == kEmblaser1_2.name; }

class OwnMoves : public ::testing::TestWithParam<Kind> {
 protected:
  OwnMoves() : s(GetParam()) {}

  ::testing::AssertionResult ConnectAndRun(const std::string& job) {
    if (auto connected = s.Connect(); !connected) return connected;
    s.controller->RunToolpath(MakeJobFile(job));
    if (!s.PumpUntil([&] { return s.recorder.finished == 1; })) return ::testing::AssertionFailure() << "job unfinished";
    return s.Settle();
  }

  Session s;
};

TEST_P(OwnMoves, AfterAnInchJobEveryMoveGoesAsFarAsAsked) {
  ASSERT_TRUE(ConnectAndRun(kInchJob));
  ASSERT_TRUE(Near(s.fake.MachinePosition().x, 2.54));

  s.controller->Jog({1, 0, 0});
  ASSERT_TRUE(s.Settle());
  EXPECT_NEAR(s.fake.MachinePosition().x, 3.54, 1e-6) << "a jog of 1 mm";
  EXPECT_NEAR(*s.fake.LastMoveRate(), 500, 1e-6) << "1500 mm a minute, within the maximum rate";

  s.controller->MoveToXY({2, 3});
  ASSERT_TRUE(s.Settle());
  EXPECT_NEAR(s.fake.MachinePosition().x, 2, 1e-6);
  EXPECT_NEAR(s.fake.MachinePosition().y, 3, 1e-6);

  s.controller->MoveTo({4, 5, 6});
  ASSERT_TRUE(s.Settle());
  EXPECT_NEAR(s.fake.MachinePosition().x, 4, 1e-6);
  EXPECT_NEAR(s.fake.MachinePosition().z, IsLaser(GetParam()) ? 0 : 6, 1e-6) << "the lasers move in X and Y";

  // The probe touches 10 mm below where it started.
  const double z = s.fake.MachinePosition().z;
  s.fake.SetProbeContact(z - 10);
  s.controller->ProbeZ();
  ASSERT_TRUE(s.Settle());
  EXPECT_NEAR(s.fake.MachinePosition().z, z - 10, 1e-6);

  s.controller->SetWorkZeroXY(1, 2);
  s.controller->SetPositionZ(7);
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.PumpUntil([&] {
    const MachineState state = s.State();
    return state.Offsets[MachineState::OffsetG54] == geVector3(1, 2, 0) && Near(state.WorkPosition.z, 7);
  })) << "the origin and the position in millimetres";
}

TEST_P(OwnMoves, LeaveTheModalStateAsTheyFoundIt) {
  const struct {
    const char* name;
    std::function<void(Grbl&)> action;
  } actions[] = {
      {"jog", [](Grbl& g) { g.Jog({1, -1, 0.5}); }},
      {"drive-to", [](Grbl& g) { g.MoveTo({1, 2, 3}); }},
      {"drive-to in X and Y", [](Grbl& g) { g.MoveToXY({1, 2}); }},
      {"probe", [](Grbl& g) { g.ProbeZ(); }},
      {"work zero", [](Grbl& g) { g.SetWorkZero(1, 2, 3); }},
      {"work zero in Z", [](Grbl& g) { g.SetWorkZeroZ(-1); }},
      {"position", [](Grbl& g) { g.SetPositionXY(1, 2); }},
  };
  ASSERT_TRUE(ConnectAndRun(kInchJob));
  // The probe touches near where it starts, so that the moves after it stay short.
  s.fake.SetProbeContact(-1);
  // Then the console leaves incremental rapids at 300 inches a minute.
  for (const char* modes : {"", "G91 G0 F300"}) {
    SCOPED_TRACE(modes);
    if (*modes) s.controller->SendCommand(modes);
    ASSERT_TRUE(s.Settle());
    const std::string before = s.fake.ModalState();
    for (const auto& a : actions) {
      a.action(*s.controller);
      ASSERT_TRUE(s.Settle()) << a.name;
      EXPECT_EQ(s.fake.ModalState(), before) << a.name;
    }
  }
}

// The console leaves modes that the machine can be given again without a move: inverse time,
// which wants a rate with each move; G1 without a feed rate, which Grbl takes only with one; no
// motion mode at all (G80), in which Grbl 1.1 refuses the axis words of an origin or a position.
// Every line of Feedwell's own runs in them, and leaves them as they were.
TEST_P(OwnMoves, RunInEveryModeThatCanBeGivenAgainAndLeaveIt) {
  const struct {
    const char* name;
    std::function<void(Grbl&)> action;
  } actions[] = {
      {"jog", [](Grbl& g) { g.Jog({1, -1, 0.5}); }},
      {"drive-to", [](Grbl& g) { g.MoveTo({1, 2, 3}); }},
      {"probe", [](Grbl& g) { g.ProbeZ(); }},
      {"work zero", [](Grbl& g) { g.SetWorkZero(1, 2, 3); }},
      {"work zero in X and Y", [](Grbl& g) { g.SetWorkZeroXY(0, 0); }},
      {"position", [](Grbl& g) { g.SetPositionXY(1, 2); }},
      {"position in Z", [](Grbl& g) { g.SetPositionZ(0); }},
  };
  ASSERT_TRUE(s.Connect());
  s.fake.SetProbeContact(-1);
  // Inverse time with G1, without a rate once a line without F has run (as after most jobs): its
  // rates come with each move; then units a minute, which leaves G1 without a feed rate; then G80;
  // then G80 in inches and incremental distances.
  const std::vector<std::vector<const char*>> setups = {{"G93 G1 X1 F60", "M5"}, {"G94"}, {"G80"}, {"G20 G91 G80"}};
  for (const std::vector<const char*>& setup : setups) {
    SCOPED_TRACE(setup.front());
    for (const char* line : setup) s.controller->SendCommand(line);
    ASSERT_TRUE(s.Settle());
    const std::string before = s.fake.ModalState();
    for (const auto& a : actions) {
      a.action(*s.controller);
      ASSERT_TRUE(s.Settle()) << a.name;
      EXPECT_EQ(s.fake.ModalState(), before) << a.name;
      EXPECT_EQ(Refusals(s.recorder), std::vector<std::string>{}) << a.name;
      s.recorder.commandRefusals.clear();
    }
  }
}

// A motion mode that only a move sets (an arc, a probe) cannot be given again: after Feedwell's
// own lines the machine has none (G80), in which a bare axis line is refused as it was in the arc
// or the probe, never run as a rapid; the log says which mode was not put back.
TEST_P(OwnMoves, LeaveAModeThatCannotComeBackRefusingABareLine) {
  LogCapture log;
  const struct {
    const char* name;
    std::function<void(Grbl&)> action;
  } actions[] = {
      {"jog", [](Grbl& g) { g.Jog({0, 1, 0}); }},
      {"work zero in X and Y", [](Grbl& g) { g.SetWorkZeroXY(0, 0); }},
      {"position", [](Grbl& g) { g.SetPositionXY(1, 2); }},
  };
  ASSERT_TRUE(s.Connect());
  for (const char* mode : {"G2 X2 Y0 I1 J0 F100", "G38.3 Z-1 F100"}) {
    for (const auto& a : actions) {
      // Grbl 1.1's jog changes no mode: the bare line runs in the mode it left.
      if (GetParam().dialect == Dialect::Grbl11 && std::string(a.name) == "jog") continue;
      SCOPED_TRACE(std::string(mode) + ", " + a.name);
      s.controller->SendCommand(mode);
      a.action(*s.controller);
      ASSERT_TRUE(s.Settle());
      const GrblFake::Axes at = s.fake.MachinePosition();
      s.recorder.commandRefusals.clear();
      s.controller->SendCommand("X3");
      ASSERT_TRUE(s.PumpUntil([&] { return !Refusals(s.recorder).empty(); })) << "the bare line was taken";
      ASSERT_TRUE(s.Settle());
      EXPECT_NEAR(s.fake.MachinePosition().x, at.x, 1e-6) << "the bare line ran";
      ASSERT_EQ(Refusals(s.recorder).size(), 1u);
      EXPECT_NE(Refusals(s.recorder)[0].find("\"X3\""), std::string::npos) << Refusals(s.recorder)[0];
    }
  }
  EXPECT_GE(log.Count("G2 could not be put back"), 1);
  EXPECT_GE(log.Count("G38.3 could not be put back"), 1);
}

// After a jog, a bare move on the console runs as it would have before it: a rapid after G0.
TEST_P(OwnMoves, ABareMoveAfterAJogRunsInTheModeBeforeIt) {
  ASSERT_TRUE(s.Connect());
  s.controller->SetJogFeedRate(1);
  s.controller->SendCommand("G0 X1");
  s.controller->Jog({1, 0, 0});
  s.controller->SendCommand("X5");
  ASSERT_TRUE(s.Settle());
  EXPECT_NEAR(s.fake.MachinePosition().x, 5, 1e-6);
  EXPECT_NEAR(*s.fake.LastMoveRate(), 500, 1e-6) << "the maximum rate of a rapid, not the jog's 60 mm a minute";
  EXPECT_EQ(Refusals(s.recorder), std::vector<std::string>{});
}

// A jog and the lines after it follow each other as the firmware takes them: Grbl 1.1 refuses a
// jog while moves run and a G-code line while it jogs.
TEST_P(OwnMoves, LinesAroundAJogWaitForWhatRunsBeforeThem) {
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  s.fake.SetMotionTime(200ms);
  s.controller->SendCommand("G1 X5 F3000");
  s.controller->Jog({0, 0, 1});
  s.controller->SetWorkZeroZ(0);
  s.controller->Jog({0, 1, 0});
  s.controller->SendCommand("G0 X2");
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.PumpUntil([&] { return !s.fake.HasMovesLeft(); }));
  EXPECT_EQ(Refusals(s.recorder), std::vector<std::string>{});
  EXPECT_EQ(s.recorder.confirmations, std::vector<std::string>{"work z"});
  EXPECT_NEAR(s.fake.MachinePosition().x, 2, 1e-6);
  EXPECT_NEAR(s.fake.MachinePosition().y, 1, 1e-6);
}

bool NearAxes(const geVector3& a, const GrblFake::Axes& b, double tolerance) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The origins count the G92 and tool length offsets that the firmware puts on top of them, in
// whatever coordinate system is active: the machine coordinates given read 0 afterwards.
TEST_P(OwnMoves, AnOriginReadsZeroWhateverOffsetsAreInForce) {
  const struct {
    const char* name;
    const char* job;
    // From the machine position then: the origin given.
    std::function<void(Grbl&, const geVector3&)> origin;
    // The axes that read 0 at the machine position then.
    bool x, y, z;
  } cases[] = {
      {"XY origin here after G92", "G21 G90\nG1 X4 Y2 F400\nG92 X0 Y0\n",
       [](Grbl& g, const geVector3& m) { g.SetWorkZeroXY(m.x, m.y); }, true, true, false},
      {"Z origin here with a tool length offset", "G21 G90\nG1 Z-3 F400\nG43.1 Z1.5\nG92 Z7\n",
       [](Grbl& g, const geVector3& m) { g.SetWorkZeroZ(m.z); }, false, false, true},
      {"all three in G55 with G92 in inches", "G55\nG21 G90\nG1 X4 Y2 Z-1 F400\nG20\nG92 X1 Y-1 Z0.5\nG43.1 Z-0.1\n",
       [](Grbl& g, const geVector3& m) { g.SetWorkZero(m.x, m.y, m.z); }, true, true, true},
  };
  ASSERT_TRUE(s.Connect());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.controller->RunToolpath(MakeJobFile(c.job));
    ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); }));
    ASSERT_TRUE(s.Settle());
    const GrblFake::Axes machine = s.fake.MachinePosition();
    ASSERT_TRUE(s.PumpUntil([&] { return NearAxes(s.State().MachinePosition, machine, 1e-9); }));
    c.origin(*s.controller, s.State().MachinePosition);
    ASSERT_TRUE(s.Settle());
    const GrblFake::Axes work = s.fake.WorkPosition();
    if (c.x) {
      EXPECT_NEAR(work.x, 0, 1e-9);
    }
    if (c.y) {
      EXPECT_NEAR(work.y, 0, 1e-9);
    }
    if (c.z && !IsLaser(GetParam())) {
      EXPECT_NEAR(work.z, 0, 1e-9);
    }
    ASSERT_TRUE(s.PumpUntil([&] { return NearAxes(s.State().WorkPosition, work, 1e-9); })) << "shown as it is";
    EXPECT_EQ(Refusals(s.recorder), std::vector<std::string>{});
  }
}

// With "$13=1" the board reports its positions, offsets, the probe's result and its feed rate in
// inches: each is read so, whether the board was set so before Feedwell connected or a job or the
// console wrote it, and what Feedwell makes of them goes out in millimetres.
TEST_P(OwnMoves, ABoardThatReportsInchesIsReadInInches) {
  // The last digit of the board's reports in inches: positions read from them, and an origin made
  // from those, are that close.
  constexpr double kInchDigit = 0.00254;
  const struct {
    const char* name;
    std::function<void(Session&)> setInches;
  } cases[] = {
      {"written by a job",
       [](Session& s) {
         s.controller->RunToolpath(MakeJobFile("$13=1\n"));
         s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); });
       }},
      {"written on the console", [](Session& s) { s.controller->SendCommand("$13=1"); }},
      {"read with the settings",
       [](Session& s) {
         s.controller->SendCommand("$13=1");
         s.Settle();
         s.controller->Disconnect();
         s.Connect();
         s.controller->RequestSettings();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    c.setInches(s);
    ASSERT_TRUE(s.Settle());
    s.controller->RunToolpath(MakeJobFile("G21 G90\nG1 X25.4 Y12.7 Z-2.54 F1500\nG92 Z0\n"));
    ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); }));
    ASSERT_TRUE(s.Settle());
    ASSERT_TRUE(s.fake.ModalState().find("F59.1") != std::string::npos) << s.fake.ModalState();
    ASSERT_TRUE(s.PumpUntil([&] { return NearAxes(s.State().MachinePosition, s.fake.MachinePosition(), kInchDigit); }))
        << s.State().MachinePosition.x;

    // A jog puts the feed rate back as it was, 1500 mm a minute.
    const std::string modes = s.fake.ModalState();
    s.controller->Jog({1, 0, 0});
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.fake.ModalState(), modes);
    EXPECT_NEAR(s.fake.MachinePosition().x, 26.4, 1e-6);

    ASSERT_TRUE(s.PumpUntil([&] { return NearAxes(s.State().MachinePosition, s.fake.MachinePosition(), kInchDigit); }));
    const geVector3 machine = s.State().MachinePosition;
    s.controller->SetWorkZero(machine.x, machine.y, machine.z);
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(NearAxes(geVector3(0, 0, 0), s.fake.WorkPosition(), kInchDigit)) << "the G92 offset read in inches";
    ASSERT_TRUE(s.PumpUntil([&] {
      const MachineState state = s.State();
      return NearAxes(state.WorkPosition, s.fake.WorkPosition(), kInchDigit) &&
             NearAxes(state.Offsets[MachineState::OffsetG92], {0, 0, -2.54}, kInchDigit) &&
             NearAxes(state.Offsets[MachineState::OffsetG54], {26.4, 12.7, 0}, kInchDigit);
    })) << "the positions and offsets in millimetres";

    if (GetParam().dialect == Dialect::Grbl11) {
      s.fake.SetProbeContact(-12.7);
      s.controller->ProbeZ();
      ASSERT_TRUE(s.Settle());
      ASSERT_EQ(s.recorder.probes.size(), 1u);
      EXPECT_NEAR(s.recorder.probes[0].z, -12.7, kInchDigit) << "the probe's result in millimetres";
    }
    EXPECT_EQ(Refusals(s.recorder), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnMoves, ::testing::Values(kGrbl0, kGrbl1, kEmblaser, kEmblaser1_2), NameOf);

// The console left the machine in incremental rapids before the probe.
constexpr const char* kModesBeforeProbe = "G91 G0";

// Grbl 1.1's probe that touches nothing raises an alarm, in which every line is refused until the
// user unlocks the machine: the user is told what failed in a few words, and the modes come back
// once the alarm is cleared.
class FailedProbeUnlocked : public OwnMoves {};

TEST_P(FailedProbeUnlocked, TellsWhatFailedAndPutsTheModesBackOnceUnlocked) {
  ASSERT_TRUE(s.Connect());
  s.controller->SendCommand(kModesBeforeProbe);
  ASSERT_TRUE(s.Settle());
  const std::string before = s.fake.ModalState();
  s.controller->ProbeZ();
  ASSERT_TRUE(s.PumpUntil([&] { return !Refusals(s.recorder).empty(); }));
  s.PumpFor(100ms);
  const std::vector<std::string> told = Refusals(s.recorder);
  ASSERT_EQ(told.size(), 1u) << told.back();
  EXPECT_NE(told[0].find("did not touch within 50 mm"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("$X"), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find("G21"), std::string::npos) << "a line of Feedwell's quoted: " << told[0];
  EXPECT_EQ(s.State().State, MachineStateKind::Alarm);
  s.controller->SendCommand("$X");
  ASSERT_TRUE(s.PumpUntil([&] { return s.fake.ModalState() == before; }));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(Refusals(s.recorder), told);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedProbeUnlocked, ::testing::Values(kGrbl1, kEmblaser1_2), NameOf);

// Grbl 0.9's probe that touches nothing leaves a machine that takes nothing but a reset: the status
// and the user are told so, and the reset starts the machine's parser afresh.
class FailedProbeReset : public OwnMoves {};

TEST_P(FailedProbeReset, TellsThatOnlyAResetClearsTheMachine) {
  ASSERT_TRUE(s.Connect());
  s.controller->SendCommand(kModesBeforeProbe);
  ASSERT_TRUE(s.Settle());
  const std::string fresh = GrblFake(GetParam().dialect).ModalState();
  s.controller->ProbeZ();
  ASSERT_TRUE(s.PumpUntil([&] { return !Refusals(s.recorder).empty(); }));
  const std::vector<std::string> told = Refusals(s.recorder);
  EXPECT_NE(told[0].find("did not touch within 50 mm"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("ABORT!"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("afresh"), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find("G21"), std::string::npos) << "a line of Feedwell's quoted: " << told[0];
  ASSERT_FALSE(s.recorder.alarms.empty());
  EXPECT_NE(s.recorder.alarms.back().find("ABORT!"), std::string::npos) << s.recorder.alarms.back();
  s.controller->EmergencyStop();
  s.controller->SendCommand("$X");
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.fake.ModalState(), fresh);
  for (const std::string& refusal : Refusals(s.recorder)) {
    EXPECT_EQ(refusal.find("G21"), std::string::npos) << "a line of Feedwell's quoted: " << refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedProbeReset, ::testing::Values(kGrbl0, kEmblaser), NameOf);

// The machine's answer to the question of its modes comes late: the move whose lines needed it
// never goes out, and the user is told.
class LateModes : public OwnMoves {};

TEST_P(LateModes, WithdrawTheMoveThatNeededThem) {
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  s.fake.SetOutputHeld(true);
  s.controller->Jog({1, 0, 0});
  s.PumpFor(1500ms);
  s.fake.SetOutputHeld(false);
  ASSERT_TRUE(s.Settle());
  for (const std::string& line : s.fake.Lines()) EXPECT_EQ(line.find("G91 G94 G1 X1"), std::string::npos) << line;
  EXPECT_NEAR(s.fake.MachinePosition().x, 0, 1e-6);
  const std::vector<std::string> told = Refusals(s.recorder);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("did not tell its modes in time"), std::string::npos) << told[0];
}

INSTANTIATE_TEST_SUITE_P(Kinds, LateModes, ::testing::Values(kGrbl0, kEmblaser), NameOf);

}  // namespace
