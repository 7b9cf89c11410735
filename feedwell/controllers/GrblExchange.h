#pragma once
// Where a Grbl controller stands in its exchange with the board: between the opening of the port
// and the board's greeting, after a reset of ours, and while a halt waits for the machine to come
// to rest. The exchange is in one phase at a time, and
// each phase names what ends it; the controller carries out the steps it gives (a question, a
// reset, a notice) and tells it what the board said.
//
// Why each rule holds:
// - A board that does not reset when its port opens (a native USB board, one that was already
//   running, one whose greeting went out before the port was opened) never greets on its own. So
//   it is asked for its status every few seconds until it greets (GreetingWait), and a question
//   that finds no answer is told the user.
// - A board at rest that answers without having greeted is reset so that it greets, a moment after
//   the update that read the answer: a greeting that came with the answer, or right behind it (a
//   board that started afresh of itself), is read first and makes the reset needless. A board in
//   motion is never reset, only waited for: a reset in motion loses the position.
// - Every reset of ours (that one, an emergency stop, the end of a halt) owes its greeting. A
//   healthy board greets within a second of a soft reset, a board that restarts whole within two;
//   one whose greeting does not come within GreetingAfterResetSeconds (a welcome line lost on the
//   line, a reset byte the board did not take) is told, and reset again at its next answer at
//   rest, until it greets.
// - A greeting of the board's own may be on its way as a reset of ours goes out, and the reset's
//   own then follows it. So every greeting belongs to the reset until the board has answered after
//   one of them: it answers in the order it was asked, and a question sent after a greeting is
//   answered after whatever the reset made it say. Until that answer, what would go to the board
//   may reach it before the reset takes, or be lost with a second greeting: lines wait.
// - After a line that makes the board start afresh ("$C" leaving check mode, "$RST="), its
//   greeting is the restart it was asked for, not one of its own: the streamer's record of the
//   line tells (LineRestart).
// - A halt (the user stopped the job) holds the machine, and resets it only once it has shown that
//   it is at rest (GrblRest): Grbl keeps its position over a reset after a hold that is complete,
//   and what it held of the job is gone with its buffer. Nothing else goes to the board meanwhile:
//   the reset would lose it, or the board would run it. Whether the position was kept is told once
//   the board has answered after the reset's greeting: it starts in Alarm when it lost it, and so
//   does an alarm since the hold.
// - The sign of rest may never come (a board that keeps reporting "Hold:1" with its axes still, a
//   Grbl 0.9 whose reports carry no position). So the wait for it has a bound (GrblRest::
//   StopSeconds), and at the bound the user is asked whether to wait on, for another bound, or to
//   reset the machine now, which loses the position if it still moves.
// - The status queries of ours are counted as they go out, so that their reports are not echoed,
//   and no second poll goes out while one is unanswered within a poll interval.

#include <optional>
#include <string>

#include "feedwell/controllers/GreetingWait.h"
#include "feedwell/controllers/ICNCController.h"

class GrblExchange {
 public:
  static constexpr double GreetingAfterResetSeconds = 5.0;

  enum class Phase {
    // The port is closed. Ends: its opening (Unconfirmed).
    Closed,
    // The port is open and the board has not greeted; it is asked for its status. Ends: its
    // greeting (Ready); an answer at rest, a moment after the update that read it (Step::Reset,
    // ResetSent).
    Unconfirmed,
    // A reset of ours went out and its greeting is owed. Ends: the greeting (Greeted); no greeting
    // within GreetingAfterResetSeconds and an answer at rest (Step::ResetAgain, ResetSent anew).
    ResetSent,
    // The board greeted after a reset of ours. Ends: its next status report (Ready; after a halt's
    // reset, with what became of the position).
    Greeted,
    // Connected, and nothing owed. Ends: a reset of ours (ResetSent), a halt (Holding). A greeting
    // here is a restart of the board's own, unless a line asked for it.
    Ready,
    // A halt's hold went out and the machine may still slow down. Ends: a report that shows it at
    // rest (Report::RestShown: the controller resets it, ResetSent); the bound (the user is asked,
    // RestUnshown); a greeting of the board's own (Ready); an emergency stop (ResetSent).
    Holding,
    // The bound passed without a sign of rest, and the user is asked. Ends: a report that shows
    // rest (the question withdrawn, Report::RestShown); the answer to wait (Holding, for another
    // bound) or to reset now (ResetSent); a greeting of the board's own (Ready, the question
    // withdrawn); an emergency stop (ResetSent, the question withdrawn).
    RestUnshown,
  };
  // Why a reset of ours went out: to make a board greet that has not yet, to stop the machine at
  // once, or to end a halt.
  enum class Reset { Start, Stop, Halt };
  // What the controller does at an update.
  enum class Step {
    Wait,             // nothing
    Ask,              // ask the board for its status
    AskAfterSilence,  // ask again, and tell that the last question found no answer
    Reset,            // the unconfirmed board is at rest: reset it so that it greets
    ResetAgain,       // it is at rest and has not greeted within the bound of our reset: reset again
    AskForRest,       // a halt waits: ask for the status if a report can add evidence (GrblRest)
  };
  // What a status report brings about.
  enum class Report {
    Nothing,
    Busy,          // the unconfirmed board moves: it is connected once it is idle
    ResetTaken,    // the board has taken our reset: what was told of its greeting is over
    PositionKept,  // the halt's reset was taken, and the position kept
    PositionLost,  // the halt's reset was taken, and the position lost
    RestShown,     // the halt's machine is at rest: reset it now
  };
  // What a greeting is.
  enum class Greeting {
    First,         // the board's first: it is connected
    OfOurReset,    // it belongs to a reset of ours: ask the board, so that its answer shows it took it
    AskedRestart,  // the restart the board was asked for
    OwnRestart,    // the board started afresh of itself
  };
  // The question about a rest that has not shown (its number, its text), and its withdrawal.
  struct Signals {
    ICNCController::QuestionSignal& RestUnshown;
    ICNCController::QuestionSignal& Withdrawn;
  };

