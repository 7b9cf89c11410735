// A Grbl job's system commands, the words that tell where a job stands, and Feedwell's own pauses,
// against the Grbl fake on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/JobReader.h"
#include "feedwell/controllers/tests/GrblSession.h"
#include "testing/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using namespace grbl_session;

// The line the machine took just before the first one with this text; "" when none.
std::string TakenBefore(const std::vector<std::string>& lines, const std::string& line) {
  const auto found = std::find(lines.begin(), lines.end(), line);
  return found == lines.end() || found == lines.begin() ? "" : *(found - 1);
}

class SystemCommandsInAJob : public ::testing::TestWithParam<Kind> {};

// Grbl takes its system commands only at rest and refuses them while it moves; it reports Idle,
// and takes them, while moves are planned that have not started, which "$SLP" then drops. A job's
// "$" line goes out only once every line before it has run: behind a "G4 P0" that the machine has
// answered. "$C" enters check mode only at rest too, and Grbl 1.1 jogs only while Idle or jogging.
// "$G" and "$X" go at any time, as the firmware takes them.
TEST_P(SystemCommandsInAJob, GoOutOnceEveryLineBeforeThemHasRun) {
  const bool grbl11 = GetParam().dialect == Dialect::Grbl11;
  struct Case {
    const char* name;
    std::string line;
    bool waits;
    // The moves have started when the line would come (the machine refuses it), or are only
    // planned (it would take it ahead of them).
    bool movesStarted;
    // Where X ends: the job's last move runs, unless the machine sleeps or checks it.
    double endX = 5;
  };
  std::vector<Case> cases = {
      {"a setting, moving", "$100=250", true, true},
      {"a setting, moves planned", "$100=250", true, false},
      {"a setting with a decimal point, moving", "$100.0=250", true, true},
      {"the offsets, moving", "$#", true, true},
      {"the settings, moves planned", "$$", true, false},
      {"check mode, moving", "$C", true, true, 20},
      {"the parser state", "$G", false, true},
      {"unlock", "$X", false, true},
  };
  if (grbl11) {
    cases.push_back({"sleep, moving", "$SLP", true, true, 20});
    cases.push_back({"sleep, moves planned", "$SLP", true, false, 20});
    cases.push_back({"a jog, moving", "$J=G91 Y1 F6000", true, true, 5});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.Settle());
    const size_t before = s.fake.LineCount();
    s.fake.SetMotionTime(c.movesStarted ? 40ms : 60ms);
    s.fake.SetMotionStartDelay(c.movesStarted ? 0ms : 400ms);
    std::string job = "G21 G90\nG1 X20 F500\n";
    if (c.movesStarted) {
      for (int i = 1; i <= 10; ++i) job += "G1 Y" + std::to_string(i) + "\n";
    } else {
      job += "G1 Y10\n";
    }
    const bool sleeps = c.line == "$SLP";
    job += c.line + "\n" + (sleeps ? "" : "G1 X5\n");
    s.controller->RunToolpath(MakeJobFile(job));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.lineRefusals.empty() ||
                                         !s.recorder.stopped.empty(); }));
    EXPECT_TRUE(s.recorder.lineRefusals.empty()) << s.recorder.lineRefusals[0].reason;
    ASSERT_EQ(s.recorder.finished, 1);
    const std::vector<std::string> taken = s.fake.Lines();
    const std::vector<std::string> lines(taken.begin() + static_cast<long>(before), taken.end());
    EXPECT_EQ(TakenBefore(lines, c.line) == kClosingLine, c.waits) << "the line before it: " << TakenBefore(lines, c.line);
    const GrblFake::Axes at = s.fake.MachinePosition();
    EXPECT_EQ(at.y, c.line.rfind("$J=", 0) == 0 ? 11 : 10) << "every move ran";
    EXPECT_EQ(at.x, c.endX);
    if (sleeps) {
      const auto lastSent = std::find_if(s.recorder.sent.rbegin(), s.recorder.sent.rend(),
                                         [](const std::string& line) { return !line.empty() && line.back() == '\n'; });
      ASSERT_NE(lastSent, s.recorder.sent.rend());
      EXPECT_EQ(*lastSent, "$SLP\n") << "no line after the one that puts the machine to sleep";
      EXPECT_EQ(s.State().State, MachineStateKind::Sleep);
    } else {
      EXPECT_EQ(lines.back(), kClosingLine);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, SystemCommandsInAJob, ::testing::Values(kGrbl0, kGrbl1), NameOf);

