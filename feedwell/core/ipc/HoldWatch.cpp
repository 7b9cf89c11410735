#include "feedwell/core/ipc/HoldWatch.h"

#include <fmt/format.h>

namespace {

int Milliseconds(HoldWatch::Clock::duration duration) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(duration).count());
}

}  // namespace

HoldWatch::Outcome HoldWatch::Look(const HoldWords& now, bool closed, int opens,
                                   const std::function<OpenersSeen()>& see, Clock::time_point at) {
  if (watch_ && now != watch_->seen) watch_.reset();
  if (!watch_) {
    if (!now.held || !closed) return {};
    watch_ = Watch{now, at, std::nullopt, {}};
    return {Milliseconds(kStep), {}};
  }
  Watch& watch = *watch_;
  const Clock::duration lasted = at - watch.since;
  if (lasted < kSettle) return {Milliseconds(kStep), {}};
  if (!watch.sawOpeners || at - *watch.sawOpeners >= kSeeAgain) {
    watch.openers = see();
    watch.sawOpeners = at;
  }
  // A holder that stands still goes on once it is let go on.
  if (!watch.openers.heldUp.empty()) return {Milliseconds(kStep), {}};
  const bool allSeen = opens >= 0 && watch.openers.opens == opens;
  if (!allSeen && lasted < kUnseenBound) return {Milliseconds(kStep), {}};
  std::string gone =
      allSeen ? fmt::format("it stayed so for {} seconds after a program closed the object, while every program that "
                            "has it open went on",
                            kSettle.count())
              : fmt::format("it stayed so for {} seconds after a program closed the object, and not every program "
                            "that has it open can be seen",
                            kUnseenBound.count());
  const HoldWords seen = watch.seen;
  watch_.reset();
  return {-1, std::move(gone), seen};
}
