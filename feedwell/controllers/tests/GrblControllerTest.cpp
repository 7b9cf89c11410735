// Grbl-family controllers against the Grbl protocol fake on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Emblaser1_2.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl0Streamer.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/SerialPort.h"
#include "feedwell/controllers/TinyG.h"
#include "feedwell/controllers/tests/ControllerRecorder.h"
#include "feedwell/controllers/tests/GrblSession.h"
#include "testing/LogCapture.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/GrblFake.h"
#include "testing/PseudoTerminal.h"
#include "testing/SerialRelay.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"
#include "testing/TinyGFake.h"

namespace {

using namespace std::chrono_literals;
using namespace grbl_session;

class GrblStreaming : public ::testing::TestWithParam<Kind> {};

TEST_P(GrblStreaming, JobArrivesWholeInOrderWithoutOverflow) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  std::vector<std::string> expected;
  const int count = 3000;
  s.controller->RunToolpath(MakeJobFile(MakeJob(count, expected)));
  EXPECT_EQ(s.recorder.started, 1);
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(count); }))
      << s.recorder.progress.size() << " lines answered";

  EXPECT_FALSE(s.fake.Overflowed());
  EXPECT_EQ(s.fake.Lines(), AsTaken(expected));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(s.recorder.progress[i].remaining, count - i);
    EXPECT_EQ(s.recorder.progress[i].total, count);
  }
  EXPECT_EQ(s.recorder.finished, 1) << "finished once its last line was accepted and the machine was at rest";
  EXPECT_TRUE(s.recorder.stopped.empty());
}

TEST_P(GrblStreaming, EmergencyStopEndsTheJobAndTheMachineComesBack) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.fake.SetLineTime(300us);
  std::vector<std::string> expected;
  s.controller->RunToolpath(MakeJobFile(MakeJob(3000, expected)));
  // The stop names the last line answered: the controller has taken some answers, not only the
  // machine some lines.
  ASSERT_TRUE(s.PumpUntil([&] { return s.fake.Lines().size() >= 100 && !s.recorder.progress.empty(); }));
  const size_t answered = s.recorder.progress.size();
  s.controller->EmergencyStop();
  EXPECT_EQ(s.recorder.finished, 0) << "stopped, never finished";
  ASSERT_EQ(s.recorder.stopped.size(), 1u);
  EXPECT_EQ(s.recorder.stopped[0].rfind("The job was stopped by an emergency stop at line ", 0), 0u) << s.recorder.stopped[0];
  EXPECT_FALSE(s.controller->IsRunningToolpath());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; })) << "greeted again";
  s.fake.SetLineTime(0us);
  s.controller->SendCommand("G0 X1");
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G0 X1"); })) << "streaming again";
  EXPECT_EQ(s.fake.Opens(), 1) << "on the same connection: a reopened port resets many boards again";
  EXPECT_EQ(s.recorder.connectionChanges.size(), 1u) << "connected throughout";

  const std::vector<size_t> resets = s.fake.ResetsAtLine();
  ASSERT_EQ(resets.size(), 1u);
  const auto lines = s.fake.Lines();
  EXPECT_TRUE(std::none_of(lines.begin() + static_cast<long>(resets[0]), lines.end(), IsJobLine))
      << "nothing of the job after the reset";
  EXPECT_EQ(s.recorder.progress.size(), answered) << "late answers advance nothing";
  EXPECT_EQ(std::count(s.recorder.sent.begin(), s.recorder.sent.end(), "\x18"), 1);
  EXPECT_FALSE(s.fake.Overflowed());
}

TEST_P(GrblStreaming, UnplugPublishesConnectionLostInOneUpdate) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  s.recorder.states.clear();
  s.fake.Unplug();
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::ConnectionLost; }));
  EXPECT_FALSE(s.State().Connected);
  ASSERT_EQ(s.recorder.states.size(), 2u) << "the unchanged state first, then the loss";
  EXPECT_EQ(s.recorder.states[0].second, MachineStateKind::Idle);
  EXPECT_EQ(s.recorder.states[1].second, MachineStateKind::ConnectionLost);
  ASSERT_FALSE(s.recorder.connectionChanges.empty());
  EXPECT_FALSE(s.recorder.connectionChanges.back().second);
  EXPECT_EQ(s.recorder.connectionChanges.back().first, s.recorder.states[1].first) << "one update";
  s.recorder.Update();
  EXPECT_EQ(s.recorder.states.size(), 2u) << "closed: nothing more";
}

TEST_P(GrblStreaming, PauseHoldsAndPollingSeesTheHoldEnd) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  s.controller->Pause();
  ASSERT_TRUE(s.PumpUntil([&] { return s.controller->IsPaused(); }));
  s.controller->Resume();
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  EXPECT_NE(s.fake.RealtimeBytes().find("!"), std::string::npos);
  EXPECT_NE(s.fake.RealtimeBytes().find("~"), std::string::npos);
  EXPECT_EQ(std::count(s.recorder.sent.begin(), s.recorder.sent.end(), "!"), 1);
  for (const std::string& line : s.recorder.received) {
    EXPECT_NE(line.front(), '<') << "answers to the controller's own polls are not echoed";
  }
}

TEST_P(GrblStreaming, AlarmHoldsUntilUnlocked) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  s.fake.RaiseAlarm();
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Alarm; }));
  s.controller->SendCommand("$X");
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
}

TEST_P(GrblStreaming, SettingsAndOffsetsReachThePublishedRecords) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->RequestSettings();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.properties.empty(); }));
  const MachineProperties published = s.controller->GetMachineProperties();
  for (const MachineProperties::AxisBlock& axis : published.Axes) {
    EXPECT_EQ(axis.TravelMax, 200.0);
  }
  s.controller->SetWorkZero(1, 2, 3);
  ASSERT_TRUE(s.PumpUntil([&] {
    return s.State().Offsets[MachineState::OffsetG54] == geVector3(1, 2, 3) &&
           s.State().WorkPosition == geVector3(-1, -2, -3);
  }));
  EXPECT_GT(s.recorder.offsetChanges, 0);
  EXPECT_EQ(s.controller->GetWorkOffset(), geVector3(1, 2, 3));
}

// Every line that the board takes as a settings write, in any of the firmware's forms, is read back:
// a typed setting at once, the restored defaults ("$RST=$", "$RST=*") once the board has started
// afresh, and a job's own settings lines once the job has ended (the board refuses "$$" while it
// runs a job, and the job's lines must not wait behind it).
TEST_P(GrblStreaming, TheSettingsAreReadAgainAfterEveryWrite) {
  struct Case {
    const char* name;
    bool homingBefore;
    std::string typed;
    std::string job;
    bool homingAfter;
    double travelXAfter;
    bool reread = true;
  };
  const std::vector<Case> cases = {
      {"a typed setting", false, "$22=1", "", true, 200},
      {"typed defaults", true, "$RST=$", "", false, 200},
      {"typed defaults and offsets", true, "$RST = *", "", false, 200},
      {"settings in a job", false, "", "$22=1\nN2 G1 X1 F100\n$130=300\nN4 G1 X2\n", true, 300},
      {"defaults at a job's end", true, "", "N1 G1 X1 F100\n$RST=$\n", false, 200},
      {"a setting nothing follows", false, "$100=300", "", false, 200},
      {"a setting with a decimal point", false, "$130.0=773", "", false, 773},
      {"a setting with a sign and spaces", false, "$ +130 = 640", "", false, 640},
      {"homing with a decimal point", false, "$22.9=1", "", true, 200},
      {"settings in a job in other forms", false, "", "$0022=1\nN2 G1 X1 F100\n$130.00=300\nN4 G1 X2\n", true, 300},
      {"the offsets restored, no setting", true, "$RST=#", "", true, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    s.fake.SetHomingEnabled(c.homingBefore);
    ASSERT_TRUE(s.Connect());
    s.controller->RequestSettings();
    ASSERT_TRUE(s.PumpUntil([&] {
      return !s.recorder.properties.empty() && s.controller->GetMachineProperties().HomingEnabled == c.homingBefore;
    }));
    ASSERT_TRUE(s.Settle());
    const size_t before = s.fake.LineCount();
    if (!c.typed.empty()) s.controller->SendCommand(c.typed);
    if (!c.job.empty()) {
      s.controller->RunToolpath(MakeJobFile(c.job));
      ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); }));
    }
    EXPECT_TRUE(s.PumpUntil([&] {
      const MachineProperties p = s.controller->GetMachineProperties();
      return p.HomingEnabled == c.homingAfter && p.Axes[0].TravelMax == c.travelXAfter;
    })) << "the controls follow the board";
    // The second marker goes out behind a read queued as the first one was answered.
    ASSERT_TRUE(s.Settle());
    ASSERT_TRUE(s.Settle());
    const auto lines = s.fake.Lines();
    const auto reread = std::find(lines.begin() + static_cast<long>(before), lines.end(), "$$");
    ASSERT_EQ(reread != lines.end(), c.reread);
    if (c.reread && !c.job.empty()) {
      EXPECT_EQ(std::count_if(reread, lines.end(), IsJobLine), 0) << "read during the job";
    }
  }
}

// A board that starts again by itself while connected (its reset button, a power dip): the job
// ends stopped at once, what was counted in flight is forgotten, and the next job goes out.
TEST_P(GrblStreaming, ABoardThatResetsItselfEndsTheJobAndTakesTheNextOne) {
  Session s(GetParam());
  ASSERT_TRUE(s.StartSlowJob(100));
  s.fake.Reboot();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.stopped.empty(); }));
  const std::string start = "The machine on " + s.fake.PortName() + " was reset; the job stopped at line ";
  ASSERT_EQ(s.recorder.stopped[0].rfind(start, 0), 0u) << s.recorder.stopped[0];
  // Its reports tell nothing of its planner: any line it had answered may not have finished.
  const int first = std::stoi(s.recorder.stopped[0].substr(start.size()));
  const std::string unfinished = " (the machine may not have finished lines " + std::to_string(first) + " to ";
  const size_t at = s.recorder.stopped[0].find(unfinished);
  ASSERT_NE(at, std::string::npos) << s.recorder.stopped[0];
  EXPECT_LE(first, 3) << "the job's first line";
  const int line = std::stoi(s.recorder.stopped[0].substr(at + unfinished.size()));
  EXPECT_GE(line, 100) << "the last it had taken";
  EXPECT_LE(static_cast<size_t>(line), s.fake.Lines().size() + 20);
  EXPECT_FALSE(s.controller->IsRunningToolpath());
  EXPECT_EQ(s.recorder.finished, 0);
  EXPECT_EQ(s.fake.Opens(), 1) << "no reconnect needed";

  s.fake.SetLineTime(0us);
  s.recorder.progress.clear();
  s.controller->Jog({1, 0, 0});
  s.controller->RunToolpath(MakeJobFile("G0 X5\nG0 X6\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; })) << "the next job runs";
  EXPECT_TRUE(s.FakeHasLine("G0 X6"));
  EXPECT_TRUE(s.FakeHasLine(GetParam().dialect == Dialect::Grbl11 ? "$J=G21 G91 X1.000 Y0.000 Z0.000 F1500"
                                                                   : "G21 G91 G94 G1 X1.000 Y0.000 Z0.000 F1500"));
  EXPECT_EQ(s.recorder.progress.size(), 2u);
}

// An alarm is explained, and ends a running job stopped, with the reason.
TEST_P(GrblStreaming, AnAlarmIsExplainedAndEndsTheJob) {
  Session s(GetParam());
  ASSERT_TRUE(s.StartSlowJob(50));
  s.fake.RaiseAlarm();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.stopped.empty(); }));
  ASSERT_FALSE(s.recorder.alarms.empty());
  EXPECT_EQ(s.recorder.alarms[0], "Hard limit") << "then what the machine waits for";
  const std::string reason = GetParam().dialect == Dialect::Grbl11
                                 ? "Hard limit has been triggered. Machine position is likely lost due to sudden halt. "
                                   "Re-homing is highly recommended. (ALARM:1)"
                                 : "Hard limit";
  const std::string& stopped = s.recorder.stopped[0];
  EXPECT_EQ(stopped.rfind("The machine raised an alarm; the job stopped at line ", 0), 0u) << stopped;
  EXPECT_EQ(stopped.substr(stopped.size() - reason.size()), reason) << stopped;
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Alarm; }));
  EXPECT_FALSE(s.controller->IsRunningToolpath());
  EXPECT_EQ(s.recorder.finished, 0);
}

// After a limit the machine waits for a reset, and after the reset for homing or "$X": each is told,
// with the limit that caused it.
// ABORT! resets it once, whether or not the board resets when its port opens, and it stays
// connected, showing its Alarm.
TEST_P(GrblStreaming, ALimitAlarmAsksForAResetAndTheResetForHomingOrUnlock) {
  for (const bool greetsOnOpen : {true, false}) {
    SCOPED_TRACE(greetsOnOpen ? "greets on open" : "greets after a reset only");
    Session s(GetParam());
    s.fake.SetGreetsOnOpen(greetsOnOpen);
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
    const size_t resetsBefore = s.fake.ResetsAtLine().size();
    s.fake.RaiseAlarm();
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.alarms.size() == 2; }));
    EXPECT_EQ(s.recorder.alarms[0], "Hard limit");
    EXPECT_EQ(s.recorder.alarms[1], "Hard limit; press ABORT! to reset the machine");
    ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Alarm; }));

    s.controller->EmergencyStop();
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.alarms.size() == 3; }));
    EXPECT_EQ(s.recorder.alarms[2], "Hard limit; home the machine or send $X to unlock it") << "the cause stays told";
    ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Alarm; }));
    s.PumpFor(300ms);
    EXPECT_EQ(s.fake.ResetsAtLine().size() - resetsBefore, 1u) << "reset once";
    EXPECT_EQ(s.fake.Opens(), 1) << "the port stays open";
    EXPECT_TRUE(s.State().Connected);
    EXPECT_EQ(s.State().State, MachineStateKind::Alarm);
    EXPECT_TRUE(s.recorder.notices.empty()) << "never \"No answer\"";
    s.controller->SendCommand("$X");
    ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  }
}

