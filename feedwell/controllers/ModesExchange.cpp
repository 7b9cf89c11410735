/*
 * Runs Feedwell's own lines as an exchange with the machine: ask the modes, send the lines, put
 * the modes back. The controller acts on the Step that each call of Next returns, calls Tick so
 * that time counts while answers are due, and has the replies written into the object from
 * AnswerFor. The lines that restore the modes are fixed in after_ once the modes are known, before
 * the own lines go out. The Firmware is held by reference and must outlive the exchange.
 */
#include "feedwell/controllers/ModesExchange.h"

#include <fmt/format.h>

#include <utility>

ModesExchange::ModesExchange(const Firmware& firmware, std::vector<OwnLine> lines, MotionVerdict::Promise verdict,
                             int serial)
    : firmware_(firmware), lines_(std::move(lines)), verdict_(std::move(verdict)), serial_(serial) {}

ModesExchange::ModesExchange(const Firmware& firmware, Making making, MotionVerdict::Promise verdict, int serial)
    : firmware_(firmware), making_(std::move(making)), verdict_(std::move(verdict)), serial_(serial) {}

ModesExchange::Step ModesExchange::Next(bool allAnswered, bool inAlarm) {
  Step step;
  switch (phase_) {
    case Phase::Queued:
      if (verdict_.Withdrawn()) {
        step.What = Step::Kind::Drop;
      } else if (allAnswered) {
        phase_ = Phase::Asked;
        // Grbl's report units are those of the moment it answers, once every line before is.
        answer_.emplace(firmware_.ModesFeedUnits());
        step.What = Step::Kind::Send;
        step.Asks = true;
        if (making_) {
          // Only the texts are moved out; Asking keeps its size, which Unanswered still tests
          // after this.
          for (std::string& line : making_->Asking) step.Lines.push_back({std::move(line)});
        }
        for (std::string& line : firmware_.ModesQuery()) step.Lines.push_back({std::move(line)});
      }
      return step;
    case Phase::Asked:
    case Phase::AskedWithin: {
      if (verdict_.Withdrawn()) {
        // Its asker gave up; what it asked among its own lines has changed the modes.
        if (phase_ == Phase::Asked) {
          step.What = Step::Kind::Drop;
          return step;
        }
        phase_ = Phase::Restoring;
        // Runs the Restoring case at once: it finishes now if all is answered and no alarm stands,
        // else it waits.
        return Next(allAnswered, inAlarm);
      }
      // An answer that is in counts, however long the updates took to read it.
      if (!allAnswered && waited_ <= AnswerSeconds) return step;
      if (!allAnswered) return Withdraw(fmt::format("the machine did not tell {} in time ({} s at most)", Unanswered(), AnswerSeconds));
      // Nothing goes before them: the lines from ModesAround went out with the question.
      if (phase_ == Phase::AskedWithin) return SendOwnLines(*modes_, {});
      const std::optional<GcodeModes> modes = answer_->Modes.Modes();
      if (!modes) return Withdraw("the machine did not tell its modes whole");
      return Answered(*modes);
    }
    case Phase::Restoring:
      if (!allAnswered) return step;
      if (inAlarm) {
        step.What = Step::Kind::WaitForAlarm;
        return step;
      }
      phase_ = Phase::Done;
      step.What = Step::Kind::Finish;
      for (std::string& line : after_) step.Lines.push_back({std::move(line)});
      return step;
    case Phase::Done:
      step.What = Step::Kind::Drop;
      return step;
  }
  return step;
}

std::string ModesExchange::Unanswered() const {
  if (phase_ == Phase::AskedWithin) return making_->Asked;
  return making_ && !making_->Asking.empty() ? "its modes and " + making_->Asked : "its modes";
}

ModesExchange::Step ModesExchange::Answered(const GcodeModes& modes) {
  MotionLines::Around around = firmware_.ModesAround(modes);
  after_ = std::move(around.After);
  if (!making_ || making_->AskingWithin.empty()) {
    Step step = SendOwnLines(modes, std::move(around.Before));
    // When the own lines were withdrawn, nothing around them was sent either, so no motion mode is
    // lost.
    if (step.What == Step::Kind::Send) step.Lost = std::move(around.Lost);
    return step;
  }
  phase_ = Phase::AskedWithin;
  // The second question gets a full AnswerSeconds of its own.
  waited_ = 0.0;
  modes_ = modes;
  Step step;
  step.What = Step::Kind::Send;
  step.Asks = true;
  for (std::string& line : around.Before) step.Lines.push_back({std::move(line)});
  for (std::string& line : making_->AskingWithin) step.Lines.push_back({std::move(line)});
  step.Lost = std::move(around.Lost);
  return step;
}

ModesExchange::Step ModesExchange::SendOwnLines(const GcodeModes& modes, std::vector<std::string> before) {
  if (making_) {
    Made made = making_->Make(modes, *answer_);
    // phase_ is still the asking one here, and Withdraw needs it to tell whether the modes must be
    // put back.
    if (!made.Why.empty()) return Withdraw(std::move(made.Why));
    lines_ = std::move(made.Lines);
  }
  phase_ = Phase::Restoring;
  Step step;
  step.What = Step::Kind::Send;
  for (std::string& line : before) step.Lines.push_back({std::move(line)});
  for (OwnLine& line : lines_) step.Lines.push_back(std::move(line));
  // The promise is given away here; Next consults verdict_ only in the phases before Restoring.
  step.Verdict = std::move(verdict_);
  return step;
}

ModesExchange::Step ModesExchange::Withdraw(std::string why) {
  Step step;
  // In AskedWithin the modes may already have changed, so Restoring goes on to send after_; in
  // Asked they have not, so the exchange is done.
  phase_ = phase_ == Phase::AskedWithin ? Phase::Restoring : Phase::Done;
  step.What = Step::Kind::Withdraw;
  step.Why = std::move(why);
  if (making_) {
    step.Withdrawn = std::move(making_->Withdrawn);
  } else {
    std::string lines;
    // Each text opens with a quotation mark, and the format below closes the last one: G0 and G1
    // give Feedwell's lines "G0", "G1" were not sent.
    for (const OwnLine& line : lines_) lines += (lines.empty() ? "\"" : "\", \"") + line.Text;
    const bool one = lines_.size() == 1;
    step.Withdrawn = fmt::format("Feedwell's {} {}\" {} not sent", one ? "line" : "lines", lines, one ? "was" : "were");
  }
  step.Lines = std::move(lines_);
  step.Verdict = std::move(verdict_);
  return step;
}

void ModesExchange::Tick(double elapsedSeconds) {
  if (phase_ == Phase::Asked || phase_ == Phase::AskedWithin) waited_ += elapsedSeconds;
}

ModesExchange::Answer* ModesExchange::AnswerFor(int serial) {
  const bool asks = phase_ == Phase::Asked || phase_ == Phase::AskedWithin;
  // answer_ is set on entering Asked, so it holds a value in both asking phases.
  return asks && serial == serial_ ? &*answer_ : nullptr;
}
