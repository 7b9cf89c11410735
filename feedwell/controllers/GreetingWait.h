#pragma once
// The wait for a machine's greeting after its port opened. A board that does not reset when its
// port opens (a native USB board, one that was already running, one whose greeting went out
// before the port was opened) never greets on its own. So it is asked for its status every few
// seconds until it greets; what it answers tells the controller how to get the greeting, and a
// question that finds no answer is told the user.

class GreetingWait {
 public:
  enum class Step {
    Wait,             // nothing to do yet
    Ask,              // ask the machine for its status
    AskAfterSilence,  // ask again: the last question went unanswered
  };

  // The port opened: the wait starts afresh.
  void Restart();
  // On every update until the machine greets.
  Step Tick(double elapsedSeconds);
  // The machine answered the last question.
  void Answered() { answered_ = true; }
  // True only the first time after each opening: a machine at rest is reset once so that it greets.
  bool TakeReset();

 private:
  static constexpr double kAskInterval = 2.0;

  double elapsed_ = 0.0;
  bool asked_ = false;
  bool answered_ = false;
  bool resetTaken_ = false;
};