// A homing cycle is confirmed once the machine has accepted it; a cycle that the machine refuses
// (homing off, or while it moves) or that fails with an alarm confirms nothing and is told why.
TEST_P(GrblStreaming, OnlyAnAcceptedHomingIsConfirmed) {
  const bool grbl11 = GetParam().dialect == Dialect::Grbl11;
  const std::string notHomed = " The machine was not homed, and its work origin was left as it was.";
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->Home();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.commandRefusals.empty(); }));
  EXPECT_EQ(s.recorder.commandRefusals[0],
            "The machine refused \"$H\": " +
                std::string(grbl11 ? "Homing cycle is not enabled via settings. (error:5)"
                                   : "error: Setting disabled") +
                notHomed);

  s.fake.SetHomingEnabled(true);
  s.fake.SetMoving(true);
  s.controller->Home();
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.commandRefusals.size() == 2; }));
  EXPECT_EQ(s.recorder.commandRefusals[1],
            "The machine refused \"$H\": " +
                std::string(grbl11 ? "Grbl '$' command cannot be used unless Grbl is IDLE. Ensures smooth "
                                     "operation during a job. (error:8)"
                                   : "error: Not idle") +
                notHomed);
  s.fake.SetMoving(false);
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.recorder.confirmations.empty());
  s.recorder.commandRefusals.clear();

  s.fake.SetHomingAlarm(8);
  s.controller->Home();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.alarms.empty(); }));
  s.PumpFor(300ms);
  EXPECT_EQ(s.recorder.alarms[0], "Homing fail");
  ASSERT_EQ(s.recorder.commandRefusals.size(), 1u);
  EXPECT_EQ(s.recorder.commandRefusals[0].rfind(
                "The machine raised an alarm while homing; its work origin was left as it was: Homing fail", 0),
            0u)
      << s.recorder.commandRefusals[0];
  EXPECT_TRUE(s.recorder.confirmations.empty());
  EXPECT_TRUE(s.recorder.stopped.empty()) << "no job ran";
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Alarm; }));

  s.fake.SetHomingAlarm(0);
  s.controller->Home();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.confirmations.empty(); })) << "a homing that succeeds";
  EXPECT_EQ(s.recorder.confirmations, std::vector<std::string>{"homing"});
  EXPECT_EQ(s.recorder.commandRefusals.size(), 1u);
}

// A board that floods the line: what waits for the controller stays bounded, the drops are
// counted in the log, and a job given right after the flood runs.
TEST_P(GrblStreaming, AFloodFromTheBoardIsBoundedAndAJobAfterItRuns) {
  LogCapture log;
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.fake.SetChatter(true);
  // Updates as the application's timer does.
  const auto updates = [&](int count) {
    for (int i = 0; i < count; ++i) {
      s.recorder.Update();
      std::this_thread::sleep_for(100ms);
    }
  };
  updates(12);
  s.fake.SetChatter(false);
  const size_t flooded = s.fake.ChatterLines();
  updates(12);
  EXPECT_GT(flooded, 2 * 12 * BaseSerialCNCController::RepliesPerUpdate) << "a flood the updates cannot take";
  EXPECT_LE(s.recorder.received.size(), 24 * BaseSerialCNCController::RepliesPerUpdate) << "bounded by the updates";
  EXPECT_GE(log.Count("lines from the machine on " + s.fake.PortName() + " were dropped"), 1);
  s.controller->RunToolpath(MakeJobFile("G0 X5\nG0 X6\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
  EXPECT_TRUE(s.FakeHasLine("G0 X6"));
}

// The job's lines that its alarm kept from going out hold nothing after it: Feedwell's own line,
// which waits for every line before it to be answered, goes out (the machine refuses it in Alarm).
TEST_P(GrblStreaming, TheLinesAnAlarmKeptFromGoingOutHoldNothing) {
  Session s(GetParam());
  ASSERT_TRUE(s.StartSlowJob(50));
  s.fake.RaiseAlarm();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.stopped.empty(); }));
  EXPECT_TRUE(s.PumpUntil([&] { return !s.controller->HoldsLines(); }));
  s.controller->SetWorkZeroZ(1);
  EXPECT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G21 G10 L2 P0 Z1.000"); }));
}

INSTANTIATE_TEST_SUITE_P(Dialects, GrblStreaming, ::testing::Values(kGrbl0, kGrbl1), NameOf);

// How a job ends, on every kind of the family: each tells its own greeting.
class JobEnds : public ::testing::TestWithParam<Kind> {};

// A job line after which the board starts afresh ("$C" leaving check mode, "$RST="): it goes out
// alone, nothing follows it until the board has greeted, and the job goes on with the fresh board,
// every line of it taken once.
TEST_P(JobEnds, ALineThatRestartsTheBoardIsWaitedForAndTheJobGoesOnAfterTheGreeting) {
  struct Case {
    const char* name;
    // The job's lines before its first move.
    std::string first;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"check mode that the job entered left", "$C\n", "$C"},
      {"defaults restored", "", "$RST=$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.Settle());
    const size_t before = s.fake.LineCount();
    std::string job = c.first + "N1 G1 X1 F100\nN2 G1 X2\nN3 G1 X3\n" + c.line + "\nN5 G1 X5 F200\n";
    for (int i = 6; i <= 500; ++i) job += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\n";
    s.controller->RunToolpath(MakeJobFile(job));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty(); }));
    EXPECT_TRUE(s.recorder.stopped.empty()) << s.recorder.stopped[0];
    ASSERT_EQ(s.recorder.finished, 1);
    EXPECT_TRUE(s.recorder.lineRefusals.empty()) << s.recorder.lineRefusals[0].reason;
    ASSERT_FALSE(s.recorder.progress.empty());
    EXPECT_EQ(s.recorder.progress.back().remaining, 1);
    const auto lines = s.fake.Lines();
    auto from = lines.begin() + static_cast<long>(before);
    // Past the line that entered check mode.
    if (!c.first.empty()) from = std::find(from, lines.end(), c.line) + 1;
    const auto restart = std::find(from, lines.end(), c.line);
    ASSERT_NE(restart, lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), restart, IsJobLine), 3);
    EXPECT_EQ(std::count_if(restart + 1, lines.end(), IsJobLine), 496) << "each line after it taken once";
    EXPECT_FALSE(s.fake.Overflowed());
    EXPECT_EQ(s.fake.MachinePosition().x, 500);

    s.controller->RunToolpath(MakeJobFile("G0 X5\nG0 X6\n"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 2; })) << "the next job runs";
    EXPECT_TRUE(s.recorder.stopped.empty());
  }
}

// A dry run on a board already in check mode: the job's "$C" takes the board out of check mode, which
// the job did not put it into (a command did, and its answer is read only once the job has started),
// and the board starts afresh. That is no restart the job asked for: nothing of it after that line
// goes out, the machine never moves, and the job ends stopped, saying why. A command queued behind
// the job still goes, to a board out of check mode.
TEST_P(JobEnds, AJobThatLeavesACheckModeItDidNotEnterSendsNothingAfterThatLine) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  s.controller->SendCommand("$C");
  s.controller->RunToolpath(MakeJobFile("$C\nN2 G1 X5 F600\nN3 G1 X6\n"));
  s.controller->SendCommand("G0 Z1");
  ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); }));
  EXPECT_EQ(s.recorder.finished, 0);
  ASSERT_EQ(s.recorder.stopped.size(), 1u);
  EXPECT_NE(s.recorder.stopped[0].find("left check mode at line 1 of the toolpath, which the job had not put it into"),
            std::string::npos)
      << s.recorder.stopped[0];
  EXPECT_NE(s.recorder.stopped[0].find("nothing after line 1 was sent"), std::string::npos) << s.recorder.stopped[0];
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G0 Z1"); }));
  const std::vector<std::string> lines = s.fake.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), IsJobLine), 0);
  EXPECT_EQ(s.fake.MachinePosition().x, 0.0) << "the job's moves never ran";
  EXPECT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; })) << "out of check mode";
}

// Better still, a job whose first system line would take a board already in check mode out of it,
// with lines after it, is refused before it starts, and the refusal says why; a "$C" as the job's
// last line, or after another system line, or on a board not in check mode, is no reason.
TEST_P(JobEnds, ADryRunOnABoardAlreadyInCheckModeIsRefusedBeforeItStarts) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  const auto refusal = [&](const std::string& job) { return s.controller->CheckStart(MakeJobFile(job)); };
  EXPECT_FALSE(refusal("$C\nG1 X5 F600\n")) << "not in check mode";
  s.controller->SendCommand("$C");
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Check; }));
  const struct {
    std::string job;
    int refused;
  } cases[] = {
      {"$C\nG1 X5 F600\n", 1},
      {"(a dry run)\n\n $c ; check it\nG1 X5 F600\n", 3},
      {"G1 X1 F100\n$C\n", 0},
      {"G1 X1 F100\n$C\n\n(done)\n", 0},
      {"$$\n$C\nG1 X5 F600\n", 0},
      {"G1 X1 F100\nG1 X2\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const std::optional<JobRefusal> refused = refusal(c.job);
    ASSERT_EQ(refused.has_value(), c.refused != 0);
    if (!refused) continue;
    EXPECT_EQ(refused->Line, c.refused);
    EXPECT_EQ(refused->Describe(), "line " + std::to_string(c.refused) +
                                       " takes the machine out of check mode, which it is in and which the job did not "
                                       "put it into, and the job's lines after it would run for real. To check the "
                                       "job, leave that line out; to run it, take the machine out of check mode first "
                                       "(send $C)");
  }
}

// Grbl restarts itself when a job's "$C" leaves check mode; the job goes on after the greeting with
// the firmware's parser started afresh: no feed rate (a move without its own F is refused, as the
// firmware refuses it), absolute distances.
TEST_P(JobEnds, AJobGoesOnAfterTheRestartItAskedForWithTheParserStartedAfresh) {
  const struct {
    const char* name;
    std::string job;
    // The line refused (0: none: the job ends finished), and where X ends.
    int refused;
    double x;
  } cases[] = {
      {"check mode entered and left twice", "G1 X5 F600\n$C\nG1 X10\n$C\nG1 X2 F600\n$C\nG1 X0\n$C\n", 0, 2},
      {"no feed rate after the restart", "G1 X5 F600\n$C\nG1 X10\n$C\nG1 X2\n$C\nG1 X0\n$C\n", 5, 5},
      {"absolute distances after the restart", "G91\nG1 X5 F600\n$C\n$C\nG1 X1 F600\n", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.Settle());
    s.controller->RunToolpath(MakeJobFile(c.job));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty() ||
                                         !s.recorder.lineRefusals.empty(); }));
    EXPECT_TRUE(s.recorder.stopped.empty()) << s.recorder.stopped[0];
    if (c.refused == 0) {
      EXPECT_TRUE(s.recorder.lineRefusals.empty()) << s.recorder.lineRefusals[0].reason;
      EXPECT_EQ(s.recorder.finished, 1);
    } else {
      ASSERT_EQ(s.recorder.lineRefusals.size(), 1u);
      EXPECT_EQ(s.recorder.lineRefusals[0].line, c.refused);
      s.controller->StopToolpath(s.recorder.lineRefusals[0].question);
      ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); }));
    }
    EXPECT_EQ(s.fake.MachinePosition().x, c.x);
  }
}

// "$C" that enters check mode restarts nothing: the job goes on, checked, and ends finished with
// the machine in check mode.
TEST_P(JobEnds, AJobThatEntersCheckModeRunsOnAndFinishes) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  std::string job = "$C\n";
  for (int i = 2; i <= 40; ++i) job += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(40); }));
  EXPECT_EQ(s.recorder.finished, 1);
  EXPECT_TRUE(s.recorder.stopped.empty());
  EXPECT_EQ(s.fake.Lines().size(), 41u) << "and the closing line";
  EXPECT_EQ(s.State().State, MachineStateKind::Check);
  EXPECT_EQ(s.fake.MachinePosition().x, 0.0) << "checked, not run";
}

// The machine accepts a line once it has planned it, and may move for a long while after the last
// one: the job ends finished only once a report after that answer says the machine is at rest.
TEST_P(JobEnds, AJobFinishesOnlyOnceTheMachineIsAtRest) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  // Reports of a machine at rest come while the job's first lines are being taken; the last line
  // keeps it moving well after its answer.
  s.fake.SetLineTime(20ms);
  s.fake.SetMotionTime(400ms);
  bool movingAtFinish = true;
  s.controller->ConnectToolpathFinished([&] { movingAtFinish = s.fake.InMotion(); });
  s.controller->RunToolpath(MakeJobFile("G21\nG90\nG54\nG21\nG90\nG54\nG1 X10 F500\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.progress.size() == 7; }));
  if (s.fake.InMotion()) {
    EXPECT_TRUE(s.controller->IsRunningToolpath()) << "the machine still moves";
  }
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
  EXPECT_FALSE(movingAtFinish) << "finished while the machine moved";
  EXPECT_FALSE(s.controller->IsRunningToolpath());
  EXPECT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; })) << "the state follows";
}

// The machine's own end of a job is the job's end: leaving check mode restarts the board, and a
// check-mode job whose last line is "$C" ends finished, though the board greets; nothing is lost.
TEST_P(JobEnds, ACheckModeJobThatEndsByLeavingCheckModeIsFinished) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->SendCommand("$C");
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Check; }));
  s.controller->RunToolpath(MakeJobFile("N1 G1 X1 F100\nN2 G1 X2\nN3 G1 X3\n$C\n"));
  s.controller->SendCommand("G0 X9");
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty(); }));
  EXPECT_EQ(s.recorder.finished, 1);
  EXPECT_TRUE(s.recorder.stopped.empty()) << s.recorder.stopped[0];
  ASSERT_FALSE(s.recorder.progress.empty());
  EXPECT_EQ(s.recorder.progress.back().remaining, 1);
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G0 X9"); })) << "a command queued behind the job goes out";
  EXPECT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; })) << "out of check mode";
  EXPECT_EQ(s.fake.ResetsAtLine().size(), 0u) << "the restart was the board's own";
  s.recorder.progress.clear();
  s.controller->RunToolpath(MakeJobFile("G0 X5\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 2; })) << "the next job runs";
}

// A job whose last line restarts the board, as it asked, with nothing queued behind it: the closing
// line that never went out to the fresh board holds nothing, so that Feedwell's own line after the
// job, which waits for every line before it to be answered, goes out.
TEST_P(JobEnds, TheClosingLineLeftOutAtTheRestartAJobAskedForHoldsNothing) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->RunToolpath(MakeJobFile("N1 G1 X1 F100\n$RST=#\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty(); }));
  ASSERT_EQ(s.recorder.finished, 1);
  EXPECT_TRUE(s.PumpUntil([&] { return !s.controller->HoldsLines(); }));
  s.controller->SetWorkZeroZ(1);
  EXPECT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G21 G10 L2 P0 Z1.000"); }));
}

// A typed "$C" that leaves check mode restarts the board as asked: that greeting is no restart of
// the board's own, and a command queued behind it goes out once the board has greeted.
TEST_P(JobEnds, ACommandThatLeavesCheckModeRestartsTheBoardAsAskedAndLosesNothing) {
  LogCapture log;
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->SendCommand("$C");
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Check; }));
  s.controller->SendCommand("$C");
  s.controller->SendCommand("G0 X9");
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G0 X9"); })) << "the command queued behind it";
  EXPECT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; })) << "out of check mode";
  EXPECT_EQ(log.Count("started again by itself"), 0);
  EXPECT_TRUE(s.recorder.stopped.empty());
}

