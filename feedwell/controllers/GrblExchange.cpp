/*
 * Runs the phases of the exchange as a state machine that sends nothing to the board itself.
 * Events (a port opened, a greeting, a report, a hold or reset sent) move the phase, and Tick
 * measures time and returns the step that the controller must carry out. The halt's question is
 * the one thing told directly, through the two signals. An event that fits no rule of the current
 * phase changes little or nothing, so callers need not check the phase first.
 */
#include "feedwell/controllers/GrblExchange.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <memory>

#include "feedwell/controllers/QuestionNumbers.h"
#include "foundation/logging/utLogging.h"

namespace {

// Looked up at each use; the pointer may be null, so each caller tests it before it writes.
std::shared_ptr<spdlog::logger> Log() { return utGetCategoryLogger("BaseSerialController"); }

}  // namespace

// The questions, the signals and the port name are held by reference, so they must outlive this
// object; a temporary string as port would dangle.
GrblExchange::GrblExchange(GreetingWait& questions, Signals signals, const std::string& port)
    : questions_(questions), signals_(signals), port_(port) {}

bool GrblExchange::WithholdsLines() const {
  switch (phase_) {
    case Phase::Unconfirmed:
      // Its reset is about to go out, and would lose them.
      return answeredAtRest_;
    case Phase::ResetSent:
    case Phase::Greeted:
    case Phase::Holding:
    case Phase::RestUnshown:
      return true;
    case Phase::Closed:
    case Phase::Ready:
      return false;
  }
  return false;
}

void GrblExchange::Opened() {
  // Clears whatever an earlier connection left, including an open question, so that opening twice
  // without a close starts equally fresh.
  Closed();
  phase_ = Phase::Unconfirmed;
}

void GrblExchange::Closed() {
  if (question_ != 0) Withdraw(fmt::format("the connection with the machine on {} ended", port_));
  phase_ = Phase::Closed;
  reset_ = Reset::Start;
  sinceReset_ = 0.0;
  answeredAtRest_ = false;
  sinceAtRest_ = -1.0;
  bound_ = waited_ = sinceHold_ = 0.0;
  haltAlarm_ = false;
  ForgetQueries();
}

void GrblExchange::ResetSent(Reset why) {
  if (question_ != 0) {
    Withdraw(why == Reset::Halt ? fmt::format("the machine on {} is reset", port_)
                                : fmt::format("the machine on {} was stopped by an emergency stop", port_));
  }
  // An emergency stop is no halt: what it did to the position is not the halt's to tell.
  if (why != Reset::Halt) haltAlarm_ = false;
  EnterResetSent(why);
}

// Shared by resets the controller reports and those that Tick gives. It leaves haltAlarm_ alone,
// so that an alarm noted during a halt survives a repeated reset until the position is told.
void GrblExchange::EnterResetSent(Reset why) {
  phase_ = Phase::ResetSent;
  reset_ = why;
  sinceReset_ = 0.0;
  answeredAtRest_ = false;
  sinceAtRest_ = -1.0;
  // The greeting comes before the next question: none goes out right behind the reset byte.
  questions_.ResetSent();
  ForgetQueries();
}

bool GrblExchange::HoldSent(double boundSeconds) {
  if (phase_ != Phase::Ready) return false;
  phase_ = Phase::Holding;
  bound_ = boundSeconds;
  waited_ = sinceHold_ = 0.0;
  haltAlarm_ = false;
  return true;
}

void GrblExchange::AlarmRaised() {
  // An alarm counts against the position from the hold until the first report after the reset's
  // greeting. In other phases, or after a reset for another reason, it is ignored here.
  const bool haltsReset = reset_ == Reset::Halt && (phase_ == Phase::ResetSent || phase_ == Phase::Greeted);
  if (Halting() || haltsReset) haltAlarm_ = true;
}

GrblExchange::Greeting GrblExchange::Greeted(bool asked) {
  // The board has (re)started: no question asked before will be answered.
  ForgetQueries();
  answeredAtRest_ = false;
  sinceAtRest_ = -1.0;
  switch (phase_) {
    case Phase::Closed:
    case Phase::Unconfirmed:
      phase_ = Phase::Ready;
      return Greeting::First;
    case Phase::ResetSent:
    case Phase::Greeted:
      // A second greeting stays in this phase: only a status report leads on to Ready.
      phase_ = Phase::Greeted;
      return Greeting::OfOurReset;
    case Phase::Holding:
    case Phase::RestUnshown:
      if (question_ != 0) Withdraw(fmt::format("the machine on {} started afresh", port_));
      haltAlarm_ = false;
      phase_ = Phase::Ready;
      return Greeting::OwnRestart;
    case Phase::Ready:
      return asked ? Greeting::AskedRestart : Greeting::OwnRestart;
  }
  return Greeting::OwnRestart;
}

void GrblExchange::NoteAnswer(bool atRest) {
  answeredAtRest_ = atRest;
  // An answer at rest leaves a running clock alone, so frequent reports do not postpone the reset;
  // one in motion stops the clock.
  if (!atRest) sinceAtRest_ = -1.0;
}

