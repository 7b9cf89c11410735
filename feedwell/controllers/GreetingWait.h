#pragma once
// The questions to a board that has not greeted yet. A board that does not reset when its port
// opens (a native USB board, one that was already running, one whose greeting went out before the
// port was opened) never greets on its own: it is asked for its status every few seconds until it
// greets, and what it answers tells how to get the greeting (GrblExchange). A question that finds
// no answer is told the user.

class GreetingWait {
 public:
  enum class Step {
    Wait,             // nothing to ask yet
    Ask,              // ask the machine for its status
    AskAfterSilence,  // ask again: the last question went unanswered
  };

  // The port opened: the questions start afresh.
  void Restart() { *this = GreetingWait(); }
  // A reset went out: the next question waits a whole interval, since one right behind the reset
  // byte may be lost with the reset, and the question before it owes nothing.
  void ResetSent();
  // The machine answered the last question.
  void Answered() { answered_ = true; }
  // On every update until the machine greets. mayAsk false: a question that is due waits for a
  // later update.
  Step Tick(double elapsedSeconds, bool mayAsk = true);

 private:
  static constexpr double kAskInterval = 2.0;

  double sinceAsked_ = 0.0;
  bool asked_ = false;
  bool answered_ = false;
};