// Grbl 1.1 sleeps only at rest, and then takes nothing but a reset: a job whose last line is
// "$SLP" ends finished once the machine reports that it sleeps.
TEST(GrblController, AJobThatEndsInSleepIsFinished) {
  for (const Kind& kind : {kGrbl1, kEmblaser1_2}) {
    SCOPED_TRACE(kind.name);
    Session s(kind);
    ASSERT_TRUE(s.Connect());
    s.controller->RunToolpath(MakeJobFile("G1 X1 F100\n$SLP\n"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
    EXPECT_FALSE(s.controller->IsRunningToolpath()) << "quitting asks nothing";
    EXPECT_TRUE(s.recorder.stopped.empty());
    EXPECT_EQ(s.State().State, MachineStateKind::Sleep);
    EXPECT_TRUE(s.controller->IsAsleep());
  }
}

// Grbl answers a status query that came while it planned a line before it starts the line's
// move: the report that follows the last line's answer may say Idle, and the move runs after it.
// A job ends finished only once the machine has run everything it was given.
TEST_P(JobEnds, AJobFinishesOnlyAfterItsLastMoveHasRun) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  s.fake.SetMotionTime(150ms);
  s.fake.SetMotionStartDelay(30ms);
  bool movesLeftAtFinish = false;
  boost::signals2::scoped_connection finishing =
      s.controller->ConnectToolpathFinished([&] { movesLeftAtFinish = movesLeftAtFinish || s.fake.HasMovesLeft(); });
  for (int job = 1; job <= 5; ++job) {
    s.recorder.progress.clear();
    s.controller->RunToolpath(MakeJobFile("G1 X" + std::to_string(job) + " F100\n"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == job; })) << "job " << job;
    EXPECT_EQ(s.recorder.progress.size(), 1u) << "one line counts";
    EXPECT_EQ(s.recorder.progress[0].total, 1);
  }
  EXPECT_FALSE(movesLeftAtFinish) << "finished before its last move had run";
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobEnds, ::testing::Values(kGrbl0, kGrbl1, kEmblaser, kEmblaser1_2), NameOf);

// Where a job stopped: the line the machine was in, as the lines it had answered and the moves it
// still held tell it, and the lines that it may not have finished.
class StopMessage : public ::testing::TestWithParam<Kind> {};

// The number N of the job's line "N<n> ...", which the machine took as this line of Lines().
int JobLineTaken(const Session& s, size_t taken) {
  const std::vector<std::string> lines = s.fake.Lines();
  if (taken == 0 || taken > lines.size() || !IsJobLine(lines[taken - 1])) return 0;
  return std::stoi(lines[taken - 1].substr(1));
}

// A short job whose lines the machine has all answered while it runs the first one's move: an
// unasked reset, an unplugged board or a disconnect (Feedwell ending) names that first line, and
// the lines that may not have finished, not the job's last moves.
TEST_P(StopMessage, AStopInTheFirstMoveOfAShortJobNamesThatLine) {
  const struct {
    const char* name;
    std::function<void(Session&)> stop;
    const char* told;
  } cases[] = {
      {"reset", [](Session& s) { s.fake.Reboot(); }, "was reset; the job stopped "},
      {"unplugged", [](Session& s) { s.fake.Unplug(); }, "was lost; the job stopped "},
      {"disconnected", [](Session& s) { s.controller->Disconnect(); }, "was disconnected; the job stopped "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.Settle());
    s.fake.SetMotionTime(ForThisBuild(5s));
    s.controller->RunToolpath(MakeJobFile("N1 G1 X1 F100\nN2 G1 X2\nN3 G1 X3\n"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.progress.size() == 3; }));
    ASSERT_EQ(JobLineTaken(s, s.fake.LineInMotion()), 1) << "in the first move";
    c.stop(s);
    ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.stopped.empty(); }));
    const std::string& stopped = s.recorder.stopped[0];
    EXPECT_NE(stopped.find(c.told), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("the job stopped at line 1 (the machine may not have finished lines 1 to 3, the last it had "
                           "taken)"),
              std::string::npos)
        << stopped;
  }
}

// A long job, the machine in its planner-full stride: the lines it has answered run well ahead of
// the one it moves in. A report of the moves it holds (the status report mask asks for them) tells
// that line; an unasked reset then names it, and the lines up to the last answered as those it may
// not have finished.
TEST_P(StopMessage, AResetDuringALongJobNamesTheLineTheMachineWasIn) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->SendCommand(GetParam().dialect == Dialect::Grbl09 ? "$10=7" : "$10=3");
  ASSERT_TRUE(s.Settle());
  // A report at rest shows the planner empty, and so (Grbl 1.1) its size.
  s.controller->SendCommand("?");
  ASSERT_TRUE(s.PumpUntil([&] {
    return std::any_of(s.recorder.received.begin(), s.recorder.received.end(),
                       [](const std::string& line) { return line.find("Bf:") != std::string::npos || line.find("Buf:") != std::string::npos; });
  }));
  s.fake.SetMotionTime(300ms);
  std::string job = "N1 G1 X1 F600\n";
  for (int i = 2; i <= 62; ++i) job += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return JobLineTaken(s, s.fake.LineInMotion()) >= 7; }));
  // Held, the machine stays in that line, and its reports say so.
  s.controller->Pause();
  ASSERT_TRUE(s.PumpUntil([&] { return s.controller->IsPaused(); }));
  const int inMotion = JobLineTaken(s, s.fake.LineInMotion());
  const int answered = static_cast<int>(s.recorder.progress.size());
  ASSERT_GE(inMotion, 7);
  ASSERT_GT(answered, inMotion + 10) << "the planner holds the moves of many answered lines";
  s.fake.Reboot();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.stopped.empty(); }));
  EXPECT_EQ(s.recorder.stopped[0], "The machine on " + s.fake.PortName() + " was reset; the job stopped at line " +
                                       std::to_string(inMotion) + " (the machine may not have finished lines " +
                                       std::to_string(inMotion) + " to " + std::to_string(answered) +
                                       ", the last it had taken).");
}

INSTANTIATE_TEST_SUITE_P(Dialects, StopMessage, ::testing::Values(kGrbl0, kGrbl1), NameOf);

// The fake takes real-time bytes wherever they stand, as the firmware does: a job sent as it
// stands, comments and all, holds the machine, opens its door or switches its coolant.
TEST(GrblFakeFirmware, ActsOnRealtimeBytesInsideComments) {
  struct Case {
    const char* name;
    Dialect dialect;
    std::string bytes;
    std::function<bool(const GrblFake&)> acted;
  };
  const std::vector<Case> cases = {
      {"feed hold", Dialect::Grbl11, "G0 X1 (careful!)\n", [](const GrblFake& f) { return f.Held(); }},
      {"0.9 safety door", Dialect::Grbl09, "(door @)\n", [](const GrblFake& f) { return f.DoorOpened(); }},
      {"1.1 safety door", Dialect::Grbl11, "(\xC4\x84ngle)\n", [](const GrblFake& f) { return f.DoorOpened(); }},
      {"coolant and feed", Dialect::Grbl11, "(\xC3\xA0 faire \xE2\x80\x93 1)\n",
       [](const GrblFake& f) { return f.FloodCoolant() && f.FeedOverride() == 101; }},
      {"reset", Dialect::Grbl09, "(\x18)\n", [](const GrblFake& f) { return f.ResetsAtLine().size() == 1; }},
  };
  for (const Case& c : cases) {
    GrblFake fake(c.dialect);
    SerialPort port;
    ASSERT_TRUE(port.Open(fake.PortName(), 115200));
    port.Write(c.bytes);
    EXPECT_TRUE(fake.WaitUntil([&] { return c.acted(fake); })) << c.name;
    port.Close();
  }
  // Grbl 1.1 drops the extended bytes it does not know; Grbl 0.9 takes them into the line.
  for (const Dialect dialect : {Dialect::Grbl11, Dialect::Grbl09}) {
    GrblFake fake(dialect);
    SerialPort port;
    ASSERT_TRUE(port.Open(fake.PortName(), 115200));
    port.Write("G0 X1\x86\n");
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.LineCount() == 1; }));
    EXPECT_EQ(fake.Lines()[0], dialect == Dialect::Grbl11 ? "G0 X1" : "G0 X1\x86");
    EXPECT_TRUE(fake.RealtimeBytes().empty());
  }
}

// Comments may hold any character, even those the firmware takes as commands wherever they stand:
// the machine never sees them, and a line left empty is not sent.
class CommentsNeverReachTheMachine : public ::testing::TestWithParam<Kind> {};

TEST_P(CommentsNeverReachTheMachine, NoByteOfAJobCommentActs) {
  struct Case {
    const char* name;
    std::string job;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"feed hold", "G0 X1 (careful!)\nG0 X2\n", {"G0 X1", "G0 X2"}},
      {"cycle start and status", "(resume~ status?)\nG0 X1\n", {"G0 X1"}},
      {"soft reset", "G0 X1\n(reset \x18 here)\nG0 X2\n", {"G0 X1", "G0 X2"}},
      {"semicolon comment", "G0 X1 ; why? because!\nG0 X2;~\n", {"G0 X1", "G0 X2"}},
      {"safety door of 0.9", "G0 X1 (door @)\n", {"G0 X1"}},
      {"safety door of 1.1", "(\xC4\x84ngle)\nG0 X1\n", {"G0 X1"}},
      {"coolant and feed override", "(\xC3\xA0 faire \xE2\x80\x93 1)\nG0 X1\n", {"G0 X1"}},
      {"comment between words", "G0 X1 (!) Y2\n", {"G0 X1 Y2"}},
  };
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  for (const Case& c : cases) {
    s.recorder.progress.clear();
    const auto made = s.LinesOf([&] { s.controller->RunToolpath(MakeJobFile(c.job)); });
    EXPECT_EQ(made, AsTaken(c.lines)) << c.name;
    const std::string realtime = s.fake.RealtimeBytes();
    EXPECT_EQ(realtime.find_first_not_of('?'), std::string::npos) << c.name << ": the machine took a command";
    EXPECT_FALSE(s.fake.Held()) << c.name;
    EXPECT_FALSE(s.fake.DoorOpened()) << c.name;
    EXPECT_FALSE(s.fake.FloodCoolant()) << c.name;
    EXPECT_EQ(s.fake.FeedOverride(), 100) << c.name;
    EXPECT_TRUE(s.fake.ResetsAtLine().empty()) << c.name;
    ASSERT_TRUE(s.PumpUntil([&] {
      return !s.recorder.progress.empty() && s.recorder.progress.back().remaining == 1 && !s.controller->IsRunningToolpath();
    })) << c.name << ": the job never ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, CommentsNeverReachTheMachine, ::testing::Values(kGrbl0, kGrbl1), NameOf);

// Lines of 16 bytes with their line feed: eight of them fill a 128-byte window exactly.
std::vector<std::string> SixteenByteLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "G1 X%05d Y%04d", i, i % 1000);
    lines.push_back(line);
  }
  return lines;
}

class ReceiveBufferWindow : public ::testing::TestWithParam<Kind> {};

// The firmware pauses after an answer (a full planner) while the window refills: every byte of
// the window then waits in the receive buffer at once.
TEST_P(ReceiveBufferWindow, FirmwarePausingBetweenLinesLosesNothing) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.fake.SetLinePause(2ms);
  const std::vector<std::string> job = SixteenByteLines(300);
  std::string program;
  for (const std::string& line : job) program += line + "\n";
  s.controller->RunToolpath(MakeJobFile(program));
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(job.size()); })) << s.fake.DroppedBytes() << " bytes dropped";
  EXPECT_EQ(s.fake.DroppedBytes(), 0u);
  EXPECT_EQ(s.fake.Lines(), AsTaken(job));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReceiveBufferWindow, ::testing::Values(kGrbl0, kGrbl1, kEmblaser, kEmblaser1_2),
                         NameOf);

struct RingCase {
  const char* name;
  Dialect dialect;
  int window;
  bool loses;
};

void PrintTo(const RingCase& c, std::ostream* out) { *out << c.name; }

class FirmwareRing : public ::testing::TestWithParam<RingCase> {};

// Grbl 0.9's ring holds 127 bytes: a 128-byte window overfills it, and the firmware drops the
// byte without a word. Grbl 1.1's holds 128.
TEST_P(FirmwareRing, WindowAgainstTheRing) {
  GrblFake fake(GetParam().dialect);
  fake.SetLinePause(3ms);
  SerialPort port;
  ASSERT_TRUE(port.Open(fake.PortName(), 115200));
  Grbl0Streamer streamer(&port, RealtimeCommands::Grbl1(), &Grbl::AnswerOf, GetParam().window);
  streamer.Start();
  const std::vector<std::string> job = SixteenByteLines(200);
  for (const std::string& line : job) ASSERT_TRUE(streamer.PushLine(line + "\n", 0, 0, 0));
  streamer.Send();
  if (GetParam().loses) {
    EXPECT_TRUE(fake.WaitUntil([&] { return fake.DroppedBytes() > 0; })) << "the ring never overflowed";
  } else {
    EXPECT_TRUE(fake.WaitUntil([&] { return fake.Lines().size() >= job.size(); }, 20s));
    EXPECT_EQ(fake.DroppedBytes(), 0u);
    EXPECT_EQ(fake.Lines(), job);
  }
  streamer.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirmwareRing,
    ::testing::Values(RingCase{"Grbl09With128", Dialect::Grbl09, 128, true},
                      RingCase{"Grbl09With127", Dialect::Grbl09, 127, false},
                      RingCase{"Grbl11With128", Dialect::Grbl11, 128, false}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });



