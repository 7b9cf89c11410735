/*
 * Adds up the time between updates and decides when to ask a silent machine again.
 */
#include "feedwell/controllers/GreetingWait.h"

void GreetingWait::ResetSent() {
  sinceAsked_ = 0.0;
  asked_ = false;
}

GreetingWait::Step GreetingWait::Tick(double elapsedSeconds, bool mayAsk) {
  sinceAsked_ += elapsedSeconds;
  if (!mayAsk || sinceAsked_ < kAskInterval) return Step::Wait;
  sinceAsked_ = 0.0;
  // Taken before both flags are overwritten; the first question after a restart or ResetSent finds
  // asked_ false, so it never reports silence.
  const bool silent = asked_ && !answered_;
  asked_ = true;
  answered_ = false;
  return silent ? Step::AskAfterSilence : Step::Ask;
}
