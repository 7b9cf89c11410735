#include "feedwell/controllers/GrblRest.h"

#include <algorithm>
#include <string>

#include "support/text/StringHelpers.h"

namespace {

constexpr double kUnknownHomingSeconds = 600.0;
constexpr double kUnknownStopSeconds = 60.0;
using grbl_replies::AsRead;

}  // namespace

double GrblRest::Deafness(std::string_view line) const {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '$') return 0.0;
  const size_t second = line.find_first_not_of(" \t", first + 1);
  if (second == std::string_view::npos || (line[second] != 'H' && line[second] != 'h')) return 0.0;
  return HomingSeconds();
}

bool GrblRest::RestartsMachine(std::string_view line) {
  // As the firmware reads it, without spaces and in upper case; compared as it goes, since the
  // streamer asks of every line.
  static constexpr std::string_view kCheckMode = "$C";
  static constexpr std::string_view kRestore = "$RST=";
  size_t read = 0;
  bool checkMode = true;
  bool restore = true;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const char upper = AsciiUpper(c);
    checkMode = checkMode && read < kCheckMode.size() && kCheckMode[read] == upper;
    restore = restore && (read >= kRestore.size() || kRestore[read] == upper);
    ++read;
  }
  return (checkMode && read == kCheckMode.size()) || (restore && read >= kRestore.size());
}

bool GrblRest::TakenOnlyAtRest(std::string_view line) const {
  if (!grbl_replies::IsSystemCommand(line)) return false;
  const std::string read = AsRead(line);
  return read != "$" && read != "$G" && read != "$C" && read != "$X" && read.compare(0, 3, "$J=") != 0;
}

bool GrblRest::PutsToSleep(std::string_view line) const { return grbl11_ && AsRead(line) == "$SLP"; }

double GrblRest::StopSeconds() const {
  const grbl_replies::TimingSettings& s = settings_;
  double fastest = 0;
  double lowest = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (!s.Rate[axis] || !s.Acceleration[axis] || *s.Acceleration[axis] <= 0) return kUnknownStopSeconds;
    fastest = std::max(fastest, *s.Rate[axis]);
    lowest = axis == 0 ? *s.Acceleration[axis] : std::min(lowest, *s.Acceleration[axis]);
  }
  return 4.0 * (fastest / 60.0) / lowest + 5.0;
}

double GrblRest::HomingSeconds() const {
  const grbl_replies::TimingSettings& h = settings_;
  if (!h.Feed || !h.Seek || !h.PullOff || *h.Feed <= 0 || *h.Seek <= 0) return kUnknownHomingSeconds;
  double minutes = 0;
  for (const std::optional<double>& travel : h.Travel) {
    if (!travel) return kUnknownHomingSeconds;
    minutes += 1.5 * *travel / *h.Seek + 11.0 * *h.PullOff / *h.Feed;
  }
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
  if (grbl11_) {
    return state == MachineStateKind::Idle || state == MachineStateKind::Check || state == MachineStateKind::Alarm ||
           state == MachineStateKind::Sleep;
  }
  if (state == MachineStateKind::Run || state == MachineStateKind::Home || state == MachineStateKind::Initializing) {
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
  still_ = Still{position, arrived};
  return false;
}

bool GrblRest::WorthAsking(Clock::time_point now) const {
  return grbl11_ || !still_ || now >= still_->Arrived + StillnessSpan;
}
