#include "feedwell/controllers/GreetingWait.h"

void GreetingWait::Restart() { *this = GreetingWait(); }

void GreetingWait::ResetSent() {
  reset_ = ResetTurn::Sent;
  sinceReset_ = 0.0;
  // The greeting comes before the next question: none goes out right behind the reset byte.
  sinceAsked_ = 0.0;
  asked_ = false;
  atRest_ = false;
  sinceAtRest_ = -1.0;
}

bool GreetingWait::Greeted() {
  atRest_ = false;
  sinceAtRest_ = -1.0;
  if (reset_ == ResetTurn::None) return false;
  reset_ = ResetTurn::Greeted;
  return true;
}

void GreetingWait::Answered(bool atRest) {
  answered_ = true;
  if (reset_ == ResetTurn::Greeted) {
    reset_ = ResetTurn::None;
    return;
  }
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
  if (atRest && sinceReset_ < 0.0) return Step::Reset;
  if (atRest && reset_ == ResetTurn::Sent && sinceReset_ >= GreetingAfterResetSeconds) return Step::ResetAgain;
  if (sinceAsked_ < kAskInterval) return Step::Wait;
  sinceAsked_ = 0.0;
  const bool silent = asked_ && !answered_;
  asked_ = true;
  answered_ = false;
  return silent ? Step::AskAfterSilence : Step::Ask;
}
