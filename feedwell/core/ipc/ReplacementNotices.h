#pragma once
// What Feedwell tells of the replacements of one of its objects (the message queue or the shared
// machine state): made anew, not made anew (and so missing), made at last, a replaced one let go.
// Each is logged, and standard output takes the log's lines; the user is told of all but the
// let-go (the window's box, through InterprocessNotices). A program that keeps replacing the
// object would have them written at every replacement, so each notice opens a minute in which the
// others are only counted; once the minute is over, the next check tells what was counted in one
// notice, with how the object is now. One is told at once all the same: the end of an absence that
// the user was told of, so that nobody is left believing the object missing (it opens a minute of
// its own).
//
// The times are given, so that a test need not wait the minute. Its owner's lock guards it.

#include <chrono>
#include <optional>
#include <string>
#include <utility>

class ReplacementNotices {
 public:
  using Clock = std::chrono::steady_clock;

  // what names the object for the user ("The message queue").
  explicit ReplacementNotices(std::string what) : what_(std::move(what)) {}

  // A fresh start under the name: nothing told or counted yet.
  void Start(const std::string& name);

  // Made anew, for why ("was replaced by another program"), losing loss (" and its 2 waiting
  // messages were dropped", or what becomes of them).
  void MadeAnew(const std::string& why, const std::string& loss, Clock::time_point now);
  // Missing: text says it in full (what became of the object, why it is not made, what that costs).
  void Missing(const std::string& text, Clock::time_point now);
  // Tried again, and still not made.
  void StillMissing() { ++counted_.triedAgain; }
  void MadeAtLast(Clock::time_point now);
  // A replaced one let go, for why.
  void LetGo(const std::string& why, Clock::time_point now);

  // At a check: what was counted, once the minute is over. whyMissing: why the object is missing
  // now; empty while it works.
  void TellCounted(const std::string& whyMissing, Clock::time_point now);

 private:
  // What happened since the last notice and was not told.
  struct Counts {
    int madeAnew = 0;
    // Of the last time it was made anew.
    std::string why;
    int notMade = 0;
    int triedAgain = 0;
    int madeAtLast = 0;
    int letGo = 0;
    // Of the last one let go.
    std::string letGoWhy;

    bool Any() const { return madeAnew + notMade + triedAgain + madeAtLast + letGo != 0; }
  };

  bool Due(Clock::time_point now) const;
  // Writes the text (a warning, or information) with what was counted, tells the user too when
  // tell is set, and opens the minute.
  void Tell(const std::string& text, bool warning, bool tell, Clock::time_point now);
  // What was counted, as a sentence; empty when nothing was.
  std::string Counted() const;

  const std::string what_;
  std::string name_;
  std::optional<Clock::time_point> toldAt_;
  // Whether the user was told of the current absence.
  bool absenceTold_ = false;
  Counts counted_;
};
