#include "feedwell/controllers/SilenceWatch.h"

void SilenceWatch::Heard(bool answeredLine) {
  asked_ = false;
  unheard_ = 0.0;
  if (answeredLine) unanswered_ = 0.0;
}

SilenceWatch::Finding SilenceWatch::Tick(double elapsedSeconds, const Owed& owed) {
  // A machine that was asked nothing owes no answer (a paused board that is not polled).
  if (asked_ || owed.LineInFlight) unheard_ += elapsedSeconds;
  // A machine that moves owes no answer to a line that waits for its moves.
  if (!owed.LineInFlight) {
    unanswered_ = 0.0;
  } else if (owed.AtRest) {
    unanswered_ += elapsedSeconds;
  }
  if (told_) return Finding::None;
  Finding finding = Finding::None;
  const double unheardLimit = LimitSeconds + owed.Deafness;
  // A machine that answers nothing reports nothing either: the rest it reported last is no news.
  const double unansweredLimit = LimitSeconds + owed.AnswerDelay + owed.Deafness;
  if (unheard_ >= unheardLimit) {
    // What waits unread has come: it is read first, and the finding waits for it.
    if (owed.Unread && owed.Unread()) return Finding::None;
    finding = Finding::NothingHeard;
    toldSeconds_ = static_cast<int>(unheardLimit);
  } else if (unanswered_ >= unansweredLimit && owed.AtRest) {
    finding = Finding::LineUnanswered;
    toldSeconds_ = static_cast<int>(unansweredLimit);
  }
  told_ = finding != Finding::None;
  return finding;
}