class LaserStop : public ::testing::TestWithParam<Kind> {};

TEST_P(LaserStop, EmergencyStopKeepsTheConnectionAndSwitchesTheLaserOff) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.fake.SetLineTime(300us);
  std::vector<std::string> expected;
  s.controller->RunToolpath(MakeJobFile(MakeJob(2000, expected)));
  ASSERT_TRUE(s.PumpUntil([&] { return s.fake.Lines().size() >= 50; }));
  s.controller->EmergencyStop();
  EXPECT_EQ(s.recorder.finished, 0);
  EXPECT_EQ(s.recorder.stopped.size(), 1u);
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("M05"); }));
  s.fake.SetLineTime(0us);
  s.controller->SendCommand("G0 X1");
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine("G0 X1"); }))
      << "later commands go out: nothing of the old window holds them back";
  EXPECT_EQ(s.fake.Opens(), 1) << "no reconnect";
  const auto resets = s.fake.ResetsAtLine();
  ASSERT_EQ(resets.size(), 1u);
  const auto lines = s.fake.Lines();
  EXPECT_TRUE(std::none_of(lines.begin() + static_cast<long>(resets[0]), lines.end(), IsJobLine));
  EXPECT_TRUE(s.recorder.Connected());
}

INSTANTIATE_TEST_SUITE_P(Lasers, LaserStop, ::testing::Values(kEmblaser, kEmblaser1_2), NameOf);

TEST(GrblController, CommandsDuringAJobDoNotCountAndASecondJobIsRefused) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.fake.SetLineTime(200us);
  std::vector<std::string> expected;
  const int count = 300;
  s.controller->RunToolpath(MakeJobFile(MakeJob(count, expected)));
  ASSERT_TRUE(s.PumpUntil([&] { return s.fake.Lines().size() >= 20; }));
  for (int i = 0; i < 3; ++i) s.controller->SendCommand("$G");
  s.controller->RunToolpath(MakeJobFile("G0 X999\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(count); }));
  // The commands were queued behind the job: their answers come after its end.
  ASSERT_TRUE(s.PumpUntil([&] {
    const auto lines = s.fake.Lines();
    return std::count(lines.begin(), lines.end(), "$G") == 3;
  }));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.recorder.progress.size(), static_cast<size_t>(count)) << "their answers count not";
  EXPECT_FALSE(s.FakeHasLine("G0 X999"));
  EXPECT_EQ(s.recorder.started, 1);

  s.recorder.progress.clear();
  s.controller->RunToolpath(MakeJobFile("G0 X5\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(1); })) << "accepted once the first ended";
  EXPECT_EQ(s.recorder.progress[0].total, 1);
}

// Lets a test put a line at the front of the send queue, as a subclass may.
class FrontQueueingGrbl1 : public Grbl1 {
 public:
  FrontQueueingGrbl1() : Grbl1(BaudRate(115200), PollInterval(0.05)) {}
  using BaseSerialCNCController::PushLineFirst;
};

TEST(GrblController, LinesQueuedAroundAJobKeepTheirPlace) {
  const Kind kind{"FrontQueueing", Dialect::Grbl11,
                  [] { return std::make_unique<FrontQueueingGrbl1>(); }, ""};
  Session s(kind);
  ASSERT_TRUE(s.Connect());
  auto& controller = static_cast<FrontQueueingGrbl1&>(*s.controller);
  std::vector<std::string> expected;
  const int count = 3000;
  controller.SendCommand("M5 S1 (before)");
  controller.RunToolpath(MakeJobFile(MakeJob(count, expected)));
  controller.SendCommand("M5 S3 (after)");
  controller.PushLineFirst({"M5 (first)\n", 0});
  // One update hands the streamer as much of the job as its ring takes, far from all of it.
  s.recorder.Update();
  controller.PushLineFirst({"M5 (inside)\n", 0});
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(count) && s.FakeHasLine("M5 S3"); }));

  const auto lines = s.fake.Lines();
  const auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto firstJobLine = std::find_if(lines.begin(), lines.end(), IsJobLine) - lines.begin();
  const auto lastJobLine =
      lines.rend() - std::find_if(lines.rbegin(), lines.rend(), IsJobLine) - 1;
  EXPECT_LT(at("M5 (first)"), at("M5 S1"));
  EXPECT_LT(at("M5 S1"), firstJobLine);
  EXPECT_LT(firstJobLine, at("M5 (inside)"));
  EXPECT_LT(at("M5 (inside)"), lastJobLine);
  EXPECT_LT(lastJobLine, at("M5 S3"));
  std::vector<std::string> jobLines;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(jobLines), IsJobLine);
  EXPECT_EQ(jobLines, expected);
  EXPECT_EQ(s.recorder.progress.size(), static_cast<size_t>(count)) << "only job lines count";
  EXPECT_EQ(s.recorder.progress.front().total, count);
}

TEST(GrblController, ProgramLinesAreCutAtEveryLineEndAndCleaned) {
  struct Case {
    std::string program;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"G0 X1\r\n  G1   X2  Y3  \r\n\r\n\r\n", {"G0 X1", "G1 X2 Y3"}},
      {"G0 X1\rG0 X2\r", {"G0 X1", "G0 X2"}},
      {"G0 X1\nG0 X2\rG0 X3\r\nG0\tX4", {"G0 X1", "G0 X2", "G0 X3", "G0\tX4"}},
  };
  Session s(kGrbl0);
  ASSERT_TRUE(s.Connect());
  for (const Case& c : cases) {
    s.recorder.progress.clear();
    const auto made = s.LinesOf([&] { s.controller->RunToolpath(MakeJobFile(c.program)); });
    EXPECT_EQ(made, AsTaken(c.lines));
    ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(c.lines.size()); }));
    EXPECT_EQ(s.recorder.progress[0].total, static_cast<int>(c.lines.size()));
  }
}

// What Grbl would refuse mid-job never reaches it: the program delimiters are dropped and counted,
// and a block delete does not count toward the line buffer, as Grbl does not count it.
TEST(GrblController, ProgramDelimitersAndBlockDeletesRunThroughWithoutAnError) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  const std::string full = "/G1X1." + std::string(74, '0');  // 79 characters after the "/"
  const auto made = s.LinesOf([&] { s.controller->RunToolpath(MakeJobFile("%\nG0 X1\n" + full + "\n%\n")); });
  EXPECT_EQ(made, AsTaken({"G0 X1", full}));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
  EXPECT_TRUE(s.recorder.lineRefusals.empty());
  ASSERT_FALSE(s.recorder.progress.empty());
  EXPECT_EQ(s.recorder.progress.front().total, 4) << "every line that held anything";
}

// At the first line the machine refuses, no further line of the job goes out; the job goes on
// or ends stopped as the user chooses, and only a job that went on is finished.
TEST(GrblController, ARefusedLineHoldsTheJobUntilTheUserChooses) {
  for (const bool goOn : {true, false}) {
    LogCapture log;
    Session s(kGrbl1);
    ASSERT_TRUE(s.Connect());
    std::string job = "G0 X1\n(the bad one)\nG999\n";
    const int count = 200;
    for (int i = 0; i < count; ++i) job += "G0 X" + std::to_string(i) + "\n";
    s.controller->RunToolpath(MakeJobFile(job));
    ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); }));
    s.PumpFor(300ms);
    ASSERT_EQ(s.recorder.lineRefusals.size(), 1u);
    EXPECT_EQ(s.recorder.lineRefusals[0].line, 3);
    EXPECT_EQ(s.recorder.lineRefusals[0].text, "G999");
    EXPECT_EQ(s.recorder.lineRefusals[0].reason, "Unsupported or invalid g-code command found in block. (error:20)");
    // Only what was on its way when the refusal came: at most a receive buffer of lines.
    EXPECT_LT(s.fake.LineCount(), 3u + 128u / 6u);
    ASSERT_EQ(s.recorder.progress.size(), 1u) << "the first line; the comment counts with the refused one";
    EXPECT_TRUE(s.controller->IsRunningToolpath());
    EXPECT_EQ(log.Count("[warning] The machine refused line 3 of the toolpath, \"G999\": Unsupported or invalid g-code "
                        "command found in block. (error:20)"),
              1);
    if (goOn) {
      s.controller->ContinueToolpath(s.recorder.lineRefusals[0].question);
      ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
      EXPECT_TRUE(s.FakeHasLine("G0 X199"));
      EXPECT_EQ(s.recorder.progress.size(), static_cast<size_t>(count + 3));
      EXPECT_EQ(s.recorder.progress.back().remaining, 1);
      EXPECT_TRUE(s.recorder.stopped.empty());
    } else {
      const size_t taken = s.fake.LineCount();
      s.controller->StopToolpath(s.recorder.lineRefusals[0].question);
      EXPECT_EQ(s.recorder.stopped, std::vector<std::string>{"The job was stopped after the machine refused line 3."});
      ASSERT_TRUE(s.Settle());
      EXPECT_EQ(s.fake.LineCount(), taken + 1) << "nothing more of the job, only the marker";
      // Listed are the lines written: the job's until it stopped, and none of those dropped with it.
      std::vector<std::string> listed, written;
      for (const std::string& line : s.recorder.sent) {
        if (line.rfind("G", 0) == 0) listed.push_back(line.substr(0, line.size() - 1));
      }
      for (const std::string& line : s.fake.Lines()) {
        if (line.rfind("G", 0) == 0) written.push_back(line);
      }
      EXPECT_EQ(listed, written);
      EXPECT_EQ(s.recorder.finished, 0);
      EXPECT_EQ(s.recorder.progress.size(), 1u) << "never 100 %";
      EXPECT_FALSE(s.controller->IsRunningToolpath());
      s.recorder.progress.clear();
      s.controller->RunToolpath(MakeJobFile("G0 X7\n"));
      ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; })) << "the next job runs";
      EXPECT_TRUE(s.FakeHasLine("G0 X7"));
    }
  }
}

// The lines of a stopped job that the streamer held back never go out, and are never listed: what
// is listed as sent is what the machine took, in order.
TEST(GrblController, TheListedLinesAreTheLinesTheMachineTookWhenAJobIsStopped) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  const size_t before = s.fake.LineCount();
  std::vector<std::string> listed;
  boost::signals2::scoped_connection sent = s.controller->ConnectLineSent([&](const std::string& line) {
    if (!s.controller->GetRealtimeCommands().IsCommand(line)) listed.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
  });
  std::string job = "G0 X1\nG999\n";
  for (int i = 0; i < 200; ++i) job += "G0 X" + std::to_string(i) + "\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); }));
  s.controller->StopToolpath(s.recorder.lineRefusals[0].question);
  s.controller->RunToolpath(MakeJobFile("G0 X7\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
  ASSERT_TRUE(s.Settle());
  const std::vector<std::string> taken = s.fake.Lines();
  EXPECT_EQ(listed, std::vector<std::string>(taken.begin() + static_cast<std::ptrdiff_t>(before), taken.end()));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "G0 X7"), 2) << "in the stopped job and the next";
}

// The box tells how many later lines the machine already holds; stopping the job holds the
// machine, resets it once it is at rest (keeping its position), and nothing more of the job runs.
class StoppingAfterARefusal : public ::testing::TestWithParam<Kind> {};

