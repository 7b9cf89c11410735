#pragma once
// The wait for a machine's greeting: after its port opened, and after each reset of ours.
//
// A board that does not reset when its port opens (a native USB board, one that was already
// running, one whose greeting went out before the port was opened) never greets on its own. So it
// is asked for its status every few seconds until it greets; what it answers tells the controller
// how to get the greeting, and a question that finds no answer is told the user.
//
// A machine at rest is reset so that it greets. The reset waits a moment after the update that read
// the answer: a greeting that came with the answer, or right behind it (a board that started afresh
// of itself), is read first and makes it needless. A reset of ours, this one or any later one (an
// emergency stop, the end of a halt), whose greeting does not come within
// GreetingAfterResetSeconds (a welcome line lost on the line, a reset byte the board did not take)
// is told, and the machine is reset again at its next answer at rest, until it greets.
//
// A greeting of the board's own may be on its way as a reset of ours goes out, and the reset's
// own greeting then follows it. So every greeting belongs to the reset until the machine has
// answered after one of them: it answers in the order it was asked, and a question sent after a
// greeting is answered after whatever the reset made it say. Until that answer, what would go to
// the machine may reach it before the reset takes, or be lost with a second greeting.

class GreetingWait {
 public:
  enum class Step {
    Wait,             // nothing to do yet
    Ask,              // ask the machine for its status
    AskAfterSilence,  // ask again: the last question went unanswered
    Reset,            // the machine is at rest: reset it, so that it greets
    ResetAgain,       // it is at rest and has not greeted within the bound of its last reset
  };

  // A healthy board greets within a second of a soft reset, a board that restarts whole within
  // two.
  static constexpr double GreetingAfterResetSeconds = 5.0;

  // The port opened: the wait starts afresh.
  void Restart();
  // A reset of ours went out: its greeting is owed, and the next question waits a whole interval
  // for it (a question right behind the reset byte may be lost with the reset).
  void ResetSent();
  // The machine greeted; true when the greeting belongs to a reset of ours.
  bool Greeted();
  // The machine answered the last question; at rest: it may be reset so that it greets. After the
  // greeting of a reset of ours, the answer shows that the machine has taken the reset.
  void Answered(bool atRest);
  // From a reset of ours until the machine has answered after its greeting.
  bool AwaitsReset() const { return reset_ != ResetTurn::None; }
  // An answer at rest waits for the Tick that may reset the machine: what would go to it meanwhile
  // is lost with the reset.
  bool AnsweredAtRest() const { return atRest_; }
  // On every update until the machine greets, and while a reset of ours awaits its greeting.
  Step Tick(double elapsedSeconds);

 private:
  static constexpr double kAskInterval = 2.0;
  // Two of the application's updates.
  static constexpr double kResetDelay = 0.2;

  enum class ResetTurn { None, Sent, Greeted };

  double sinceAsked_ = 0.0;
  // Since the last reset; negative before the first.
  double sinceReset_ = -1.0;
  ResetTurn reset_ = ResetTurn::None;
  bool asked_ = false;
  bool answered_ = false;
  bool atRest_ = false;
  // Since the update that read the answer at rest; negative until that update's Tick.
  double sinceAtRest_ = -1.0;
};
