#pragma once
// Whether a machine is at rest, and whether it owes an answer, as its firmware tells it: judged
// once for each firmware and asked wherever it matters (the silence watch, the job's end, the halt
// after a stopped job), so that each judges alike. These defaults fit a firmware that answers a
// line once it has taken it and a status query at once; a firmware that differs says so.

#include <functional>
#include <optional>
#include <string_view>

#include "feedwell/controllers/MachineState.h"

class MachineRest {
 public:
  virtual ~MachineRest() = default;

  // Seconds the machine may spend on the line, reporting that it is at rest meanwhile, before it
  // answers it: a dwell is answered once it is over. Here "G4 P<p> S<s>", as Smoothie reads it:
  // S seconds, and P milliseconds unless it is set to read G-code as Grbl does, in seconds; the
  // longer reading is taken.
  virtual double AnswerDelay(std::string_view line) const;
  // Seconds the machine may answer nothing at all, not even a status query, while it runs the
  // line; 0 when it answers as ever.
  virtual double Deafness(std::string_view line) const;
  // The line a job ends with, which the machine answers only once it has run everything before
  // it: its answer shows the job's end. Empty for none: then a report of rest after the last line's
  // answer shows it.
  virtual std::string_view ClosingLine() const;
  // A report of this state, once every line of a job is answered, shows that the machine ran them
  // all: by default rest (Idle, or Check).
  virtual bool ShowsJobEnd(MachineStateKind state) const;
  // What the machine may still run behind a job's lines that it has taken: nothing (it has run
  // them all, or they move nothing), moves, or a jog.
  enum class Running { Nothing, Moves, Jog };
  // What a line of a job waits for before it goes out, where the machine would refuse it while it
  // runs what the lines before it left: nothing; the answer to the closing line, sent before it,
  // which shows that the moves before it have run; or a status report of rest, read once every
  // line before it is answered, which shows that a jog before it has ended.
  enum class Wait { Nothing, ClosingLine, ReportOfRest };
  struct Turn {
    Wait Before;
    // What the machine may run once it has taken the line after that wait.
    Running After;
  };
  // The line's turn behind lines that may still run this. By default a line waits for nothing.
  virtual Turn TurnOf(std::string_view line, Running running) const;
  // After the line the machine answers none until it is reset: no closing line follows it.
  virtual bool PutsToSleep(std::string_view line) const;
  // In this state the machine takes no line until it is reset.
  virtual bool Asleep(MachineStateKind state) const;
  // The line surely gives the machine moves to plan (a line that may, but need not, is none).
  // None by default.
  virtual bool SurelyMoves(std::string_view line) const;
  // The most moves the machine can hold planned, whatever it is set to: none known by default.
  virtual std::optional<int> MostMovesHeld() const { return std::nullopt; }

 protected:
  // The seconds of a dwell line ("G4 P1.5", "N20 G04 P3"): the sum of the words of the letters
  // given that it holds, read as seconds; 0 for any other line.
  static double DwellSeconds(std::string_view line, std::string_view secondsWords);
  // Reads the line's words, a letter (upper case) and its number each, up to the first byte that
  // begins none (its line feed); false when a letter has no number.
  static bool ReadWords(std::string_view line, const std::function<void(char letter, double value)>& word);
};
