#include "feedwell/controllers/UnfinishedLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the machine showed, in order: a line answered (moving or not), the moves held by a report,
// or everything run.
struct Step {
  enum { Moving, Still, Held, AllRun } kind;
  int value;
};

// The oldest line that may not have finished after each table's steps: the moves held are those of
// the last lines known to move, and what stands before the oldest of them has run.
TEST(UnfinishedLines, TheOldestLineThatMayNotHaveFinished) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    // 0: every line answered has run.
    int first;
  } cases[] = {
      {"nothing shown: every line answered", {{Step::Moving, 1}, {Step::Moving, 2}, {Step::Still, 3}}, 1},
      {"three moves held of five", {{Step::Moving, 1}, {Step::Moving, 2}, {Step::Moving, 3}, {Step::Moving, 4},
                                    {Step::Moving, 5}, {Step::Held, 3}}, 3},
      {"lines that do not move before the oldest held have run",
       {{Step::Moving, 1}, {Step::Still, 2}, {Step::Moving, 3}, {Step::Still, 4}, {Step::Moving, 5}, {Step::Held, 2}}, 3},
      {"lines that do not move after it may not have finished",
       {{Step::Moving, 1}, {Step::Moving, 2}, {Step::Still, 3}, {Step::Held, 1}}, 2},
      {"more moves held than lines known to move (an arc): none has surely run",
       {{Step::Still, 1}, {Step::Moving, 2}, {Step::Moving, 3}, {Step::Held, 5}}, 1},
      {"none held", {{Step::Moving, 1}, {Step::Moving, 2}, {Step::Held, 0}}, 0},
      {"lines answered after the report", {{Step::Moving, 1}, {Step::Moving, 2}, {Step::Held, 0}, {Step::Moving, 3}}, 3},
      {"a report says nothing of earlier lines that it already dropped",
       {{Step::Moving, 1}, {Step::Moving, 2}, {Step::Held, 1}, {Step::Held, 2}}, 2},
      {"all run", {{Step::Moving, 1}, {Step::AllRun, 0}, {Step::Still, 2}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnfinishedLines lines;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Moving:
          lines.Answered(step.value, true);
          break;
        case Step::Still:
          lines.Answered(step.value, false);
          break;
        case Step::Held:
          lines.Held(step.value);
          break;
        case Step::AllRun:
          lines.AllRun();
          break;
      }
    }
    EXPECT_EQ(lines.Empty(), c.first == 0);
    if (c.first != 0) {
      EXPECT_EQ(lines.First(), c.first);
    }
  }
}

// With no report of the moves held, the planner's size bounds them: of 300 moving lines answered,
// each followed by that bound (Grbl's 254), the last 254 may not have finished, from line 47; a
// line that does not move after them changes nothing of that.
TEST(UnfinishedLines, ThePlannersSizeBoundsTheMovesHeld) {
  UnfinishedLines lines;
  for (int line = 1; line <= 300; ++line) {
    lines.Answered(line, true);
    lines.Held(254);
  }
  EXPECT_EQ(lines.First(), 47);
  lines.Answered(301, false);
  lines.Held(254);
  EXPECT_EQ(lines.First(), 47);
}

}  // namespace
