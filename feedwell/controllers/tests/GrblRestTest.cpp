// What a Grbl machine owes, line by line, and the evidence of rest after a feed hold, report by
// report, on a clock of the test's own.
#include "feedwell/controllers/GrblRest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = GrblRest::Clock;
using Kind = MachineStateKind;

// At a time after the hold: a query goes out, or a report comes (with what it shows), and whether
// that report shows the machine at rest.
struct Step {
  std::chrono::milliseconds at;
  bool query;
  Kind state = Kind::Hold;
  std::optional<int> subState = std::nullopt;
  // The X of the position the report carries; none: it carries none.
  std::optional<double> x = 0.0;
  bool rests = false;
};

struct Case {
  const char* name;
  bool tellsHoldEnd;
  // Queries sent before the hold, still unanswered when it goes out.
  int queriesBefore;
  std::vector<Step> steps;
};

Step Query(int ms) { return {std::chrono::milliseconds(ms), true}; }
Step Report(int ms, Kind state, std::optional<int> subState, std::optional<double> x, bool rests) {
  return {std::chrono::milliseconds(ms), false, state, subState, x, rests};
}

TEST(GrblRest, RestsOnlyOnEvidenceFromQueriesAfterTheHold) {
  const std::vector<Case> cases = {
      {"1.1: slowing down, then complete", true, 0,
       {Query(1), Report(2, Kind::Hold, 1, 5, false), Query(3), Report(4, Kind::Hold, 0, 7, true)}},
      {"1.1: a report of a query before the hold tells nothing", true, 1,
       {Query(1), Report(2, Kind::Idle, std::nullopt, 7, false), Report(3, Kind::Idle, std::nullopt, 7, true)}},
      {"1.1: the door at rest, and opening", true, 0,
       {Query(1), Report(2, Kind::Door, 2, 7, false), Query(3), Report(4, Kind::Door, 1, 7, true)}},
      {"1.1: running or jogging is never rest", true, 0,
       {Query(1), Report(2, Kind::Run, std::nullopt, 7, false), Query(3), Report(4, Kind::Queue, std::nullopt, 7, false)}},
      {"0.9: two reports read at once", false, 0,
       {Query(1), Query(1), Report(2, Kind::Hold, std::nullopt, 7, false), Report(2, Kind::Hold, std::nullopt, 7, false)}},
      {"0.9: the same position asked apart", false, 0,
       {Query(1), Report(2, Kind::Hold, std::nullopt, 7, false), Query(100), Report(101, Kind::Hold, std::nullopt, 7, false),
        Query(252), Report(253, Kind::Hold, std::nullopt, 7, true)}},
      {"0.9: a position that moved starts afresh", false, 0,
       {Query(1), Report(2, Kind::Hold, std::nullopt, 6, false), Query(300), Report(301, Kind::Hold, std::nullopt, 7, false),
        Query(400), Report(401, Kind::Hold, std::nullopt, 7, false), Query(560), Report(561, Kind::Hold, std::nullopt, 7, true)}},
      {"0.9: a report without a position is no evidence, and keeps the earlier one", false, 0,
       {Query(1), Report(2, Kind::Hold, std::nullopt, 7, false), Query(300),
        Report(301, Kind::Hold, std::nullopt, std::nullopt, false), Query(600),
        Report(601, Kind::Hold, std::nullopt, 7, true)}},
      {"0.9: running in between", false, 0,
       {Query(1), Report(2, Kind::Hold, std::nullopt, 7, false), Query(300), Report(301, Kind::Run, std::nullopt, 7, false),
        Query(600), Report(601, Kind::Hold, std::nullopt, 7, false)}},
      // Three queries answered by one report: the next report is taken for the answer to the
      // oldest left, or to a later one once that is a round trip old; the report after it counts.
      {"0.9: queries answered together", false, 0,
       {Query(1), Query(2), Query(3), Report(4, Kind::Hold, std::nullopt, 7, false), Query(1300),
        Report(1301, Kind::Hold, std::nullopt, 7, false), Query(1600), Report(1601, Kind::Hold, std::nullopt, 7, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrblRest rest(c.tellsHoldEnd ? GrblDialect::Grbl11 : GrblDialect::Grbl09);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < c.queriesBefore; ++i) rest.QuerySent(start - 10ms);
    rest.HoldSent(start);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.query) {
        rest.QuerySent(start + step.at);
        continue;
      }
      std::optional<geVector3> position;
      if (step.x) position = geVector3(*step.x, 0, 0);
      EXPECT_EQ(rest.Reported({step.state, step.subState, position}, start + step.at), step.rests)
          << "step " << i;
    }
  }
}

