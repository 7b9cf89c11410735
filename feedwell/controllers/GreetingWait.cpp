#include "feedwell/controllers/GreetingWait.h"

void GreetingWait::Restart() { *this = GreetingWait(); }

void GreetingWait::Answered(bool atRest) {
  answered_ = true;
  // The latest answer tells the machine's state.
  atRest_ = atRest;
  if (!atRest) sinceAtRest_ = -1.0;
}

GreetingWait::Step GreetingWait::Tick(double elapsedSeconds) {
  sinceAsked_ += elapsedSeconds;
  if (sinceReset_ >= 0.0) sinceReset_ += elapsedSeconds;
  if (atRest_) {
    // The time before the answer was read does not count.
    sinceAtRest_ = sinceAtRest_ < 0.0 ? 0.0 : sinceAtRest_ + elapsedSeconds;
    // No question meanwhile: the reset would follow right behind it.
    if (sinceAtRest_ < kResetDelay) return Step::Wait;
  }
  const bool atRest = atRest_;
  atRest_ = false;
  sinceAtRest_ = -1.0;
  const bool firstReset = sinceReset_ < 0.0;
  if (atRest && (firstReset || sinceReset_ >= GreetingAfterResetSeconds)) {
    sinceReset_ = 0.0;
    // The greeting comes before the next question: none goes out right behind the reset byte.
    sinceAsked_ = 0.0;
    asked_ = false;
    return firstReset ? Step::Reset : Step::ResetAgain;
  }
  if (sinceAsked_ < kAskInterval) return Step::Wait;
  sinceAsked_ = 0.0;
  const bool silent = asked_ && !answered_;
  asked_ = true;
  answered_ = false;
  return silent ? Step::AskAfterSilence : Step::Ask;
}
