/*
 * Works out from a line's text what must be waited for before it goes out, and from dated status
 * reports whether a feed hold has ended in standstill. Each question about a line parses it afresh
 * as a GrblSystemCommand in the machine's dialect. The evidence does carry state: HoldSent opens
 * the judgement, Reported pairs a report with its query through queries_, and still_ holds the
 * position that later Grbl 0.9 reports are compared with.
 */
#include "feedwell/controllers/GrblRest.h"

#include <algorithm>

namespace {

constexpr double kUnknownHomingSeconds = 600.0;
constexpr double kUnknownStopSeconds = 60.0;
using Kind = GrblSystemCommand::Kind;

}  // namespace

double GrblRest::Deafness(std::string_view line) const {
  const Kind kind = GrblSystemCommand(line, dialect_).What();
  return kind == Kind::Home || kind == Kind::HomeAxis ? HomingSeconds() : 0.0;
}

// The result pairs the wait before the line with what may be running after it. After moves, "$H"
// gives ClosingLine and then Moves, for the start-up lines; "$HX" gives ClosingLine and then
// Nothing.
MachineRest::Turn GrblRest::TurnOf(std::string_view line, Running running) const {
  const GrblSystemCommand command(line, dialect_);
  if (command.What() == Kind::None) return {running == Running::Jog ? Wait::ReportOfRest : Wait::Nothing, Running::Moves};
  // What the firmware runs after the line: a stored block, the start-up lines or a restart may move
  // the machine as a line of G-code does.
  const bool moves = command.MayMoveAfterwards();
  switch (command.WhenTaken()) {
    case GrblSystemCommand::Taken::AnyTime:
      // A "$G" sent during a jog leaves Jog as the running state, so a G-code line after it still
      // waits for the jog's end.
      return {Wait::Nothing, moves ? Running::Moves : running};
    case GrblSystemCommand::Taken::IdleOrJogging:
      return {running == Running::Moves ? Wait::ClosingLine : Wait::Nothing, Running::Jog};
    case GrblSystemCommand::Taken::AtRest:
      break;
  }
  const Wait wait = running == Running::Moves ? Wait::ClosingLine
                    : running == Running::Jog ? Wait::ReportOfRest
                                              : Wait::Nothing;
  return {wait, moves ? Running::Moves : Running::Nothing};
}

bool GrblRest::PutsToSleep(std::string_view line) const {
  return GrblSystemCommand(line, dialect_).What() == Kind::Sleep;
}

bool GrblRest::SurelyMoves(std::string_view line) const {
  const Kind kind = GrblSystemCommand(line, dialect_).What();
  if (kind == Kind::Jog) return true;
  if (kind != Kind::None) return false;
  bool axis = false;
  bool withoutMoving = false;
  const bool read = ReadWords(line, [&](char letter, double value) {
    if (letter == 'X' || letter == 'Y' || letter == 'Z') axis = true;
    // Cutting to the whole part catches G92.1 and G43.1 together with G92 and G43.
    const int whole = static_cast<int>(value);
    if (letter == 'G' && (whole == 10 || whole == 28 || whole == 30 || whole == 43 || whole == 92)) withoutMoving = true;
  });
  return read && axis && !withoutMoving;
}

double GrblRest::StopSeconds() const {
  const grbl_replies::TimingSettings& s = settings_;
  double fastest = 0;
  double lowest = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (!s.Rate[axis] || !s.Acceleration[axis] || *s.Acceleration[axis] <= 0) return kUnknownStopSeconds;
    fastest = std::max(fastest, *s.Rate[axis]);
    // The first axis sets the minimum, since the initial 0 would otherwise win.
    lowest = axis == 0 ? *s.Acceleration[axis] : std::min(lowest, *s.Acceleration[axis]);
  }
  // Rates are per minute and accelerations per second squared: 3000 and 10 give 4 * 50 / 10 + 5 =
  // 25 seconds.
  return 4.0 * (fastest / 60.0) / lowest + 5.0;
}

double GrblRest::HomingSeconds() const {
  const grbl_replies::TimingSettings& h = settings_;
  if (!h.Feed || !h.Seek || !h.PullOff || *h.Feed <= 0 || *h.Seek <= 0) return kUnknownHomingSeconds;
  double minutes = 0;
  for (const std::optional<double>& travel : h.Travel) {
    if (!travel) return kUnknownHomingSeconds;
    // With travel 200, seek 500, pull-off 1 and feed 25, an axis takes 0.6 + 0.44 = 1.04 minutes.
    minutes += 1.5 * *travel / *h.Seek + 11.0 * *h.PullOff / *h.Feed;
  }
  // Four moves on each of three axes, in milliseconds; an unknown debounce counts as none.
  const double debounceSeconds = 4.0 * 3.0 * h.Debounce.value_or(0.0) / 1000.0;
  return 2.0 * (60.0 * minutes + debounceSeconds);
}

void GrblRest::HoldSent(Clock::time_point at) {
  hold_ = at;
  still_.reset();
}

bool GrblRest::Reported(const Report& report, Clock::time_point arrived) {
  if (queries_.empty()) return false;
  Clock::time_point asked = queries_.front();
  queries_.pop_front();
  // With queries at 0, 0.2 and 0.9 s and a report at 1.3 s, the report is dated 0.2 s, and the
  // query of 0.9 s stays queued for the next one.
  while (!queries_.empty() && queries_.front() + RoundTrip <= arrived) {
    asked = queries_.front();
    queries_.pop_front();
  }
  if (!hold_ || asked < *hold_) return false;
  return ShowsRest(report, asked, arrived);
}

bool GrblRest::ShowsRest(const Report& report, Clock::time_point asked, Clock::time_point arrived) {
  const MachineStateKind state = report.State;
  if (report.SubState) {
    return (state == MachineStateKind::Hold && *report.SubState == 0) ||
           (state == MachineStateKind::Door && *report.SubState <= 1);
  }
  if (dialect_ == GrblDialect::Grbl11) {
    return state == MachineStateKind::Idle || state == MachineStateKind::Check || state == MachineStateKind::Alarm ||
           state == MachineStateKind::Sleep;
  }
  if (state == MachineStateKind::Run || state == MachineStateKind::Home || state == MachineStateKind::Initializing) {
    // Motion breaks the comparison, so two equal positions with a move between them cannot pass
    // for stillness.
    still_.reset();
    return false;
  }
  // No position, no evidence; the earlier report stays.
  if (!report.Position) return false;
  const geVector3& position = *report.Position;
  if (still_ && still_->Position.x == position.x && still_->Position.y == position.y &&
      still_->Position.z == position.z) {
    // Asked too soon after the report it agrees with, it proves nothing; the earlier one stays.
    return asked >= still_->Arrived + StillnessSpan;
  }
  // A first or changed position becomes the new reference, and the span starts again from its
  // arrival.
  still_ = Still{position, arrived};
  return false;
}

bool GrblRest::WorthAsking(Clock::time_point now) const {
  // This is the threshold ShowsRest applies, so a query sent once it holds can confirm an
  // unchanged position.
  return dialect_ == GrblDialect::Grbl11 || !still_ || now >= still_->Arrived + StillnessSpan;
}
