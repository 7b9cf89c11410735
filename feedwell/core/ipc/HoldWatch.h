#pragma once
// The watch of a hold of one of Feedwell's objects' locks while other processes have the object
// open, so that the lease keeper (LeaseKeeper) has no lease on it: whether the hold is a process's
// that ended, and so is to be put right in place, or a live one's, which is waited for.
//
// The library's locks record no holder. A process holds a lock only while it maps the object, and
// a process that ends closes the object (Linux tells each close). A live holder lets go within the
// copy of a message, so that the words that show a hold (HoldWords) change, unless it stands still:
// stopped (a signal, a debugger), traced, or in an uninterruptible wait, which /proc shows of each
// of its threads. So a hold is taken for one of a process that ended when a process closed the
// object while a hold showed, the words have stayed as they are for kSettle since, and none of
// the processes that still have the object open stands still. Whether /proc shows every one of them
// is told by the count of opens that Linux tells (inotify): where it does not (a process of another
// PID namespace, an undumpable one, one of another user), the hold is taken for gone only once it
// has stayed so for kUnseenBound, a live holder that stands still unseen included; its own message
// is then refused as torn, never taken in pieces. One whose process is seen standing still is
// waited for, however long (the recovery rule makes the object anew after 30 s).
//
//   the watch    the words now          a close   /proc's view of the openers        what comes of it
//   none         show no hold           any       -                                  nothing
//   none         show a hold            none      -                                  nothing
//   none         show a hold            one       -                                  the watch begins
//   watching     show no hold           any       -                                  it ends
//   watching     show a hold, other     any       -                                  it begins anew from
//                than seen                                                           them
//   watching     as seen, < kSettle     any       -                                  it goes on
//   watching     as seen, >= kSettle    any       one stands still                   it goes on
//   watching     as seen, >= kSettle    any       all seen, none stands still        gone: put right
//   watching     as seen, < kUnseen..   any       not all seen, none stands still    it goes on
//   watching     as seen, >= kUnseen..  any       not all seen, none stands still    gone: put right

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "feedwell/core/ipc/ObjectOpeners.h"
#include "feedwell/core/ipc/RecoverableObject.h"

class HoldWatch {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kSettle{2};
  static constexpr std::chrono::seconds kUnseenBound{5};
  // Between two looks at the words while a hold is watched, and between two looks at /proc.
  static constexpr std::chrono::milliseconds kStep{10};
  static constexpr std::chrono::milliseconds kSeeAgain{200};
  static constexpr std::chrono::milliseconds kSeeStandingStillAgain{1000};

  // What comes of a look.
  struct Outcome {
    // When to look again at the latest, in milliseconds; -1: at the next close.
    int dueMs = -1;
    // The hold is taken for one of a process that ended: how it was judged, for the log; empty
    // otherwise.
    std::string gone;
    // The hold so judged, as it was watched.
    HoldWords seen;
  };

  // A look at the object's words as they stand now (at). closed: a process closed the object since
  // the last look, or may have unseen. opens: the opens of the object by other processes that
  // Linux told since it was last alone, -1 when they are not known. see: /proc's view of the
  // openers, asked only when needed.
  Outcome Look(const HoldWords& now, bool closed, int opens, const std::function<OpenersSeen()>& see,
               Clock::time_point at);
  // No other process has the object open any more: there is nothing to watch.
  void End() { watch_.reset(); }

 private:
  struct Watch {
    HoldWords seen;
    Clock::time_point since;
    std::optional<Clock::time_point> sawOpeners;
    OpenersSeen openers;
  };

  std::optional<Watch> watch_;
};