TEST_P(StoppingAfterARefusal, HoldsAndResetsTheMachineWithWhatItHeld) {
  const bool laser = std::string(GetParam().name).rfind("Emblaser", 0) == 0;
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  s.fake.SetLineTime(100ms);
  std::string job = "G1 X5 F100\nG999\n";
  for (int i = 1; i <= 40; ++i) job += "G0 X" + std::to_string(i) + "\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); }));
  s.PumpFor(50ms);
  const auto sentOfJob = [&] {
    return std::count_if(s.recorder.sent.begin(), s.recorder.sent.end(),
                         [](const std::string& line) { return line.rfind("G0 X", 0) == 0; });
  };
  const int held = s.recorder.lineRefusals[0].laterLines;
  EXPECT_GT(held, 5);
  EXPECT_EQ(held, sentOfJob()) << "the lines written after the refused one, and no more";
  const size_t atRefusal = s.fake.LineCount();

  const std::string before = s.fake.RealtimeBytes();
  const auto resets = s.fake.ResetsAtLine().size();
  s.controller->StopToolpath(s.recorder.lineRefusals[0].question);
  EXPECT_EQ(s.recorder.stopped, std::vector<std::string>{"The job was stopped after the machine refused line 2."});
  EXPECT_FALSE(s.controller->IsRunningToolpath());
  EXPECT_FALSE(IsAtRest(s.State().State)) << "held until the reset";
  ASSERT_TRUE(s.PumpUntil([&] { return s.fake.ResetsAtLine().size() > resets; }));
  ASSERT_TRUE(s.PumpUntil([&] { return IsAtRest(s.State().State); })) << "greeted again and idle";
  const std::string after = s.fake.RealtimeBytes().substr(before.size());
  const size_t hold = after.find('!');
  ASSERT_NE(hold, std::string::npos);
  EXPECT_EQ(after.find('\x18'), after.find_last_of('\x18')) << "one reset";
  EXPECT_GT(after.find('\x18'), hold) << "the hold, then the reset";
  const size_t takenAtHold = s.fake.RealtimeBytesAtLine()[before.size() + hold];
  EXPECT_LE(s.fake.ResetsAtLine().back(), takenAtHold + 1) << "at most the line the hold found under way";
  EXPECT_LT(s.fake.ResetsAtLine().back(), atRefusal + static_cast<size_t>(held)) << "some held lines never ran";
  EXPECT_EQ(s.State().MachinePosition.x, s.fake.MachinePosition().x) << "the position is kept";
  EXPECT_NE(s.State().MachinePosition.x, 0.0);

  // Nothing more of the job after the reset, and the next job runs.
  s.fake.SetLineTime(0us);
  s.controller->RunToolpath(MakeJobFile("G0 X77\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
  const auto lines = s.fake.Lines();
  std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(s.fake.ResetsAtLine().back()), lines.end());
  const std::vector<std::string> expected =
      laser ? AsTaken({"M05", "G0 X77"}) : AsTaken({"G0 X77"});
  EXPECT_EQ(since, expected) << "the laser switched off after the reset";
}

// Stopped while it moves, the machine takes a while to come to rest after the hold; it is reset
// only on evidence that it is at rest: Grbl 1.1's "Hold:0", or on Grbl 0.9 the same position in
// reports asked well apart. Reports read at once prove nothing: here a second query goes out with
// the halt's own, and the firmware answers both in one read with the same position. What is told
// afterwards is what the board shows: the position kept, or lost when it raised an alarm. A board
// set to report the work position only ($10) shows its stillness in that position.
TEST_P(StoppingAfterARefusal, TheResetWaitsForEvidenceThatTheHoldBroughtTheMachineToRest) {
  struct Case {
    const char* name;
    bool limitDuringTheHold;
    bool workPositionOnly;
  };
  for (const Case& c : {Case{"at rest", false, false}, Case{"a limit switch during the hold", true, false},
                        Case{"reporting the work position only", false, true}}) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    if (c.workPositionOnly) s.controller->SendCommand(GetParam().dialect == Dialect::Grbl09 ? "$10=2" : "$10=0");
    ASSERT_TRUE(s.Settle());
    s.fake.SetMotionTime(10s);
    s.fake.SetHoldTime(600ms);
    s.controller->RunToolpath(MakeJobFile("G1 X5 F100\nG999\nG1 X6\n"));
    ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); }));
    ASSERT_TRUE(s.fake.InMotion());
    const auto stopped = std::chrono::steady_clock::now();
    s.controller->StopToolpath(s.recorder.lineRefusals[0].question);
    s.controller->SendCommand("?");
    if (c.limitDuringTheHold) s.fake.RaiseAlarm();
    ASSERT_TRUE(s.PumpUntil([&] { return !s.fake.ResetsAtLine().empty(); }));
    ASSERT_TRUE(s.PumpUntil([&] {
      return log.Count("was reset after the hold") > 0 || s.fake.ResetsInMotion() > 0;
    }));
    EXPECT_EQ(s.fake.ResetsInMotion(), 0) << "reset while the hold was still slowing it down";
    const std::string port = s.fake.PortName();
    if (!c.limitDuringTheHold) {
      EXPECT_GE(std::chrono::steady_clock::now() - stopped, 600ms);
      EXPECT_TRUE(s.recorder.alarms.empty());
      ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
      // No work offset is set: the work position is the machine's.
      const geVector3 shown = c.workPositionOnly ? s.State().WorkPosition : s.State().MachinePosition;
      EXPECT_EQ(shown.x, s.fake.MachinePosition().x) << "the position is kept";
      EXPECT_EQ(log.Count("[info] The machine on " + port + " was reset after the hold, keeping its position"), 1);
      EXPECT_EQ(log.Count("lost its position"), 0);
    } else {
      EXPECT_EQ(log.Count("keeping its position"), 0);
      EXPECT_EQ(log.Count("[warning] The machine on " + port +
                          " was reset after the hold and lost its position: home the machine or send $X to unlock it"),
                1);
      ASSERT_FALSE(s.recorder.alarms.empty());
      EXPECT_EQ(s.recorder.alarms.back(), "the stop lost the position; home the machine or send $X to unlock it")
          << "what the status line shows";
      EXPECT_EQ(s.State().State, MachineStateKind::Alarm);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppingAfterARefusal, ::testing::Values(kGrbl0, kGrbl1, kEmblaser, kEmblaser1_2),
                         NameOf);

// Each answer names the question it answers: an answer to an earlier refusal, or to one of a job
// that has ended, does nothing and is logged.
TEST(GrblController, AnAnswerToAQuestionNoLongerAskedDoesNothing) {
  LogCapture log;
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  // The second bad line goes out only after the answer to the first.
  std::string job = "G0 X1\nG999\n";
  for (int i = 0; i < 40; ++i) job += "G0 X2\n";
  s.controller->RunToolpath(MakeJobFile(job + "G998\nG0 X3\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.lineRefusals.size() == 1; }));
  const int first = s.recorder.lineRefusals[0].question;
  s.controller->ContinueToolpath(first);
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.lineRefusals.size() == 2; }));
  const int second = s.recorder.lineRefusals[1].question;
  EXPECT_NE(first, second);
  for (const int stale : {first, 0, second + 1}) s.controller->StopToolpath(stale);
  s.controller->ContinueToolpath(first);
  EXPECT_TRUE(s.controller->IsRunningToolpath());
  EXPECT_TRUE(s.recorder.stopped.empty());
  EXPECT_EQ(log.Count("is ignored: that question is no longer asked"), 4);
  s.controller->ContinueToolpath(second);
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1; }));
  s.controller->StopToolpath(second);
  s.PumpFor(100ms);
  EXPECT_EQ(s.fake.RealtimeBytes().find('!'), std::string::npos) << "no halt for an ended job";
  EXPECT_EQ(log.Count("[info] The answer \"stop the job\" to question " + std::to_string(second) +
                      " is ignored: that question is no longer asked"),
            1);
}

// A machine that falls silent during a job, or whose answer to a line was garbled, is told the
// user after ten seconds, with the choice to go on waiting or to stop. Both machines wait at once.
TEST(GrblController, ASilentMachineDuringAJobIsToldAfterTenSeconds) {
  LogCapture log;
  Session garbled(kGrbl1), silent(kGrbl0);
  for (Session* s : {&garbled, &silent}) {
    ASSERT_TRUE(s->Connect());
    ASSERT_TRUE(s->Settle());
  }
  garbled.fake.GarbleAnswerOfLine(garbled.fake.LineCount() + 3);
  garbled.controller->RunToolpath(MakeJobFile("G0 X1\nG0 X2\nG0 X3\nG0 X4\nG0 X5\n"));
  silent.fake.SetLineTime(50ms);
  std::string job;
  for (int i = 1; i <= 100; ++i) job += "G0 X" + std::to_string(i) + "\n";
  silent.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(silent.PumpUntil([&] { return silent.fake.LineCount() > 10; }));
  silent.fake.SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(garbled.recorder.PumpUntil([&] {
    silent.recorder.Update();
    return !garbled.recorder.silences.empty() && !silent.recorder.silences.empty();
  }, 20s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
  EXPECT_EQ(garbled.recorder.progress.size(), 5u) << "the job seemed to run, all but its closing line";
  const std::string& told = garbled.recorder.silences[0].text;
  EXPECT_EQ(told, "The machine on " + garbled.fake.PortName() +
                      " reports that it is at rest, but has not confirmed for 10 seconds that it has finished the job's "
                      "last moves: the answer may have been lost on the line.");
  EXPECT_EQ(silent.recorder.silences[0].text.rfind("Nothing has come from the machine on " + silent.fake.PortName() +
                                                       " for 10 seconds; the job waits at line ",
                                                   0),
            0u)
      << silent.recorder.silences[0].text;
  EXPECT_EQ(log.Count("[warning] " + told), 1);
  EXPECT_EQ(log.Count("[warning] " + silent.recorder.silences[0].text), 1);

  // Going on waits again; stopping ends the job and stops the machine.
  silent.controller->ContinueToolpath(silent.recorder.silences[0].question);
  EXPECT_TRUE(silent.controller->IsRunningToolpath());
  EXPECT_EQ(log.Count("[info] The toolpath goes on waiting for the machine on " + silent.fake.PortName()), 1);
  garbled.controller->StopToolpath(garbled.recorder.silences[0].question);
  EXPECT_EQ(garbled.recorder.stopped,
            std::vector<std::string>{"The job was stopped while the machine on " + garbled.fake.PortName() +
                                     " did not answer."});
  ASSERT_TRUE(garbled.PumpUntil([&] { return garbled.fake.ResetsAtLine().size() == 1; }));
  EXPECT_EQ(garbled.recorder.silences.size(), 1u);
  EXPECT_EQ(silent.recorder.silences.size(), 1u);
}

// Outside a job, a connected machine that falls silent is told on the status line and in the log
// after ten seconds, once, with no question: there is no job to stop. Heard again, it is no longer.
// A TinyG, which is never polled, owes no answer while it is sent nothing: it is never taken for
// silent.
TEST(GrblController, ASilentMachineOutsideAJobIsToldUntilItIsHeardAgain) {
  LogCapture log;
  Session s(kGrbl1);
  TinyGFake quietBoard;
  TinyG quiet;
  ControllerRecorder quietRecorder(quiet);
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  ASSERT_TRUE(quiet.Connect(quietBoard.DevicePath()));
  ASSERT_TRUE(quietRecorder.PumpUntil([&] { return quietRecorder.Connected(); }));
  s.fake.SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.recorder.PumpUntil([&] {
    quietRecorder.Update();
    return !s.recorder.notices.empty();
  }, 20s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
  const auto end = std::chrono::steady_clock::now() + ForThisBuild(500ms);
  s.recorder.PumpUntil([&] {
    quietRecorder.Update();
    return std::chrono::steady_clock::now() > end;
  });
  const std::string told = "No answer from the machine on " + s.fake.PortName() + " for 10 seconds";
  EXPECT_EQ(s.recorder.notices, std::vector<std::string>{told});
  EXPECT_EQ(log.Count("[warning] " + told), 1);
  EXPECT_TRUE(s.recorder.silences.empty()) << "no question";
  EXPECT_TRUE(quietRecorder.notices.empty()) << "a board asked nothing owes no answer";
  EXPECT_EQ(s.State().State, MachineStateKind::Idle) << "the state it reported last stays published";

  s.fake.SetSilent(false);
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.notices.size() == 2; }));
  EXPECT_EQ(s.recorder.notices.back(), "") << "heard again";
  EXPECT_EQ(log.Count("[info] The machine on " + s.fake.PortName() + " is heard again"), 1);
  quiet.Disconnect();
}

// Grbl answers a dwell only once it is over, and reports Idle meanwhile: the dwell's own time is
// no silence, on either firmware. An answer lost after a dwell is still told, that much later.
TEST(GrblController, ADwellIsNoSilenceButAnAnswerLostAfterItIsStillTold) {
  Session dwell09(kGrbl0), dwell11(kGrbl1), lost(kGrbl1);
  const std::vector<Session*> sessions = {&dwell09, &dwell11, &lost};
  for (Session* s : sessions) {
    ASSERT_TRUE(s->Connect());
    ASSERT_TRUE(s->Settle());
  }
  for (Session* s : {&dwell09, &dwell11}) s->controller->RunToolpath(MakeJobFile("G1 X1 F100\nG4 P12\nG0 X2\n"));
  lost.fake.GarbleAnswerOfLine(lost.fake.LineCount() + 2);
  std::chrono::steady_clock::time_point told;
  boost::signals2::scoped_connection telling =
      lost.controller->ConnectMachineSilent([&](int, const std::string&) { told = std::chrono::steady_clock::now(); });
  const auto start = std::chrono::steady_clock::now();
  lost.controller->RunToolpath(MakeJobFile("G1 X1 F100\nG4 P2\n"));
  ASSERT_TRUE(PumpAll(sessions, [&] {
    return dwell09.recorder.finished == 1 && dwell11.recorder.finished == 1 && !lost.recorder.silences.empty();
  }, 30s));
  EXPECT_GE(std::chrono::duration<double>(told - start).count(), 11.5) << "told before the dwell's time and ten seconds";
  EXPECT_TRUE(dwell09.recorder.silences.empty());
  EXPECT_TRUE(dwell11.recorder.silences.empty());
  EXPECT_EQ(lost.recorder.silences[0].text.rfind("The machine on " + lost.fake.PortName() +
                                                     " reports that it is at rest, but has not confirmed for ",
                                                 0),
            0u)
      << lost.recorder.silences[0].text;
}

// Grbl answers nothing during a homing cycle, not even a status query, and one of more than ten
// seconds is normal on a large machine: it is no silence, in a job or outside one, for as long as
// the machine's settings ($24, $25, $27 and the travel) let the cycle last, or a generous while when
// they were not read. A board that stays silent longer is told.
TEST(GrblController, AHomingCycleIsNoSilenceForAsLongAsTheSettingsLetItLast) {
  Session command(kGrbl1), job(kGrbl0), endless(kGrbl1);
  const std::vector<Session*> sessions = {&command, &job, &endless};
  for (Session* s : sessions) {
    s->fake.SetHomingEnabled(true);
    ASSERT_TRUE(s->Connect());
    ASSERT_TRUE(s->PumpUntil([&] { return s->State().State == MachineStateKind::Idle; }));
  }
  // A small, fast machine: its cycle takes well under two seconds.
  for (const char* setting : {"$24=6000", "$25=6000", "$26=0", "$27=1", "$130=10", "$131=10", "$132=10"}) {
    endless.controller->SendCommand(setting);
  }
  endless.controller->RequestSettings();
  ASSERT_TRUE(endless.Settle());
  command.fake.SetHomingTime(12s);
  job.fake.SetHomingTime(12s);
  endless.fake.SetHomingTime(10min);
  std::chrono::steady_clock::time_point told;
  boost::signals2::scoped_connection telling =
      endless.controller->ConnectConnectionNotice([&](const std::string&) { told = std::chrono::steady_clock::now(); });
  const auto start = std::chrono::steady_clock::now();
  command.controller->Home();
  job.controller->RunToolpath(MakeJobFile("$H\nG0 X1\n"));
  endless.controller->Home();
  ASSERT_TRUE(PumpAll(sessions, [&] {
    return command.recorder.confirmations == std::vector<std::string>{"homing"} && job.recorder.finished == 1 &&
           !endless.recorder.notices.empty();
  }, 30s));
  EXPECT_GE(std::chrono::duration<double>(told - start).count(), 11.0) << "told before the cycle could be over";
  EXPECT_TRUE(command.recorder.notices.empty()) << command.recorder.notices[0];
  EXPECT_TRUE(job.recorder.silences.empty()) << job.recorder.silences[0].text;
  EXPECT_EQ(endless.recorder.notices[0].rfind("No answer from the machine on " + endless.fake.PortName(), 0), 0u)
      << endless.recorder.notices[0];
}

