#pragma once
// Tells a silent machine from a busy one during a job. A board that stops answering, or whose
// answer to a line was garbled on the way, leaves the job waiting for ever with nothing to show
// for it; this watch finds either after a while, so that the user can be asked. Outside a job it
// finds a connected board that stopped answering, which would otherwise look ready for ever.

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
  // On every update; a finding once, until Restart.
  Finding Tick(double elapsedSeconds, bool lineInFlight, bool atRest);

 private:
  bool asked_ = false;
  bool told_ = false;
  double unheard_ = 0.0;
  double unanswered_ = 0.0;
};