// A setting written behind 64 KiB of blanks goes out as the very line that the check of a job from
// the network judges: the user's own job writes it, the same text from the network is refused at
// that line.
TEST_P(SystemCommandsInAJob, ASettingWrittenBehindBlanksGoesOutAsTheLineThatTheNetworkCheckRefuses) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  const std::string program = "G21\n" + std::string(64 * 1024, ' ') + "(slow) $130 = 5\n";
  const auto refusal = s.controller->GetToolpathCheck()(program);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Line, 2);
  s.controller->RunToolpath(MakeJobFile(program));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty(); }));
  EXPECT_EQ(s.recorder.finished, 1);
  EXPECT_TRUE(s.FakeHasLine("$130 = 5"));
}

class WhatASystemCommandRuns : public ::testing::TestWithParam<Kind> {};

// Both dialects run the block of a start-up line as they store it ("$N0=G1X20F600" moves), and run
// the start-up lines after a homing cycle: the lines after such a line wait for those moves as
// they wait for a job's own, and a line taken only at rest goes out once they have run.
TEST_P(WhatASystemCommandRuns, TheLinesAfterItWaitForTheMovesItMakesTheMachineRun) {
  const struct {
    const char* name;
    std::string job;
    // A start-up line stored before the job.
    std::string stored;
  } cases[] = {
      {"a start-up line stored", "G21 G90\n$N0=G1X20F600\n$#\nG1 X1 F600\n", ""},
      {"the start-up lines after a homing cycle", "$H\n$#\nG1 X1 F600\n", "$N0=G1X20F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(GetParam());
    s.fake.SetHomingEnabled(true);
    ASSERT_TRUE(s.Connect());
    if (!c.stored.empty()) s.controller->SendCommand(c.stored);
    ASSERT_TRUE(s.Settle());
    if (!c.stored.empty()) {
      ASSERT_EQ(s.fake.StartupLines()[0], "G1X20F600");
    }
    const size_t before = s.fake.LineCount();
    s.fake.SetMotionTime(300ms);
    s.controller->RunToolpath(MakeJobFile(c.job));
    ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.lineRefusals.empty() ||
                                         !s.recorder.stopped.empty(); }));
    ASSERT_TRUE(s.recorder.lineRefusals.empty()) << s.recorder.lineRefusals[0].reason;
    ASSERT_EQ(s.recorder.finished, 1);
    const std::vector<std::string> taken = s.fake.Lines();
    const std::vector<std::string> lines(taken.begin() + static_cast<long>(before), taken.end());
    EXPECT_EQ(TakenBefore(lines, "$#"), kClosingLine) << "the line after it waited for the moves it ran";
    EXPECT_EQ(s.fake.StartupLines()[0], "G1X20F600");
    EXPECT_EQ(s.fake.MachinePosition().x, 1);
  }
}

// A board that leaves check mode starts afresh as asked and runs its start-up lines after its
// greeting: a line taken only at rest that comes once the greeting is read waits for their moves
// as it waits after any moves, and the machine takes it.
TEST_P(WhatASystemCommandRuns, ALineAfterARestartAskedForWaitsForTheStartupLinesItRuns) {
  Session s(GetParam());
  ASSERT_TRUE(s.Connect());
  s.controller->SendCommand("$N0=G1X20F600");
  s.controller->SendCommand("G0 X0");
  s.controller->SendCommand("$C");
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.PumpUntil([&] { return s.State().State == MachineStateKind::Check; }));
  const auto greetings = [&] {
    return std::count_if(s.recorder.received.begin(), s.recorder.received.end(),
                         [](const std::string& line) { return line.rfind("Grbl ", 0) == 0; });
  };
  const auto greeted = greetings();
  s.fake.SetMotionTime(300ms);
  s.controller->SendCommand("$C");
  ASSERT_TRUE(s.PumpUntil([&] { return greetings() > greeted; })) << "the board started afresh";
  ASSERT_EQ(s.fake.MachinePosition().x, 20) << "and ran its start-up line";
  const size_t before = s.fake.LineCount();
  s.controller->SendCommand("$#");
  ASSERT_TRUE(s.Settle());
  const std::vector<std::string> taken = s.fake.Lines();
  const std::vector<std::string> lines(taken.begin() + static_cast<long>(before), taken.end());
  EXPECT_EQ(TakenBefore(lines, "$#"), kClosingLine) << "the line waited for the start-up line's moves";
  for (const std::string& refusal : s.recorder.commandRefusals) {
    EXPECT_NE(refusal.find("\"G999\""), std::string::npos) << refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, WhatASystemCommandRuns, ::testing::Values(kGrbl0, kGrbl1), NameOf);