// A question that is no longer asked is withdrawn, unanswered, with the reason, which the log
// gives too: the silent machine is heard again (and the job goes on), or the job ends. An answer
// to it comes too late and does nothing.
TEST(GrblController, AQuestionThatIsNoLongerAskedIsWithdrawn) {
  LogCapture log;
  Session heard(kGrbl1), ended(kGrbl0);
  const std::vector<Session*> sessions = {&heard, &ended};
  for (Session* s : sessions) {
    ASSERT_TRUE(s->Connect());
    ASSERT_TRUE(s->Settle());
  }
  heard.fake.SetLineTime(50ms);
  std::string job;
  for (int i = 1; i <= 60; ++i) job += "G0 X" + std::to_string(i) + "\n";
  heard.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(heard.PumpUntil([&] { return heard.fake.LineCount() > 10; }));
  heard.fake.SetSilent(true);
  ended.fake.GarbleAnswerOfLine(ended.fake.LineCount() + 2);
  ended.controller->RunToolpath(MakeJobFile("G0 X1\nG0 X2\n"));
  ASSERT_TRUE(PumpAll(sessions, [&] { return !heard.recorder.silences.empty() && !ended.recorder.silences.empty(); },
                      20s));

  heard.fake.SetSilent(false);
  ended.controller->EmergencyStop();
  ASSERT_TRUE(PumpAll(sessions, [&] { return !heard.recorder.withdrawals.empty(); }, 10s));
  const int heardQuestion = heard.recorder.silences[0].question;
  const int endedQuestion = ended.recorder.silences[0].question;
  const std::string heardWhy = "the machine on " + heard.fake.PortName() + " is heard again";
  ASSERT_EQ(heard.recorder.withdrawals.size(), 1u);
  EXPECT_EQ(heard.recorder.withdrawals[0].question, heardQuestion);
  EXPECT_EQ(heard.recorder.withdrawals[0].text, heardWhy);
  ASSERT_EQ(ended.recorder.withdrawals.size(), 1u);
  EXPECT_EQ(ended.recorder.withdrawals[0].question, endedQuestion);
  EXPECT_EQ(ended.recorder.withdrawals[0].text, "the job has ended");
  EXPECT_EQ(log.Count("[info] Question " + std::to_string(heardQuestion) + " is no longer asked: " + heardWhy), 1);
  EXPECT_EQ(log.Count("[info] Question " + std::to_string(endedQuestion) + " is no longer asked: the job has ended"), 1);
  EXPECT_TRUE(heard.controller->IsRunningToolpath()) << "the job goes on";
  heard.controller->ContinueToolpath(heardQuestion);
  EXPECT_EQ(log.Count("The answer \"go on\" to question " + std::to_string(heardQuestion) + " is ignored"), 1);
}

TEST(GrblController, AJobWhoseEveryLineIsRefusedNeverFinishes) {
  Session s(kGrbl0);
  ASSERT_TRUE(s.Connect());
  std::string job;
  for (int i = 0; i < 50; ++i) job += "G999\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); }));
  s.PumpFor(300ms);
  EXPECT_EQ(s.recorder.lineRefusals.size(), 1u) << "asked once";
  EXPECT_EQ(s.recorder.lineRefusals[0].reason, "error: Unsupported command") << "Grbl 0.9's text as it comes";
  EXPECT_LT(s.fake.LineCount(), 50u);
  EXPECT_TRUE(s.recorder.progress.empty());
  EXPECT_EQ(s.recorder.finished, 0);
}

TEST(GrblController, CommandTextIgnoresTheLocale) {
  struct Case {
    const char* name;
    std::function<void(Grbl&)> action;
    std::vector<std::string> lines;
    bool readsBack = false;
  };
  MachineProperties custom;
  custom.Motors[0] = {0, 0.9, 2.0, 16, 1, 0};
  custom.Motors[1] = {1, 1.8, 1.25, 8, 1, 0};
  custom.Motors[2] = {5, 1.8, 1.25, 8, 1, 0};
  custom.Axes[0].VelocityMax = 12.5;
  const std::vector<Case> cases = {
      // Feedwell's own lines: in millimetres, between the modes asked for and put back.
      {"probe", [](Grbl& g) { g.ProbeZ(); }, {"$G", "G21 G91 G94 G38.2 Z-50.000 F100", "G21 G90 G94 G0 F0.000"}},
      {"move",
       [](Grbl& g) {
         g.MoveTo({10, 20, 5});
       },
       {"$G", "G21 G90 G94 G1 X10.000 Y20.000 Z5.000 F1500", "G21 G90 G94 G0 F0.000"}},
      {"move xy",
       [](Grbl& g) {
         g.MoveToXY({1.5, -2.25});
       },
       {"$G", "G21 G90 G94 G1 X1.500 Y-2.250 F1500", "G21 G90 G94 G0 F0.000"}},
      {"jog",
       [](Grbl& g) {
         g.SetJogFeedRate(0.999);
         g.Jog({1, 0, -0.5});
         g.SetJogFeedRate(25);
       },
       {"$G", "G21 G91 G94 G1 X1.000 Y0.000 Z-0.500 F59", "G21 G90 G94 G0 F0.000"}},
      {"feeds that are no int",
       [](Grbl& g) {
         for (const double rate : {4.0e7, -4.0e7, std::numeric_limits<double>::quiet_NaN()}) {
           g.SetJogFeedRate(rate);
           g.MoveToXY({1, 2});
         }
         g.SetJogFeedRate(35.79e6);  // 2,147,400,000 a minute: an int still
         g.MoveToXY({1, 2});
         g.SetJogFeedRate(25);
       },
       {"$G", "G21 G90 G94 G1 X1.000 Y2.000 F0", "G21 G90 G94 G0 F0.000", "$G", "G21 G90 G94 G1 X1.000 Y2.000 F0", "G21 G90 G94 G0 F0.000",
        "$G", "G21 G90 G94 G1 X1.000 Y2.000 F0", "G21 G90 G94 G0 F0.000", "$G", "G21 G90 G94 G1 X1.000 Y2.000 F2147400000", "G21 G90 G94 G0 F0.000"}},
      {"jog z", [](Grbl& g) { g.JogZ(1); }, {}},
      {"default properties",
       [](Grbl& g) { g.ApplyMachineProperties(MachineProperties()); },
       // Behind moves a setting waits for them to have run.
       {"G4 P0", "$100=1280.000", "$100=1280.000", "$100=1280.000", "$3=0", "$110=40", "$111=40", "$112=40"},
       true},
      {"custom properties",
       [&](Grbl& g) { g.ApplyMachineProperties(custom); },
       {"G4 P0", "$100=3200.000", "$101=1280.000", "$3=3", "$110=12.5", "$111=40", "$112=40"},
       true},
      // The offsets in force are read just before an origin, which counts them.
      {"work zero",
       [](Grbl& g) { g.SetWorkZero(1, 2, 3); },
       {"G4 P0", "$#", "$G", "G21 G10 L2 P0 X1.000 Y2.000 Z3.000", "G21 G90 G94 G0 F0.000", "G4 P0", "$#"}},
      {"work zero xy", [](Grbl& g) { g.SetWorkZeroXY(1, 2); },
       {"G4 P0", "$#", "$G", "G21 G10 L2 P0 X1.000 Y2.000", "G21 G90 G94 G0 F0.000", "G4 P0", "$#"}},
      {"work zero z", [](Grbl& g) { g.SetWorkZeroZ(-1); },
       {"G4 P0", "$#", "$G", "G21 G10 L2 P0 Z-1.000", "G21 G90 G94 G0 F0.000", "G4 P0", "$#"}},
      {"position", [](Grbl& g) { g.SetPosition(1, 2, 3); }, {"$G", "G21 G92 X1.000 Y2.000 Z3.000", "G21 G90 G94 G0 F0.000", "G4 P0", "$#"}},
      {"zero z", [](Grbl& g) { g.ZeroPositionZ(); }, {"$G", "G21 G92 Z0.000", "G21 G90 G94 G0 F0.000", "G4 P0", "$#"}},
      {"zero xy", [](Grbl& g) { g.ZeroPositionXY(); }, {"$G", "G21 G92 X0.000 Y0.000", "G21 G90 G94 G0 F0.000", "G4 P0", "$#"}},
      {"work coordinates", [](Grbl& g) { g.UseWorkCoordinates(); }, {"G54", "$G"}},
      {"machine coordinates", [](Grbl& g) { g.UseMachineCoordinates(); }, {"G53", "$G"}},
      {"settings", [](Grbl& g) { g.RequestSettings(); }, {"G4 P0", "$$", "$G", "$#"}},
      {"leading line feed", [](Grbl& g) { g.SendCommand("\nG0 X1"); }, {}},
      {"empty", [](Grbl& g) { g.SendCommand(""); }, {}},
      {"two lines", [](Grbl& g) { g.SendCommand("G0 X1\r\nG0 X2\r\n"); }, {"G0 X1", "G0 X2"}},
      // Last: the machine refuses it (homing is off), and a refusal may answer the settling wait.
      {"home", [](Grbl& g) { g.Home(); }, {"G4 P0", "$H"}},
  };
  DecimalCommaLocale comma;
  Session s(kGrbl0);
  ASSERT_TRUE(s.Connect());
  // The probe touches: Grbl 0.9 takes nothing but a reset after one that touches nothing.
  s.fake.SetProbeContact(-10);
  for (const Case& c : cases) {
    const size_t before = s.fake.Lines().size();
    EXPECT_EQ(s.LinesOf([&] { c.action(*s.controller); }), c.lines) << c.name;
    // Settings written are read back once their answers are handled, behind the marker.
    if (c.readsBack) {
      ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLineAfter(before, "$$"); })) << c.name;
    }
    ASSERT_TRUE(s.Settle());
  }
}

// Grbl 0.9 and 1.1 number their settings alike: $3 direction invert mask (bit 0 X, 1 Y, 2 Z),
// $24 and $25 homing feed and seek, $100-$102 steps per mm, $110-$112 maximum rates (mm/min),
// $120-$122 accelerations, $130-$132 maximum travel.
TEST(GrblController, ApplyMachinePropertiesWritesTheFirmwaresOwnSettings) {
  MachineProperties p;
  p.Motors[0] = {2, 1.8, 8.0, 16, 1, 0};  // Z: 400 steps per mm, reversed
  p.Motors[1] = {0, 1.8, 40.0, 32, 0, 0};  // X: 160
  p.Motors[2] = {1, 0.9, 40.0, 16, 1, 0};  // Y: 160, reversed
  p.Axes[MachineProperties::AxisX].VelocityMax = 5000;
  p.Axes[MachineProperties::AxisY].VelocityMax = 4000.5;
  p.Axes[MachineProperties::AxisZ].VelocityMax = 800;
  for (const Kind& kind : {kGrbl0, kGrbl1}) {
    Session s(kind);
    ASSERT_TRUE(s.Connect()) << kind.name;
    EXPECT_EQ(s.LinesOf([&] { s.controller->ApplyMachineProperties(p); }),
              (std::vector<std::string>{"$102=400.000", "$100=160.000", "$101=160.000", "$3=6", "$110=5000",
                                        "$111=4000.5", "$112=800"}))
        << kind.name << ": the homing feed and seek ($24, $25) stay as they are";
  }
}

TEST(GrblController, ApplyMachinePropertiesTakesOverTheTravelLimits) {
  Grbl0 grbl;
  MachineProperties p;
  p.Axes[1].TravelMin = -10;
  p.Axes[1].TravelMax = 400;
  p.Motors[0].Microsteps = 32;
  grbl.ApplyMachineProperties(p);
  const MachineProperties published = grbl.GetMachineProperties();
  EXPECT_EQ(published.Axes[1].TravelMin, -10);
  EXPECT_EQ(published.Axes[1].TravelMax, 400);
  EXPECT_EQ(published.Motors[0].Microsteps, 8) << "only the limits";
}

TEST(GrblController, AppliedTravelLimitsOutliveLaterUpdates) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  MachineProperties p;
  p.Axes[1].TravelMin = -10;
  p.Axes[1].TravelMax = 400;
  s.controller->ApplyMachineProperties(p);
  ASSERT_TRUE(s.Settle()) << "updates that parse replies publish the scratch record";
  EXPECT_EQ(s.controller->GetMachineProperties().Axes[1].TravelMin, -10);
  EXPECT_EQ(s.controller->GetMachineProperties().Axes[1].TravelMax, 400);
}

// The zero and position commands tell that they were done only once the machine accepted them.
TEST(GrblController, ZeroAndPositionCommandsAreConfirmedByTheMachine) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.controller->SetWorkZero(0, 0, 0);
  s.controller->SetWorkZeroXY(0, 0);
  s.controller->SetWorkZeroZ(0);
  s.controller->ZeroPosition();
  s.controller->SetPositionXY(0, 0);
  s.controller->ZeroPositionZ();
  EXPECT_TRUE(s.recorder.confirmations.empty()) << "nothing before the machine's answer";
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.recorder.confirmations,
            (std::vector<std::string>{"work xy", "work z", "work xy", "work z", "position xy", "position z",
                                      "position xy", "position z"}));

  s.recorder.confirmations.clear();
  s.recorder.commandRefusals.clear();
  s.fake.RaiseAlarm();
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Alarm; }));
  s.controller->SetWorkZeroXY(1, 2);
  s.PumpFor(300ms);
  EXPECT_TRUE(s.recorder.confirmations.empty()) << "refused in Alarm";
  ASSERT_FALSE(s.recorder.commandRefusals.empty());
  EXPECT_EQ(s.recorder.commandRefusals[0],
            "The machine refused \"G21 G10 L2 P0 X1.000 Y2.000\": G-code locked out during alarm or jog state. (error:9)");
}

// Grbl's G0 moves at the maximum rates and ignores its F word: jogs and drive-to moves go out at
// the move rate in millimetres, as G1 lines on Grbl 0.9 and jogs on Grbl 1.1, on every Grbl kind,
// and the console shows them as they went out.
TEST(GrblController, JogsAndDriveToMovesRunAtTheMoveRate) {
  for (const Kind* kind : {&kGrbl0, &kGrbl1, &kEmblaser, &kEmblaser1_2}) {
    SCOPED_TRACE(kind->name);
    const bool laser = kind == &kEmblaser || kind == &kEmblaser1_2;
    const std::string jog = kind->dialect == Dialect::Grbl11 ? "$J=G21 G91" : "G21 G91 G94 G1";
    const std::string driveTo = kind->dialect == Dialect::Grbl11 ? "$J=G21 G90" : "G21 G90 G94 G1";
    Session s(*kind);
    ASSERT_TRUE(s.Connect());
    // 5 mm/s; the machine's maximum rates are 500 mm/min.
    s.controller->SetJogFeedRate(5);
    const struct {
      const char* name;
      std::function<void()> move;
      std::string line;
    } moves[] = {
        {"jog", [&] { s.controller->Jog({1, 0, 0}); },
         jog + (laser ? " X1.000 Y0.000 F300\n" : " X1.000 Y0.000 Z0.000 F300\n")},
        {"drive-to", [&] { s.controller->MoveTo({1, 2, 1}); },
         driveTo + (laser ? " X1.000 Y2.000 F300\n" : " X1.000 Y2.000 Z1.000 F300\n")},
        {"drive-to in X and Y", [&] { s.controller->MoveToXY({2, 1}); }, driveTo + " X2.000 Y1.000 F300\n"},
    };
    for (const auto& m : moves) {
      SCOPED_TRACE(m.name);
      m.move();
      ASSERT_TRUE(s.Settle());
      EXPECT_EQ(s.fake.LastMoveRate(), 300.0);
      EXPECT_NE(std::find(s.recorder.sent.begin(), s.recorder.sent.end(), m.line), s.recorder.sent.end());
    }
  }
}

