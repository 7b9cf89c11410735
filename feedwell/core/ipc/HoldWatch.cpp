#include "feedwell/core/ipc/HoldWatch.h"

#include <fmt/format.h>

namespace {

int Milliseconds(HoldWatch::Clock::duration duration) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(duration).count());
}

// Looked at again within the milliseconds, the hold not taken for gone.
HoldWatch::Outcome Due(int ms) {
  HoldWatch::Outcome outcome;
  outcome.dueMs = ms;
  return outcome;
}

}  // namespace

HoldWatch::Outcome HoldWatch::Look(const HoldWords& now, bool closed, int opens,
                                   const std::function<OpenersSeen()>& see, Clock::time_point at) {
  if (watch_ && now != watch_->seen) {
    // Another hold followed, or the words moved under one: watched from now (a waiter may have
    // gone through an entry lock between two looks).
    if (now.held) {
      watch_ = Watch{now, at, std::nullopt, {}};
      return Due(Milliseconds(kStep));
    }
    watch_.reset();
  }
  if (!watch_) {
    if (!now.held || !closed) return {};
    watch_ = Watch{now, at, std::nullopt, {}};
    return Due(Milliseconds(kStep));
  }
  Watch& watch = *watch_;
  const Clock::duration lasted = at - watch.since;
  if (lasted < kSettle) return Due(Milliseconds(kStep));
  // A holder that stands still may do so for long: /proc is read rarely then, and again at once
  // when a process closes the object (the holder may have been ended).
  const auto seeAgain = watch.openers.heldUp.empty() ? kSeeAgain : kSeeStandingStillAgain;
  if (!watch.sawOpeners || closed || at - *watch.sawOpeners >= seeAgain) {
    watch.openers = see();
    watch.sawOpeners = at;
  }
  // A holder that stands still goes on once it is let go on.
  if (!watch.openers.heldUp.empty()) return Due(Milliseconds(kStep));
  const bool allSeen = opens >= 0 && watch.openers.opens == opens;
  if (!allSeen && lasted < kUnseenBound) return Due(Milliseconds(kStep));
  Outcome outcome;
  outcome.gone =
      allSeen ? fmt::format("it stayed so for {} seconds after a program closed the object, while every program that "
                            "has it open went on",
                            kSettle.count())
              : fmt::format("it stayed so for {} seconds after a program closed the object, and not every program "
                            "that has it open can be seen",
                            kUnseenBound.count());
  outcome.seen = watch.seen;
  watch_.reset();
  return outcome;
}