GrblExchange::Report GrblExchange::Reported(std::optional<bool> mayBeReset, bool restShown, bool inAlarm) {
  switch (phase_) {
    case Phase::ResetSent:
      if (reset_ != Reset::Start) {
        // At rest as a reset leaves the board, or held at rest (a reset byte it did not take).
        NoteAnswer(mayBeReset.value_or(false) || restShown);
        return Report::Nothing;
      }
      // The start's reset is answered as an unconfirmed board's question.
      [[fallthrough]];
    case Phase::Unconfirmed:
      // Not a state of this firmware: as good as no answer.
      if (!mayBeReset) return Report::Nothing;
      questions_.Answered();
      NoteAnswer(*mayBeReset);
      return *mayBeReset ? Report::Nothing : Report::Busy;
    case Phase::Greeted: {
      phase_ = Phase::Ready;
      if (reset_ != Reset::Halt) return Report::ResetTaken;
      const bool lost = haltAlarm_ || inAlarm;
      haltAlarm_ = false;
      return lost ? Report::PositionLost : Report::PositionKept;
    }
    case Phase::Holding:
    case Phase::RestUnshown:
      // The phase stays as it is after RestShown, until the controller notes its reset with
      // ResetSent.
      if (!restShown) return Report::Nothing;
      if (question_ != 0) Withdraw(fmt::format("the machine on {} has come to rest", port_));
      return Report::RestShown;
    case Phase::Closed:
    case Phase::Ready:
      return Report::Nothing;
  }
  return Report::Nothing;
}

GrblExchange::Step GrblExchange::Tick(double elapsedSeconds) {
  switch (phase_) {
    case Phase::Unconfirmed:
    case Phase::ResetSent: {
      if (phase_ == Phase::ResetSent) sinceReset_ += elapsedSeconds;
      if (answeredAtRest_) {
        // The time before the answer was read does not count; no question meanwhile, since the
        // reset would follow right behind it.
        sinceAtRest_ = sinceAtRest_ < 0.0 ? 0.0 : sinceAtRest_ + elapsedSeconds;
        // With updates 0.1 seconds apart, the first after the answer sets 0, the second 0.1, and
        // the third reaches 0.2 and goes on to the reset.
        if (sinceAtRest_ < kResetDelay) {
          questions_.Tick(elapsedSeconds, false);
          return Step::Wait;
        }
        // The answer is spent here even if no reset follows: when less than
        // GreetingAfterResetSeconds has passed since our reset, a later report must show rest
        // again.
        answeredAtRest_ = false;
        sinceAtRest_ = -1.0;
        if (phase_ == Phase::Unconfirmed) {
          EnterResetSent(Reset::Start);
          return Step::Reset;
        }
        if (sinceReset_ >= GreetingAfterResetSeconds) {
          // The same reset again: what waits for it (a halt's outcome, lines queued since) still does.
          EnterResetSent(reset_);
          return Step::ResetAgain;
        }
      }
      // Once connected, the status poll asks.
      if (phase_ == Phase::ResetSent && reset_ != Reset::Start) return Step::Wait;
      switch (questions_.Tick(elapsedSeconds)) {
        case GreetingWait::Step::Wait:
          return Step::Wait;
        case GreetingWait::Step::Ask:
          return Step::Ask;
        case GreetingWait::Step::AskAfterSilence:
          return Step::AskAfterSilence;
      }
      return Step::Wait;
    }
    case Phase::Holding: {
      waited_ += elapsedSeconds;
      sinceHold_ += elapsedSeconds;
      if (waited_ < bound_) return Step::AskForRest;
      phase_ = Phase::RestUnshown;
      question_ = NextQuestionNumber();
      const std::string text = fmt::format(
          "The machine on {} was held {} seconds ago to stop it, and has not shown that it came to rest: it may "
          "still be slowing down, or its reports may not tell. Wait for it to come to rest, or reset it now? A reset "
          "while it still moves loses its position; the machine must then be homed or unlocked.",
          port_, static_cast<int>(sinceHold_));
      if (auto log = Log()) log->warn("{}", text);
      // The phase and the question number are set before the signal goes out, so a handler that
      // answers at once through WaitOn or ResetNow finds its question open.
      signals_.RestUnshown(question_, text);
      return Step::AskForRest;
    }
    case Phase::RestUnshown:
      // Only the total since the hold runs on; waited_ stands still while the user decides.
      sinceHold_ += elapsedSeconds;
      return Step::AskForRest;
    case Phase::Closed:
    case Phase::Greeted:
    case Phase::Ready:
      return Step::Wait;
  }
  return Step::Wait;
}

bool GrblExchange::WaitOn(int question) {
  // Zero is refused explicitly, because question_ is 0 when no question is open and would match
  // it.
  if (phase_ != Phase::RestUnshown || question == 0 || question != question_) return false;
  question_ = 0;
  phase_ = Phase::Holding;
  // sinceHold_ is kept, so the next question tells the whole time: with a bound of 10 seconds and
  // an answer after 5, it comes 25 seconds after the hold.
  waited_ = 0.0;
  if (auto log = Log()) {
    log->info("The machine on {} is waited for another {} seconds to come to rest", port_, static_cast<int>(bound_));
  }
  return true;
}

bool GrblExchange::ResetNow(int question) {
  if (phase_ != Phase::RestUnshown || question == 0 || question != question_) return false;
  // Cleared before the controller calls ResetSent, which would otherwise announce the answered
  // question as withdrawn.
  question_ = 0;
  if (auto log = Log()) log->warn("The machine on {} is reset without having shown that it came to rest", port_);
  return true;
}

void GrblExchange::QuerySent() {
  queryOutstanding_ = true;
  ++queriesUnanswered_;
}

// With two queries out, the first two reports are taken as their answers and a third is not; that
// one returns false and leaves the count at 0.
bool GrblExchange::ReportCame() {
  queryOutstanding_ = false;
  if (queriesUnanswered_ == 0) return false;
  --queriesUnanswered_;
  return true;
}

void GrblExchange::ForgetQueries() {
  queryOutstanding_ = false;
  queriesUnanswered_ = 0;
}

void GrblExchange::Withdraw(const std::string& why) {
  // The number is copied and cleared first, so that a handler of the signal can no longer answer
  // the question.
  const int question = question_;
  question_ = 0;
  if (auto log = Log()) log->info("Question {} is no longer asked: {}", question, why);
  signals_.Withdrawn(question, why);
}