TEST(GrblRest, Grbl09AsksAgainOnlyOnceAReportCanAddEvidence) {
  GrblRest rest(GrblDialect::Grbl09);
  const Clock::time_point start = Clock::now();
  rest.HoldSent(start);
  EXPECT_TRUE(rest.WorthAsking(start));
  rest.QuerySent(start);
  rest.Reported({Kind::Hold, std::nullopt, geVector3(7, 0, 0)}, start + 5ms);
  EXPECT_FALSE(rest.WorthAsking(start + 100ms));
  EXPECT_TRUE(rest.WorthAsking(start + 5ms + GrblRest::StillnessSpan));
  EXPECT_TRUE(GrblRest(GrblDialect::Grbl11).WorthAsking(start)) << "Grbl 1.1 tells the hold's end in any report";
}

// A dwell is answered once it is over; a homing cycle answers nothing for as long as the
// machine's settings let it last.
TEST(GrblRest, ADwellKeepsItsAnswerAndAHomingCycleEverything) {
  GrblRest rest(GrblDialect::Grbl11);
  const struct {
    const char* line;
    double answerDelay;
  } dwells[] = {{"G4 P12\n", 12}, {"N20 G04 P1.5\n", 1.5}, {"g4p3", 3}, {"G4\n", 0}, {"G40 P2\n", 0},
                {"G10 L2 P1 X0\n", 0}, {"G1 X4 F100\n", 0}, {"$H\n", 0}, {"G4 P2 S12000\n", 2}};
  for (const auto& dwell : dwells) EXPECT_EQ(rest.AnswerDelay(dwell.line), dwell.answerDelay) << dwell.line;
  EXPECT_EQ(MachineRest().AnswerDelay("G4 S3 P1500\n"), 1503) << "Smoothie's seconds, and P at its longer reading";
  EXPECT_EQ(rest.Deafness("G4 P12\n"), 0);
  EXPECT_EQ(rest.Deafness("$$\n"), 0);
  EXPECT_EQ(rest.Deafness("$H\n"), 600) << "ten minutes while the settings are not known";
  grbl_replies::TimingSettings& homing = rest.Settings();
  homing.Feed = 25;
  homing.Seek = 500;
  homing.PullOff = 1;
  homing.Debounce = 250;
  homing.Travel[0] = homing.Travel[1] = 200;
  EXPECT_EQ(rest.Deafness("$H\n"), 600) << "one axis not known";
  homing.Travel[2] = 200;
  // Each axis: 1.5 * 200 / 500 + 11 * 1 / 25 minutes; twelve debounce delays; all twice over.
  EXPECT_NEAR(rest.Deafness("$H\n"), 2 * (60 * 3 * (0.6 + 0.44) + 12 * 0.25), 1e-9);
  EXPECT_EQ(rest.Deafness("$HX\n"), rest.HomingSeconds());
  rest.ForgetSettings();
  EXPECT_EQ(rest.Deafness("$H\n"), 600);
}

// A hold brings every axis to rest within its maximum rate over its acceleration: the wait for
// the sign of it is four times the longest such stop and five seconds, or a minute while the
// machine has not told those settings.
TEST(GrblRest, AStopIsWaitedForAsLongAsTheSettingsLetItLast) {
  GrblRest rest(GrblDialect::Grbl11);
  EXPECT_EQ(rest.StopSeconds(), 60);
  grbl_replies::TimingSettings& s = rest.Settings();
  s.Rate[0] = 6000;
  s.Rate[1] = 3000;
  s.Rate[2] = 600;
  s.Acceleration[0] = 100;
  s.Acceleration[1] = 50;
  EXPECT_EQ(rest.StopSeconds(), 60) << "one axis not known";
  s.Acceleration[2] = 0;
  EXPECT_EQ(rest.StopSeconds(), 60) << "no acceleration";
  s.Acceleration[2] = 25;
  // 100 mm/s from X's rate, at Z's 25 mm/s²: 4 s.
  EXPECT_NEAR(rest.StopSeconds(), 4 * 4.0 + 5, 1e-9);
  rest.ForgetSettings();
  EXPECT_EQ(rest.StopSeconds(), 60);
}

