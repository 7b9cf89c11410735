#include "feedwell/controllers/ModesExchange.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

ModesExchange::ModesExchange(const Firmware& firmware, GcodeModesReport::FeedUnits feedUnits,
                             std::vector<OwnLine> lines, MotionVerdict::Promise verdict, int serial)
    : firmware_(firmware), lines_(std::move(lines)), verdict_(std::move(verdict)), serial_(serial), report_(feedUnits) {}

ModesExchange::Step ModesExchange::Next(bool allAnswered, bool inAlarm) {
  Step step;
  switch (phase_) {
    case Phase::Queued:
      if (verdict_.Withdrawn()) {
        step.What = Step::Kind::Drop;
      } else if (allAnswered) {
        phase_ = Phase::Asked;
        step.What = Step::Kind::Send;
        step.Asks = true;
        for (std::string& line : firmware_.ModesQuery()) step.Lines.push_back({std::move(line)});
      }
      return step;
    case Phase::Asked: {
      if (verdict_.Withdrawn()) {
        step.What = Step::Kind::Drop;
        return step;
      }
      // An answer that is in counts, however long the updates took to read it.
      if (!allAnswered && waited_ <= AnswerSeconds) return step;
      const std::optional<GcodeModes> modes = allAnswered ? report_.Modes() : std::nullopt;
      if (!allAnswered) {
        step.Why = fmt::format("the machine did not tell its modes in time ({} s at most)", AnswerSeconds);
      } else if (!modes) {
        step.Why = "the machine did not tell its modes whole";
      }
      if (!step.Why.empty()) {
        phase_ = Phase::Done;
        step.What = Step::Kind::Withdraw;
        step.Lines = std::move(lines_);
        step.Verdict = std::move(verdict_);
        return step;
      }
      MotionLines::Around around = firmware_.ModesAround(*modes);
      phase_ = Phase::Restoring;
      after_ = std::move(around.After);
      step.What = Step::Kind::Send;
      for (std::string& line : around.Before) step.Lines.push_back({std::move(line)});
      for (OwnLine& line : lines_) step.Lines.push_back(std::move(line));
      step.Verdict = std::move(verdict_);
      step.Lost = std::move(around.Lost);
      return step;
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

void ModesExchange::Tick(double elapsedSeconds) {
  if (phase_ == Phase::Asked) waited_ += elapsedSeconds;
}

GcodeModesReport* ModesExchange::ReportFor(int serial) {
  return phase_ == Phase::Asked && serial == serial_ ? &report_ : nullptr;
}