// A laser's jogs and drive-to moves run at the move rate (G1, or Grbl 1.1's jog), which would fire
// the beam at the last power set: each goes out behind the laser switched off. On Grbl 0.9 the
// laser's off and the move go between the modes asked for and put back; Grbl 1.1 takes its jog
// once the "M05" has run.
TEST(GrblController, LaserCommands) {
  Session s(kEmblaser);
  ASSERT_TRUE(s.Connect());
  EXPECT_EQ(s.LinesOf([&] { s.controller->MoveTo({1, 2, 5}); }),
            (std::vector<std::string>{"$G", "M05", "G21 G90 G94 G1 X1.000 Y2.000 F1500", "G21 G90 G94 G0 F0.000"}));
  EXPECT_EQ(s.LinesOf([&] { s.controller->MoveToXY({2, 1}); }),
            (std::vector<std::string>{"$G", "M05", "G21 G90 G94 G1 X2.000 Y1.000 F1500", "G21 G90 G94 G0 F0.000"}));
  EXPECT_EQ(s.LinesOf([&] { s.controller->Jog({1, 2, 3}); }),
            (std::vector<std::string>{"$G", "M05", "G21 G91 G94 G1 X1.000 Y2.000 F1500", "G21 G90 G94 G0 F0.000"}));

  Session second(kEmblaser1_2);
  ASSERT_TRUE(second.Connect());
  EXPECT_EQ(second.LinesOf([&] { second.controller->MoveTo({1, 2, 5}); }),
            (std::vector<std::string>{"M05", "G4 P0", "$J=G21 G90 X1.000 Y2.000 F1500"}));
  EXPECT_EQ(second.LinesOf([&] { second.controller->MoveToXY({2, 1}); }),
            (std::vector<std::string>{"M05", "G4 P0", "$J=G21 G90 X2.000 Y1.000 F1500"}));
  EXPECT_EQ(second.LinesOf([&] { second.controller->Jog({1, 2, 3}); }),
            (std::vector<std::string>{"M05", "G4 P0", "$J=G21 G91 X1.000 Y2.000 F1500"}));

  MachineProperties changed;
  changed.Axes[0].TravelMax = 5;
  EXPECT_TRUE(s.LinesOf([&] { s.controller->ApplyMachineProperties(changed); }).empty());
  EXPECT_EQ(s.controller->GetMachineProperties().Axes[0].TravelMax, 150.0);
  EXPECT_EQ(second.LinesOf([&] { second.controller->ApplyMachineProperties(changed); }).size(), 8u)
      << "the 1.2 writes settings as Grbl does, behind a closing line";
}

TEST(GrblController, OverridesGoOutAtOnceAndComeBackAsSignals) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Idle; }));
  s.controller->AdjustFeedOverride(10);
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.feed.empty(); }));
  EXPECT_EQ(s.recorder.feed.back().from, 100);
  EXPECT_EQ(s.recorder.feed.back().to, 110);
  s.controller->AdjustSpindleOverride(-1);
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.spindle.empty(); }));
  EXPECT_EQ(s.recorder.spindle.back().from, 100);
  EXPECT_EQ(s.recorder.spindle.back().to, 99);
  EXPECT_EQ(s.State().RapidOverride, 100);

  struct Case {
    double step;
    int feedByte;  // -1: nothing is sent
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c :
       {Case{0, 0x90}, Case{10, 0x91}, Case{25, 0x91}, Case{3, 0x93}, Case{0.5, 0x93},
        Case{-10, 0x92}, Case{-30, 0x92}, Case{-3, 0x94}, Case{-0.5, 0x94}, Case{nan, -1}}) {
    for (const bool spindle : {false, true}) {
      const size_t sentBefore = s.recorder.sent.size();
      const std::string before = s.fake.RealtimeBytes();
      if (spindle) {
        s.controller->AdjustSpindleOverride(c.step);
      } else {
        s.controller->AdjustFeedOverride(c.step);
      }
      if (c.feedByte < 0) {
        EXPECT_EQ(s.recorder.sent.size(), sentBefore) << "not a number: nothing sent";
        continue;
      }
      const char expected = static_cast<char>(c.feedByte + (spindle ? 9 : 0));
      ASSERT_TRUE(s.fake.WaitUntil([&] {
        return s.fake.RealtimeBytes().find(expected, before.size()) != std::string::npos;
      })) << c.step;
      EXPECT_EQ(s.recorder.sent.back(), std::string(1, expected));
    }
  }
}

TEST(GrblController, ProbeCompletesOnceWithItsOwnResult) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.fake.SetProbeContact(-12.5);
  s.controller->ProbeZ();
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.probes.size() == 1; }));
  EXPECT_EQ(s.recorder.probes[0], geVector3(0, 0, -12.5));
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().WorkPosition.z == -12.5; }));

  // "$#" ends with the first probe's result, while the second probe is already armed.
  s.fake.SetProbeContact(-20);
  s.controller->RequestSettings();
  s.controller->ProbeZ();
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.FakeHasLine("G21 G91 G94 G38.2 Z-50.000 F100"));
  ASSERT_EQ(s.recorder.probes.size(), 2u);
  EXPECT_EQ(s.recorder.probes[1], geVector3(0, 0, -20));
  s.controller->RequestSettings();
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.recorder.probes.size(), 2u) << "no probe armed";
}

TEST(GrblController, WithoutAConnectionNothingIsSent) {
  Grbl1 grbl;
  ControllerRecorder recorder(grbl);
  grbl.Pause();
  grbl.AdjustFeedOverride(10);
  grbl.EmergencyStop();
  grbl.SendCommand("G0 X1");
  grbl.RequestStatus();
  recorder.Update();
  EXPECT_TRUE(recorder.sent.empty());
  EXPECT_EQ(recorder.finished, 0);
  EXPECT_TRUE(recorder.stopped.empty()) << "no job ran";

  TemporaryFolder folder;
  EXPECT_FALSE(grbl.Connect(folder.Native() + "/ttyMissing"));
  recorder.Update();
  EXPECT_TRUE(recorder.states.empty());
  EXPECT_TRUE(recorder.connectionChanges.empty());
  grbl.Disconnect();
  EXPECT_TRUE(recorder.connectionChanges.empty());
}

TEST(GrblController, DisconnectPublishesTheConnectionEnd) {
  Session s(kGrbl0);
  ASSERT_TRUE(s.Connect());
  s.controller->Disconnect();
  EXPECT_FALSE(s.State().Connected);
  ASSERT_FALSE(s.recorder.connectionChanges.empty());
  EXPECT_FALSE(s.recorder.connectionChanges.back().second);
  ASSERT_TRUE(s.Connect()) << "and connects again";
}

// Boards that do not greet when their port opens.
class Greeting : public ::testing::TestWithParam<Kind> {};

TEST_P(Greeting, ABoardAtRestIsResetOnceAndThenConnects) {
  Session s(GetParam());
  s.fake.SetGreetsOnOpen(false);
  ASSERT_TRUE(s.Connect()) << "greets only after a soft reset";
  EXPECT_EQ(s.fake.ResetsAtLine().size(), 1u);
  const std::string realtime = s.fake.RealtimeBytes();
  EXPECT_LT(realtime.find('?'), realtime.find('\x18')) << "asked before it was reset";
  EXPECT_TRUE(s.recorder.notices.empty());
  ASSERT_FALSE(s.recorder.connectionChanges.empty());
  for (const auto& [update, state] : s.recorder.states) {
    EXPECT_GE(update, s.recorder.connectionChanges.front().first) << "nothing published before the greeting";
  }
  s.controller->RequestSettings();
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.properties.empty(); })) << "and goes on as after any greeting";
}

TEST_P(Greeting, ABoardInMotionIsNeverResetButWaitedFor) {
  Session s(GetParam());
  s.fake.SetGreetsOnOpen(false);
  s.fake.SetMoving(true);
  ASSERT_TRUE(s.controller->Connect(s.fake.PortName()));
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.notices.empty(); }));
  EXPECT_EQ(s.recorder.notices[0], "The machine on " + s.fake.PortName() + " is busy; it is connected once it is idle");
  // Asked again while it is still busy: it is still not reset.
  const auto asked = [&] {
    const std::string bytes = s.fake.RealtimeBytes();
    return std::count(bytes.begin(), bytes.end(), '?');
  };
  const auto before = asked();
  ASSERT_TRUE(s.PumpUntil([&] { return asked() > before; }));
  s.recorder.Update();
  EXPECT_EQ(s.fake.RealtimeBytes().find('\x18'), std::string::npos);
  EXPECT_FALSE(s.recorder.Connected());
  EXPECT_TRUE(s.recorder.states.empty()) << "its Run is not published: nothing may start on it";
  EXPECT_EQ(s.recorder.notices.size(), 1u) << "told once";
  s.fake.SetMoving(false);
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.Connected(); })) << "connected once idle";
  EXPECT_EQ(s.fake.ResetsAtLine().size(), 1u);
}

// A board that does not greet when its port opens (one already running, or behind a recording
// wire), reached through a wire that the test has a hand on.
class WiredBoard {
 public:
  explicit WiredBoard(const Kind& kind)
      : fake(kind.dialect, kind.banner), wire(NotGreetingOnOpen(fake).PortName()), controller(kind.make()),
        recorder(*controller) {}

  bool Connect() { return controller->Connect(wire.PortName()); }
  // Pumps until the machine is confirmed and its state known; false after the deadline.
  bool PumpUntilReady(std::chrono::seconds deadline = 30s) { return recorder.PumpUntil([&] { return Ready(); }, deadline); }
  // The machine is confirmed and its state known.
  bool Ready() const { return recorder.Connected() && controller->GetMachineState().State == MachineStateKind::Idle; }
  std::string Notice(const std::string& text) const { return "The machine on " + wire.PortName() + text; }

  GrblFake fake;
  SerialRelay wire;
  std::unique_ptr<Grbl> controller;
  ControllerRecorder recorder;

 private:
  static GrblFake& NotGreetingOnOpen(GrblFake& board) {
    board.SetGreetsOnOpen(false);
    return board;
  }
};

const char* const kResetAgain = " answers, but sent no welcome line within 5 seconds of its reset; it is reset again";

// The reset's welcome line is lost on the line: the start is told after the bound, and the board
// is reset again, once it answers at rest, until it greets; then the notice ends.
TEST_P(Greeting, AWelcomeLineLostAfterTheResetIsToldAndTheBoardIsResetAgain) {
  WiredBoard b(GetParam());
  b.wire.LoseNextLineWith("Grbl ");
  ASSERT_TRUE(b.Connect());
  ASSERT_TRUE(b.PumpUntilReady()) << "still unconfirmed after " << b.fake.ResetsAtLine().size() << " resets";
  EXPECT_EQ(b.fake.ResetsAtLine().size(), 2u);
  EXPECT_EQ(b.recorder.notices, (std::vector<std::string>{b.Notice(kResetAgain), ""}));
  ASSERT_EQ(b.recorder.connectionChanges.size(), 1u);
  EXPECT_TRUE(b.recorder.connectionChanges[0].second);
}

// Every reset of ours is judged so, also while connected: a halt's, an emergency stop's. What
// waits for it (the halt's end, a command queued since) goes out only once the board has greeted
// after the reset made again.
TEST_P(Greeting, ALaterResetWhoseWelcomeLineIsLostIsToldAndMadeAgain) {
  struct Case {
    const char* name;
    bool halt;
  };
  for (const Case& c : {Case{"the halt's reset", true}, Case{"an emergency stop", false}}) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    WiredBoard b(GetParam());
    ASSERT_TRUE(b.Connect());
    ASSERT_TRUE(b.PumpUntilReady());
    const size_t resets = b.fake.ResetsAtLine().size();
    b.wire.LoseNextLineWith("Grbl ");
    if (c.halt) {
      b.controller->RunToolpath(MakeJobFile("G1 X5 F100\nG999\nG1 X6\n"));
      ASSERT_TRUE(b.recorder.PumpUntil([&] { return !b.recorder.lineRefusals.empty(); }));
      b.controller->StopToolpath(b.recorder.lineRefusals[0].question);
    } else {
      b.controller->EmergencyStop();
    }
    b.controller->SendCommand("G0 X7");
    ASSERT_TRUE(b.recorder.PumpUntil([&] { return b.fake.ResetsAtLine().size() == resets + 2; }, 20s))
        << "not reset again";
    ASSERT_TRUE(b.recorder.PumpUntil([&] {
      const auto lines = b.fake.Lines();
      return std::find(lines.begin(), lines.end(), "G0 X7") != lines.end();
    }));
    const auto lines = b.fake.Lines();
    EXPECT_GE(static_cast<size_t>(std::find(lines.begin(), lines.end(), "G0 X7") - lines.begin()),
              b.fake.ResetsAtLine().back())
        << "sent before the reset made again";
    EXPECT_EQ(b.recorder.notices, (std::vector<std::string>{b.Notice(kResetAgain), ""}));
    if (c.halt) {
      EXPECT_EQ(log.Count("was reset after the hold, keeping its position"), 1);
    }
    EXPECT_EQ(log.Count("started again by itself"), 0);
  }
}