// What a job's line waits for behind what the lines before it may still run, as each dialect
// reads it, and what the machine may run after it; Grbl 1.1's sleep.
// The lines that surely give Grbl moves to plan, as their words tell: one that may not (an origin,
// a position, a stored position, a tool length offset) is none, nor is a line of words not read.
TEST(GrblRest, TheLinesThatSurelyMove) {
  const GrblRest grbl1(GrblDialect::Grbl11);
  const GrblRest grbl09(GrblDialect::Grbl09);
  // However Grbl was built, its planner holds at most 254 blocks (its indices are bytes, one slot free).
  EXPECT_EQ(grbl1.MostMovesHeld(), 254);
  EXPECT_EQ(grbl09.MostMovesHeld(), 254);
  for (const char* line : {"G1 X1 F100\n", "N7 G1 X7\n", "X5\n", "g0z-1\n", "G2 X1 Y1 I1\n", "G38.2 Z-5 F100\n",
                           "G53 G0 Z0\n"}) {
    EXPECT_TRUE(grbl1.SurelyMoves(line)) << line;
    EXPECT_TRUE(grbl09.SurelyMoves(line)) << line;
  }
  EXPECT_TRUE(grbl1.SurelyMoves("$J=G91 X1 F100\n"));
  EXPECT_FALSE(grbl09.SurelyMoves("$J=G91 X1 F100\n")) << "Grbl 0.9 refuses it";
  for (const char* line : {"G21\n", "M3 S1000\n", "G4 P0\n", "G10 L2 P0 X0\n", "G92 X0 Y0\n", "G28 X0\n",
                           "G28.1\n", "G30 Z5\n", "G43.1 Z2\n", "$H\n", "$C\n", "$N0=G1X9F100\n", "F600\n"}) {
    EXPECT_FALSE(grbl1.SurelyMoves(line)) << line;
  }
}

TEST(GrblRest, TheTurnOfAJobsLine) {
  using Running = MachineRest::Running;
  using Wait = MachineRest::Wait;
  constexpr Running kNothing = Running::Nothing, kMoves = Running::Moves, kJog = Running::Jog;
  constexpr Wait kGo = Wait::Nothing, kClosing = Wait::ClosingLine, kReport = Wait::ReportOfRest;
  const struct {
    const char* line;
    GrblDialect firmware;
    // What it waits for behind nothing, behind moves and behind a jog; what may run after it.
    Wait behindNothing, behindMoves, behindJog;
    Running after;
  } lines[] = {
      // Taken only at rest.
      {"$SLP\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      // A homing cycle of every axis runs the start-up lines after it, which may move.
      {"$H\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kMoves},
      {"$H\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kMoves},
      {"$HX\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kMoves},
      {"$HX\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      {"$#\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      {"$$\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      // Leaving check mode restarts the board, which runs its start-up lines.
      {"$c\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kMoves},
      {"$C\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kMoves},
      {"$100=250\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      {"$130.0=773\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kNothing},
      {"$ 22 = 1\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      {"$RST=*\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kMoves},
      {"$RST=$\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kMoves},
      // The block of a start-up line runs as it is stored.
      {"$N0=G21\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kMoves},
      {"$N0=G1X900F100\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kMoves},
      {"$N\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kNothing},
      {"$I\n", GrblDialect::Grbl11, kGo, kClosing, kReport, kNothing},
      // Grbl 0.9 reads a jog as a number it cannot read, which it refuses only at rest.
      {"$J=G91 X1 F100\n", GrblDialect::Grbl09, kGo, kClosing, kReport, kNothing},
      // Taken at any time: what runs goes on.
      {"$G\n", GrblDialect::Grbl11, kGo, kGo, kGo, kJog},
      {"$X\n", GrblDialect::Grbl09, kGo, kGo, kGo, kJog},
      {"$\n", GrblDialect::Grbl11, kGo, kGo, kGo, kJog},
      // Grbl 1.1's jog: while Idle or jogging.
      {"$J=G91 X1 F100\n", GrblDialect::Grbl11, kGo, kClosing, kGo, kJog},
      // G-code, the closing line too: not during a jog.
      {"G1 X1\n", GrblDialect::Grbl11, kGo, kGo, kReport, kMoves},
      {"G4 P0\n", GrblDialect::Grbl11, kGo, kGo, kReport, kMoves},
      {"G1 X1\n", GrblDialect::Grbl09, kGo, kGo, kReport, kMoves},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.line);
    const GrblRest rest(line.firmware);
    EXPECT_EQ(rest.TurnOf(line.line, kNothing).Before, line.behindNothing);
    EXPECT_EQ(rest.TurnOf(line.line, kMoves).Before, line.behindMoves);
    EXPECT_EQ(rest.TurnOf(line.line, kJog).Before, line.behindJog);
    const Running after = rest.TurnOf(line.line, kJog).After;
    EXPECT_EQ(after, line.after);
  }
  const GrblRest rest(GrblDialect::Grbl11);
  EXPECT_TRUE(rest.PutsToSleep("$slp\n"));
  EXPECT_FALSE(rest.PutsToSleep("$SLPX\n"));
  EXPECT_FALSE(GrblRest(GrblDialect::Grbl09).PutsToSleep("$SLP\n")) << "Grbl 0.9 has no sleep";
  EXPECT_TRUE(rest.Asleep(MachineStateKind::Sleep));
  EXPECT_FALSE(rest.Asleep(MachineStateKind::Idle));
}

}  // namespace
