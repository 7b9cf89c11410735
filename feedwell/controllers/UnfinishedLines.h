#pragma once
// The lines of a job that the machine has answered and may not have finished, oldest first. A
// machine answers a line once it has planned its moves, and runs them after: when a job stops, the
// line that the machine was in is the oldest of these, and the lines after it up to the last
// answered may not have run in full. What the machine shows tells which have finished: the answer
// to a line that it answers only once every move before it has run (the closing line), and a
// status report that tells how many moves its planner holds (Grbl's block count). The moves held
// are those of the last answered lines that move, one block or more each (an arc is many): so the
// lines before the last that many lines known to move have run, whatever else moved among them.
// Without such evidence every answered line may not have finished, of those that move as many as
// the machine can hold planned (MachineRest::MostMovesHeld).

#include <cstddef>
#include <deque>

class UnfinishedLines {
 public:
  // The line answered; moves: its text surely gives the machine moves to plan.
  void Answered(int line, bool moves);
  // Every line answered so far has run.
  void AllRun();
  // The machine holds at most this many moves after the answers so far: as a report tells, or as
  // many as its planner can hold.
  void Held(int moves);

  bool Empty() const { return lines_.empty(); }
  // The oldest line that may not have finished; with Empty false.
  int First() const { return lines_.front().Number; }

 private:
  struct Line {
    int Number;
    bool Moves;
  };
  std::deque<Line> lines_;
  // Those of lines_ that move.
  std::size_t moving_ = 0;
};