// The board starts afresh of itself just as a reset of ours goes out: its own greeting reaches us
// after the reset, and the reset's own follows it, read apart. Both belong to the reset: nothing
// is taken for a restart of the board's own, and the settings asked for at the connection come
// back whole.
TEST_P(Greeting, ABoardsOwnGreetingAsOurResetGoesOutIsNoRestartOfItsOwn) {
  LogCapture log;
  WiredBoard b(GetParam());
  b.fake.SetHomingEnabled(true);
  b.wire.SetPieces(SerialRelay::Pieces::Bytes);
  auto settings = b.controller->ConnectConnectionChanged([&](bool connected) {
    if (connected) b.controller->RequestSettings();
  });
  ASSERT_TRUE(b.Connect());
  // An answer at rest, read: the reset goes out a moment after this update.
  b.controller->SendCommand("?");
  ASSERT_TRUE(b.recorder.PumpUntil([&] { return !b.recorder.received.empty(); }));
  b.wire.Hold();
  b.fake.Reboot();
  ASSERT_TRUE(b.recorder.PumpUntil([&] { return !b.fake.ResetsAtLine().empty(); }));
  b.wire.Release();
  ASSERT_TRUE(b.PumpUntilReady());
  EXPECT_TRUE(b.recorder.PumpUntil([&] { return b.controller->GetMachineProperties().HomingEnabled; }))
      << "the settings' answer";
  EXPECT_EQ(log.Count("started again by itself"), 0);
  EXPECT_EQ(b.fake.ResetsAtLine().size(), 1u);
  EXPECT_EQ(b.recorder.connectionChanges.size(), 1u);
}

// The board started afresh of itself right after it answered: its welcome line came in the same
// read as its status report, and makes a reset needless.
TEST_P(Greeting, AWelcomeLineReadWithTheStatusReportNeedsNoReset) {
  LogCapture log;
  WiredBoard b(GetParam());
  b.wire.Hold();
  ASSERT_TRUE(b.Connect());
  ASSERT_TRUE(b.recorder.PumpUntil([&] { return b.fake.RealtimeBytes().find('?') != std::string::npos; }));
  b.fake.Reboot();
  b.wire.Release();
  ASSERT_TRUE(b.PumpUntilReady(10s));
  b.recorder.PumpUntil([] { return false; }, 500ms);
  EXPECT_TRUE(b.fake.ResetsAtLine().empty());
  EXPECT_EQ(log.Count("started again by itself"), 0);
  EXPECT_TRUE(b.recorder.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Dialects, Greeting, ::testing::Values(kGrbl0, kGrbl1), NameOf);

// A board that does not greet when its port opens, with its answers cut at every byte, as they
// come, or joined: each start is confirmed after one reset, and the settings asked for then come
// back whole.
struct CutCase {
  Kind kind;
  SerialRelay::Pieces pieces;
  const char* name;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutAnswers : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAnswers, TheStartIsConfirmedAfterOneResetAndTheSettingsComeBack) {
  LogCapture log;
  WiredBoard b(GetParam().kind);
  b.fake.SetHomingEnabled(true);
  b.wire.SetPieces(GetParam().pieces);
  // As the core does once the machine is confirmed.
  auto settings = b.controller->ConnectConnectionChanged([&](bool connected) {
    if (connected) b.controller->RequestSettings();
  });
  ASSERT_TRUE(b.Connect());
  ASSERT_TRUE(b.PumpUntilReady());
  ASSERT_TRUE(b.recorder.PumpUntil([&] { return b.controller->GetMachineProperties().HomingEnabled; }))
      << "the settings' answer";
  EXPECT_EQ(b.fake.ResetsAtLine().size(), 1u);
  EXPECT_TRUE(b.recorder.notices.empty());
  EXPECT_EQ(log.Count("started again by itself"), 0);
  EXPECT_EQ(b.recorder.connectionChanges.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, CutAnswers,
    ::testing::Values(CutCase{kGrbl0, SerialRelay::Pieces::Bytes, "Grbl0Bytes"},
                      CutCase{kGrbl0, SerialRelay::Pieces::Joined, "Grbl0Joined"},
                      CutCase{kGrbl1, SerialRelay::Pieces::Bytes, "Grbl1Bytes"},
                      CutCase{kGrbl1, SerialRelay::Pieces::Joined, "Grbl1Joined"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// Many starts, with the board's answers cut and joined at random points of the wire, and a board
// that greets when its port opens (after a boot of a random time) or one that does not: each
// start is confirmed, after one reset for a board that does not greet and none for one that does,
// the settings come back whole, nothing is told, and nothing is taken for a restart of the
// board's own. The starts run side by side, each with a board of its own; the seeds are fixed, and
// a failing start names its own.
class RandomCuts : public ::testing::TestWithParam<Kind> {};

TEST_P(RandomCuts, EveryStartIsConfirmedAndTheSettingsComeBackWhole) {
  constexpr unsigned kStarts = 40;
  struct Start {
    unsigned seed;
    bool greetsOnOpen;
    std::chrono::milliseconds boot;
    std::unique_ptr<WiredBoard> board;
    boost::signals2::scoped_connection settings;
    bool booted;
  };
  LogCapture log;
  std::vector<Start> starts;
  for (unsigned seed = 1; seed <= kStarts; ++seed) {
    std::mt19937 random(seed);
    const bool greetsOnOpen = random() % 2 == 0;
    const auto boot = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1000)(random));
    auto board = std::make_unique<WiredBoard>(GetParam());
    board->fake.SetHomingEnabled(true);
    board->wire.RandomPieces(static_cast<unsigned>(random()));
    // As the core does once the machine is confirmed.
    Grbl& controller = *board->controller;
    auto settings = controller.ConnectConnectionChanged([&controller](bool connected) {
      if (connected) controller.RequestSettings();
    });
    starts.push_back({seed, greetsOnOpen, boot, std::move(board), settings, !greetsOnOpen});
  }
  const auto received = [](const Start& start, const std::string& text) {
    const std::vector<std::string>& lines = start.board->recorder.received;
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(text, 0) == 0; });
  };
  const auto done = [&](const Start& start) {
    return start.board->Ready() && received(start, "$0=") && received(start, "$132=");
  };
  const auto opened = std::chrono::steady_clock::now();
  for (Start& start : starts) ASSERT_TRUE(start.board->Connect());
  const auto deadline = opened + 60s;
  while (!std::all_of(starts.begin(), starts.end(), done) && std::chrono::steady_clock::now() < deadline) {
    for (Start& start : starts) {
      if (!start.booted && std::chrono::steady_clock::now() >= opened + start.boot) {
        start.board->fake.Reboot();
        start.booted = true;
      }
      start.board->recorder.Update();
    }
    std::this_thread::sleep_for(1ms);
  }
  for (const Start& start : starts) {
    SCOPED_TRACE("seed " + std::to_string(start.seed) +
                 (start.greetsOnOpen ? ", greeting after a boot of " + std::to_string(start.boot.count()) + " ms"
                                     : ", no greeting"));
    const WiredBoard& b = *start.board;
    EXPECT_TRUE(done(start)) << "confirmed, with the settings' answer";
    const MachineProperties properties = b.controller->GetMachineProperties();
    EXPECT_TRUE(properties.HomingEnabled);
    for (const MachineProperties::AxisBlock& axis : properties.Axes) EXPECT_EQ(axis.TravelMax, 200.0);
    EXPECT_EQ(b.fake.ResetsAtLine().size(), start.greetsOnOpen ? 0u : 1u);
    EXPECT_TRUE(b.recorder.notices.empty());
    EXPECT_EQ(log.Count("The machine on " + b.wire.PortName() + " started again by itself"), 0);
    EXPECT_EQ(b.recorder.connectionChanges.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, RandomCuts, ::testing::Values(kGrbl0, kGrbl1), NameOf);

TEST(GrblController, ASilentBoardIsToldAndALaterGreetingStillConnects) {
  PseudoTerminal board;
  Grbl1 controller(BaudRate(115200), PollInterval(0.05));
  ControllerRecorder recorder(controller);
  ASSERT_TRUE(controller.Connect(board.SlaveName()));
  ASSERT_TRUE(recorder.PumpUntil([&] { return !recorder.notices.empty(); }));
  EXPECT_EQ(recorder.notices, std::vector<std::string>{"No answer from the machine on " + board.SlaveName()});
  ASSERT_TRUE(board.ReadUntil([](const std::string& bytes) { return bytes.find('?') != std::string::npos; }));
  EXPECT_EQ(board.Received().find('\x18'), std::string::npos) << "no answer, no reset";
  board.Write("\r\nGrbl 1.1h ['$' for help]\r\n");
  ASSERT_TRUE(recorder.PumpUntil([&] { return recorder.Connected(); }));
  controller.Disconnect();
}

// The reset waits until the update's replies are read; a line queued meanwhile (here by a slot of
// the reply read with the report) does not reach the board ahead of it, where the reset would
// stop it half done.
TEST(GrblController, ALineQueuedAsTheBoardAnswersAtRestIsNotWrittenAheadOfItsReset) {
  PseudoTerminal board;
  Grbl1 controller(BaudRate(115200), PollInterval(0.05));
  ControllerRecorder recorder(controller);
  auto typed = controller.ConnectLineReceived([&](const std::string& line) {
    if (line == "[MSG:Caution]") controller.SendCommand("G0 X5");
  });
  const auto boardHas = [&](char byte) {
    board.ReadUntil([](const std::string&) { return false; }, 5ms);
    return board.Received().find(byte) != std::string::npos;
  };
  ASSERT_TRUE(controller.Connect(board.SlaveName()));
  ASSERT_TRUE(recorder.PumpUntil([&] { return boardHas('?'); }));
  board.Write("<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n[MSG:Caution]\r\n");
  ASSERT_TRUE(recorder.PumpUntil([&] { return boardHas('\x18'); }));
  recorder.PumpUntil([&] { return boardHas('X'); }, 300ms);
  const size_t line = board.Received().find("G0 X5");
  EXPECT_TRUE(line == std::string::npos || line > board.Received().find('\x18')) << "written ahead of the reset";
  controller.Disconnect();
}

TEST(GrblController, LinesAreListedWhenWrittenToThePortNotWhenQueued) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.fake.SetLineTime(20ms);  // a slow machine: the streamer's ring holds far more than it takes
  // Sent and received lines as a console lists them, in one sequence.
  std::vector<std::pair<bool, std::string>> listed;
  boost::signals2::scoped_connection sent = s.controller->ConnectLineSent(
      [&](const std::string& line) { listed.emplace_back(true, line); });
  boost::signals2::scoped_connection received = s.controller->ConnectLineReceived(
      [&](const std::string& line) { listed.emplace_back(false, line); });
  std::vector<std::string> expected;
  const int count = 100;
  s.controller->RunToolpath(MakeJobFile(MakeJob(count, expected)));
  // At most a receive window of the shortest job line ("G1 X0 Y0 ; job 0 p" and its line end)
  // is in flight.
  const size_t window = 128 / 19;
  const auto jobLinesListed = [&] {
    return static_cast<size_t>(std::count_if(listed.begin(), listed.end(), [](const auto& entry) {
      return entry.first && IsJobLine(entry.second);
    }));
  };
  for (int update = 0; update < 30; ++update) {
    s.recorder.Update();
    std::this_thread::sleep_for(10ms);
    EXPECT_LE(jobLinesListed(), s.fake.LineCount() + window) << "update " << update;
  }
  EXPECT_GT(jobLinesListed(), 0u);
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(count) && jobLinesListed() == count; }));
  std::vector<std::string> sentJobLines;
  size_t linesSent = 0;
  size_t oks = 0;
  for (const auto& [isSent, line] : listed) {
    if (isSent && IsJobLine(line)) sentJobLines.push_back(line.substr(0, line.size() - 1));
    if (isSent && (IsJobLine(line) || line == kClosingLine + "\n")) ++linesSent;
    if (!isSent && line == "ok") {
      ++oks;
      EXPECT_LE(oks, linesSent) << "each answer follows the line it answers";
    }
  }
  EXPECT_EQ(sentJobLines, expected);
}

TEST(GrblController, ConsoleRealtimeCommandsOvertakeTheJob) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.fake.SetLineTime(500us);
  std::vector<std::string> expected;
  const int count = 1000;
  s.controller->RunToolpath(MakeJobFile(MakeJob(count, expected)));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.progress.size() >= count / 10; }));
  const size_t linesTaken = s.fake.Lines().size();
  s.controller->SendCommand("!");
  ASSERT_TRUE(s.fake.WaitUntil([&] { return s.fake.RealtimeBytes().find('!') != std::string::npos; }));
  const std::string realtime = s.fake.RealtimeBytes();
  // Only lines already on their way may run before it: at most a receive window of the shortest
  // line the job sends ("G1 X0 Y0" and its line end). Queued behind the job, it would come ~900 later.
  const size_t linesInWindow = 128 / 9;
  EXPECT_LE(s.fake.RealtimeBytesAtLine()[realtime.find('!')], linesTaken + linesInWindow)
      << "ahead of the job's lines";
  EXPECT_EQ(s.recorder.sent.back(), "!");
  ASSERT_TRUE(s.PumpUntil([&] { return s.controller->IsPaused(); }));
  const size_t held = s.fake.Lines().size();
  s.controller->SendCommand("~");
  ASSERT_TRUE(s.PumpUntil([&] { return s.FinishedJob(count); }));
  EXPECT_LT(held, static_cast<size_t>(count)) << "held in the middle of the job";
  EXPECT_EQ(s.fake.Lines(), AsTaken(expected)) << "no console command became a line";

  // The override bytes go out the same way; the reset byte is the emergency stop.
  for (const std::string& command : {std::string("?"), std::string("\x91")}) {
    const size_t before = s.fake.RealtimeBytes().size();
    s.controller->SendCommand(command);
    ASSERT_TRUE(s.fake.WaitUntil([&] { return s.fake.RealtimeBytes().find(command, before) != std::string::npos; }));
  }
  EXPECT_TRUE(s.fake.WaitUntil([&] { return s.fake.FeedOverride() == 110; }));
  s.controller->SendCommand("\x18");
  EXPECT_EQ(s.recorder.finished, 1) << "the job had finished; the stop ends none";
  EXPECT_TRUE(s.recorder.stopped.empty());
  ASSERT_TRUE(s.PumpUntil([&] { return s.fake.ResetsAtLine().size() == 1 && s.State().State == MachineStateKind::Idle; }))
      << "reset and greeted again";
  EXPECT_EQ(s.fake.Opens(), 1);
  EXPECT_EQ(s.fake.Lines(), AsTaken(expected));
}

}  // namespace
