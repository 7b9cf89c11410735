#pragma once
// Tells a silent machine from a busy one during a job. A board that stops answering, or whose
// answer to a line was garbled on the way, leaves the job waiting for ever with nothing to show
// for it; this watch finds either after a while, so that the user can be asked. Outside a job it
// finds a connected board that stopped answering, which would otherwise look ready for ever. What
// the machine owes comes from its firmware's judgement (MachineRest): a dwell's own time and a
// homing cycle are no silence. Nor is it found that nothing came while what the machine sent waits
// unread on the port (Feedwell was stopped, or slow to read it).

#include <functional>

class SilenceWatch {
 public:
  static constexpr double LimitSeconds = 10.0;

  enum class Finding {
    None,
    // A line in flight has had no answer for the limit while the machine reports that it is at
    // rest: its answer is lost.
    LineUnanswered,
    // Nothing at all has come from the machine for the limit since it was last sent something.
    NothingHeard,
  };

  // Everything counts from now, and a finding is told again.
  void Restart() { *this = SilenceWatch(); }
  // Something went to the machine that it answers (a line, a status query).
  void Asked() { asked_ = true; }
  // A reply came; answeredLine when it answered a line in flight.
  void Heard(bool answeredLine);

  // What the machine owes at an update.
  struct Owed {
    // A line has gone out and has had no answer.
    bool LineInFlight = false;
    // The machine reports that it is at rest (where an answer lost on the line matters).
    bool AtRest = false;
    // Seconds the oldest line in flight may keep its answer while the machine reports rest.
    double AnswerDelay = 0.0;
    // Seconds the machine may answer nothing while it runs a line in flight.
    double Deafness = 0.0;
    // Bytes from the machine wait unread on the port; asked only before a finding of nothing
    // heard.
    std::function<bool()> Unread;
  };
  // On every update; a finding once, until Restart.
  Finding Tick(double elapsedSeconds, const Owed& owed);
  // The silence, in whole seconds, that the last finding told.
  int ToldSeconds() const { return toldSeconds_; }

 private:
  bool asked_ = false;
  bool told_ = false;
  double unheard_ = 0.0;
  // The time the oldest line in flight has gone unanswered while the machine reported rest.
  double unanswered_ = 0.0;
  int toldSeconds_ = 0;
};