  // questions: the questions until the greeting, restarted at each opening of the port. port: the
  // controller's port name, for what is told.
  GrblExchange(GreetingWait& questions, Signals signals, const std::string& port);

  Phase Now() const { return phase_; }
  // Queued lines stay queued: a reset of ours is owed its greeting or the answer after it, or is
  // about to go out, or a halt holds the machine.
  bool WithholdsLines() const;
  // From a halt's hold until its reset goes out.
  bool Halting() const { return phase_ == Phase::Holding || phase_ == Phase::RestUnshown; }

  void Opened();
  // Whatever was owed is forgotten, and a question open is withdrawn.
  void Closed();
  // A reset of ours went out for this reason. The resets of the steps Reset and ResetAgain are
  // noted when the steps are given.
  void ResetSent(Reset why);
  // A halt's feed hold is to go out, with the bound of its wait for rest in seconds; false, with
  // nothing changed, unless the board is connected and owes nothing: then there is nothing to halt.
  bool HoldSent(double boundSeconds);
  // The board raised an alarm, or reported Alarm: a halt under way, or its reset, lost the position.
  void AlarmRaised();
  // The board greeted; asked: after a line that asked for the restart (LineRestart).
  Greeting Greeted(bool asked = false);
  // A status report came. mayBeReset: its state is a rest in which the board may be reset (Idle,
  // Alarm, Check, Sleep), or a motion, or none for a state that is not of this firmware; restShown:
  // it shows the rest after a hold (GrblRest); inAlarm: it reports Alarm.
  Report Reported(std::optional<bool> mayBeReset, bool restShown, bool inAlarm);
  // On every update while the port is open.
  Step Tick(double elapsedSeconds);
  // The user's answers to the question about a rest that has not shown: true when the question was
  // that one, still asked. Wait on: the wait starts again with its bound. Reset now: the
  // controller resets the machine (ResetSent).
  bool WaitOn(int question);
  bool ResetNow(int question);

  // A status query of ours went out.
  void QuerySent();
  // A status report came; true when it answers a query of ours, and is not echoed.
  bool ReportCame();
  // A query of ours has had no report within this poll interval.
  bool QueryOutstanding() const { return queryOutstanding_; }
  // A poll interval has passed: an unanswered query no longer holds back the next.
  void PollDue() { queryOutstanding_ = false; }

 private:
  // Two of the application's updates.
  static constexpr double kResetDelay = 0.2;

  void EnterResetSent(Reset why);
  // The latest answer before the greeting tells the board's state: at rest, it may be reset.
  void NoteAnswer(bool atRest);
  void ForgetQueries();
  // The question about the rest is no longer asked, for the reason given.
  void Withdraw(const std::string& why);

  GreetingWait& questions_;
  Signals signals_;
  const std::string& port_;
  Phase phase_ = Phase::Closed;
  // ResetSent and Greeted: why the reset went out. ResetSent: the seconds since.
  Reset reset_ = Reset::Start;
  double sinceReset_ = 0.0;
  // Unconfirmed and ResetSent: the latest answer showed the board at rest, and the reset (again)
  // waits for the update that read it and a moment more; the seconds since that update (negative
  // until it).
  bool answeredAtRest_ = false;
  double sinceAtRest_ = -1.0;
  // Holding and RestUnshown: the bound, the seconds waited within it, the seconds since the hold.
  // From the hold until the position is told (Holding, RestUnshown, then ResetSent and Greeted of
  // the halt's reset): an alarm came. RestUnshown: the question asked (0 once answered).
  double bound_ = 0.0;
  double waited_ = 0.0;
  double sinceHold_ = 0.0;
  bool haltAlarm_ = false;
  int question_ = 0;
  // Status queries of ours: one unanswered in this poll interval; those not yet answered.
  bool queryOutstanding_ = false;
  int queriesUnanswered_ = 0;
};
