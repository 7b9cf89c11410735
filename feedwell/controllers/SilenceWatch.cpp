#include "feedwell/controllers/SilenceWatch.h"

void SilenceWatch::Heard(bool answeredLine) {
  asked_ = false;
  unheard_ = 0.0;
  if (answeredLine) unanswered_ = 0.0;
}

SilenceWatch::Finding SilenceWatch::Tick(double elapsedSeconds, bool lineInFlight, bool atRest) {
  // A machine that was asked nothing owes no answer (a paused board that is not polled).
  if (asked_ || lineInFlight) unheard_ += elapsedSeconds;
  unanswered_ = lineInFlight ? unanswered_ + elapsedSeconds : 0.0;
  if (told_) return Finding::None;
  Finding finding = Finding::None;
  if (unheard_ >= LimitSeconds) {
    finding = Finding::NothingHeard;
  } else if (unanswered_ >= LimitSeconds && atRest) {
    finding = Finding::LineUnanswered;
  }
  told_ = finding != Finding::None;
  return finding;
}