// Grbl 1.1 refuses every G-code line during a jog, Feedwell's "G4 P0" too, and takes its lines
// taken only at rest once the jog has ended. So after a jog of a job, such a line waits until a status
// report shows the machine at rest; a report counts only when it was read after the answers to the
// lines before it: the firmware starts a jog before it answers its line, and one asked while it
// parses the jog's line reports Idle.
TEST(GrblController, LinesAfterAJogWaitUntilTheMachineReportsRest) {
  const struct {
    const char* name;
    std::string job;
    GrblFake::Axes end;
  } cases[] = {
      {"a system command", "G21 G91\n$J=G91 X2 F300\n$$\nG0 X1\n", {3, 0, 0}},
      {"a G-code line", "G21 G90\n$J=G91 X2 F300\nG1 Y1 F100\n", {2, 1, 0}},
      {"the closing line", "G21 G90\n$J=G91 X2 F300\n", {2, 0, 0}},
      {"jogs one after the other", "$J=G91 X1 F300\n$G\n$J=G91 X1 F300\n$#\n", {2, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(kGrbl1);
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.Settle());
    // Status queries are answered while the jog's line is parsed.
    s.fake.SetLineTime(30ms);
    s.recorder.received.clear();
    s.controller->RunToolpath(MakeJobFile(c.job));
    ASSERT_TRUE(s.PumpUntil([&] { return !s.controller->IsRunningToolpath(); }));
    EXPECT_TRUE(s.recorder.lineRefusals.empty()) << s.recorder.lineRefusals[0].reason;
    EXPECT_TRUE(s.recorder.stopped.empty()) << s.recorder.stopped[0];
    EXPECT_EQ(s.recorder.finished, 1);
    EXPECT_EQ(std::count_if(s.recorder.received.begin(), s.recorder.received.end(),
                            [](const std::string& reply) { return reply.rfind("error", 0) == 0; }),
              0);
    EXPECT_FALSE(s.fake.HasMovesLeft());
    const GrblFake::Axes at = s.fake.MachinePosition();
    EXPECT_EQ(at.x, c.end.x);
    EXPECT_EQ(at.y, c.end.y);
  }
}

// A job whose last line puts the machine to sleep has no closing line, however many blanks stand
// before that line in the text: it is judged as it goes out.
TEST(GrblController, AJobThatEndsBySleepingBehindBlanksHasNoClosingLine) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.controller->RunToolpath(MakeJobFile("G1 X1 F100\n" + std::string(8 * 1024, ' ') + "$SLP (good night)\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty(); }));
  EXPECT_EQ(s.recorder.finished, 1);
  const auto lastSent = std::find_if(s.recorder.sent.rbegin(), s.recorder.sent.rend(),
                                     [](const std::string& line) { return !line.empty() && line.back() == '\n'; });
  ASSERT_NE(lastSent, s.recorder.sent.rend());
  EXPECT_EQ(*lastSent, "$SLP\n") << "no line after the one that puts the machine to sleep";
}

// A machine that falls asleep in the middle of a job takes nothing more of it until it is reset:
// the job ends stopped there, rather than waiting for answers that never come.
TEST(GrblController, AJobWhoseMachineFallsAsleepBeforeItsEndIsStopped) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  s.controller->RunToolpath(MakeJobFile("G1 X1 F100\n$SLP\nG1 X2\nG1 X3\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.stopped.empty() || s.recorder.finished > 0; }));
  EXPECT_EQ(s.recorder.finished, 0);
  ASSERT_EQ(s.recorder.stopped.size(), 1u);
  EXPECT_EQ(s.recorder.stopped[0].rfind("The machine on " + s.fake.PortName() +
                                            " went to sleep, and takes no line until it is reset; the job stopped ",
                                        0),
            0u)
      << s.recorder.stopped[0];
  EXPECT_FALSE(s.controller->IsRunningToolpath());
}

// The box about a refused line counts the job's own lines that the machine holds, never the line
// that closes the job.
TEST(GrblController, TheLinesHeldAfterARefusalAreTheJobsOwn) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  // Every line is on its way before the refusal comes back.
  s.fake.SetLineTime(30ms);
  s.controller->RunToolpath(MakeJobFile("G1 X1 F100\nG999\nG0 X2\nG0 X3\n"));
  ASSERT_TRUE(s.PumpUntil([&] { return !s.recorder.lineRefusals.empty(); }));
  ASSERT_TRUE(s.PumpUntil([&] { return s.FakeHasLine(kClosingLine); })) << "the closing line was on its way too";
  EXPECT_EQ(s.recorder.lineRefusals[0].laterLines, 2);
}

// A job's lines go out a batch at a time (JobReader): a line taken only at rest that begins a
// batch waits behind the closing line as any does.
TEST(GrblController, ASystemCommandThatBeginsABatchOfTheJobWaitsAsAnyDoes) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  const size_t before = s.fake.LineCount();
  std::string job = "G21 G90\n";
  for (size_t line = 2; line <= JobReader::kBatchLines; ++line) job += "G1 X" + std::to_string(line % 10) + " F5000\n";
  job += "$#\nG1 X5\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.stopped.empty(); }));
  ASSERT_EQ(s.recorder.finished, 1);
  const std::vector<std::string> taken = s.fake.Lines();
  EXPECT_EQ(TakenBefore(std::vector<std::string>(taken.begin() + static_cast<long>(before), taken.end()), "$#"),
            kClosingLine);
}

// When only Feedwell's own line waits (the closing line, or the one before a line taken only at
// rest), the words about a silent machine say what it was doing: finishing the job's last moves,
// or the moves before that line; never that the job waits at a line already answered.
TEST(GrblController, ASilenceWhileOnlyFeedwellsOwnLineWaitsSaysWhatTheMachineWasFinishing) {
  Session closing(kGrbl1), before(kGrbl1), lost(kGrbl1);
  const std::vector<Session*> sessions = {&closing, &before, &lost};
  for (Session* s : sessions) {
    ASSERT_TRUE(s->Connect());
    ASSERT_TRUE(s->Settle());
  }
  // Long moves: their lines are answered at once, and the line after them waits.
  closing.fake.SetMotionTime(40s);
  before.fake.SetMotionTime(40s);
  closing.controller->RunToolpath(MakeJobFile("G1 X1 F100\nG1 X2\n"));
  before.controller->RunToolpath(MakeJobFile("G1 X1 F100\nG1 X2\n$#\n"));
  lost.fake.GarbleAnswerOfLine(lost.fake.LineCount() + 3);
  lost.controller->RunToolpath(MakeJobFile("G1 X1 F100\nG1 X2\n"));
  ASSERT_TRUE(PumpAll(sessions, [&] {
    return closing.recorder.progress.size() == 2 && before.recorder.progress.size() == 2 &&
           lost.recorder.progress.size() == 2;
  }, 10s));
  const auto sentClosingLine = [](const Session& s) {
    return std::count(s.recorder.sent.begin(), s.recorder.sent.end(), kClosingLine + "\n") == 1;
  };
  ASSERT_TRUE(PumpAll(sessions, [&] { return sentClosingLine(closing) && sentClosingLine(before); }, 10s));
  closing.fake.SetSilent(true);
  before.fake.SetSilent(true);
  ASSERT_TRUE(PumpAll(sessions, [&] {
    return !closing.recorder.silences.empty() && !before.recorder.silences.empty() && !lost.recorder.silences.empty();
  }, 25s));
  EXPECT_EQ(closing.recorder.silences[0].text, "Nothing has come from the machine on " + closing.fake.PortName() +
                                                   " for 10 seconds; it was finishing the job's last moves.");
  EXPECT_EQ(before.recorder.silences[0].text, "Nothing has come from the machine on " + before.fake.PortName() +
                                                  " for 10 seconds; it was finishing the moves before line 3.");
  EXPECT_EQ(lost.recorder.silences[0].text,
            "The machine on " + lost.fake.PortName() +
                " reports that it is at rest, but has not confirmed for 10 seconds that it has finished the job's last "
                "moves: the answer may have been lost on the line.");
}

// A pause of Feedwell itself (a stopped process, a suspended computer) is no silence of the
// machine: its answers wait on the port meanwhile, and the time that nothing read them counts for
// nothing.
TEST(GrblController, APauseOfFeedwellIsNoSilenceOfTheMachine) {
  Session s(kGrbl1);
  ASSERT_TRUE(s.Connect());
  ASSERT_TRUE(s.Settle());
  s.fake.SetLineTime(20ms);
  std::string job;
  for (int i = 1; i <= 100; ++i) job += "G0 X" + std::to_string(i) + "\n";
  s.controller->RunToolpath(MakeJobFile(job));
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.progress.size() >= 10; }));
  // No update for longer than the silence rule's ten seconds, while the answers wait on the link.
  s.fake.SetOutputHeld(true);
  std::this_thread::sleep_for(11s);
  s.fake.SetOutputHeld(false);
  ASSERT_TRUE(s.PumpUntil([&] { return s.recorder.finished == 1 || !s.recorder.silences.empty(); }));
  EXPECT_TRUE(s.recorder.silences.empty()) << s.recorder.silences[0].text;
  EXPECT_EQ(s.recorder.finished, 1);
}

}  // namespace
