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

  // Nothing touched: the probe ends 50 mm below where it started.
  const double z = s.fake.MachinePosition().z;
  s.controller->ProbeZ();
  ASSERT_TRUE(s.Settle());
  EXPECT_NEAR(s.fake.MachinePosition().z, z - 50, 1e-6);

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

}  // namespace
