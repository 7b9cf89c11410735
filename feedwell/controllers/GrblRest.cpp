#include "feedwell/controllers/GrblRest.h"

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
  if (tellsHoldEnd_) {
    return state == MachineStateKind::Idle || state == MachineStateKind::Check || state == MachineStateKind::Alarm ||
           state == MachineStateKind::Sleep;
  }
  if (state == MachineStateKind::Run || state == MachineStateKind::Home || state == MachineStateKind::Initializing) {
    still_.reset();
    return false;
  }
  const geVector3& position = report.MachinePosition;
  if (still_ && still_->Position.x == position.x && still_->Position.y == position.y &&
      still_->Position.z == position.z) {
    // Asked too soon after the report it agrees with, it proves nothing; the earlier one stays.
    return asked >= still_->Arrived + StillnessSpan;
  }
  still_ = Still{position, arrived};
  return false;
}

bool GrblRest::WorthAsking(Clock::time_point now) const {
  return tellsHoldEnd_ || !still_ || now >= still_->Arrived + StillnessSpan;
}
