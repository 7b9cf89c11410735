/*
 * Runs a table of cases through LineRestart: each row's kind, tag and check mode build one, and
 * the three fields its Read() returns are compared with the row. The rows share no state, so their
 * order is free.
 */
#include "feedwell/controllers/LineRestart.h"

#include <gtest/gtest.h>

namespace {

using Kind = GrblSystemCommand::Kind;
using After = LineRestart::After;
using State = LineRestart::CheckMode::State;

// The reading of a record, row by row: the kind of line, whose it is and the check mode as the
// board reads it.
TEST(LineRestart, IsReadRowByRow) {
  constexpr int kJob = 7;
  constexpr int kCommand = 0;
  const struct {
    const char* name;
    Kind kind;
    int tag;
    // The number beside the state is the tag of whoever entered check mode: 7 is this job, 6 an
    // earlier job, 0 a command. It decides Asked when the job sends $C: {On, 7} gives true, while
    // {On, 6} and {On, 0} give false, though all three restart.
    LineRestart::CheckMode mode;
    bool alone;
    After accepted;
    bool asked;
  } rows[] = {
      {"$C entering check mode", Kind::CheckMode, kJob, {State::Off, 0}, true, After::EntersCheckMode, true},
      {"$C leaving the job's own check mode", Kind::CheckMode, kJob, {State::On, kJob}, true, After::Restart, true},
      {"$C leaving a command's check mode", Kind::CheckMode, kJob, {State::On, 0}, true, After::Restart, false},
      {"$C leaving an earlier job's check mode", Kind::CheckMode, kJob, {State::On, 6}, true, After::Restart, false},
      {"a command's $C leaving a job's check mode", Kind::CheckMode, kCommand, {State::On, kJob}, true, After::Restart,
       true},
      {"$C in a check mode not known", Kind::CheckMode, kJob, {State::Unknown, 0}, true, After::RestartOrCheckMode, false},
      {"a command's $C in a check mode not known", Kind::CheckMode, kCommand, {State::Unknown, 0}, true,
       After::RestartOrCheckMode, true},
      {"$RST=$", Kind::RestoreSettings, kJob, {State::Off, 0}, true, After::Restart, true},
      {"$RST=#", Kind::ClearParameters, kJob, {State::Unknown, 0}, true, After::Restart, true},
      {"$RST=* in check mode, which refuses it", Kind::RestoreAll, kJob, {State::On, 0}, true, After::Restart, true},
      {"G-code", Kind::None, kJob, {State::On, 0}, false, After::Nothing, false},
      {"$H", Kind::Home, kJob, {State::Off, 0}, false, After::Nothing, false},
  };
  for (const auto& row : rows) {
    // Names the row in a failure message; the EXPECT checks below do not stop the loop, so the
    // remaining rows still run.
    SCOPED_TRACE(row.name);
    const LineRestart::Reading reading = LineRestart(row.kind, row.tag, row.mode).Read();
    EXPECT_EQ(reading.GoesAlone, row.alone);
    EXPECT_EQ(reading.Accepted, row.accepted);
    EXPECT_EQ(reading.Asked, row.asked);
  }
}

}  // namespace
