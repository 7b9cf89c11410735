#include "feedwell/controllers/GreetingWait.h"

void GreetingWait::Restart() { *this = GreetingWait(); }

GreetingWait::Step GreetingWait::Tick(double elapsedSeconds) {
  elapsed_ += elapsedSeconds;
  if (elapsed_ < kAskInterval) return Step::Wait;
  elapsed_ = 0.0;
  const bool silent = asked_ && !answered_;
  asked_ = true;
  answered_ = false;
  return silent ? Step::AskAfterSilence : Step::Ask;
}

bool GreetingWait::TakeReset() {
  if (resetTaken_) return false;
  resetTaken_ = true;
  return true;
}
