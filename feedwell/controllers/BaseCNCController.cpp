#include "feedwell/controllers/BaseCNCController.h"

#include <cmath>

#include "feedwell/controllers/SettingsWrites.h"

namespace {

bool Differs(double a, double b) { return a != b && !(std::isnan(a) && std::isnan(b)); }

bool Differs(const geVector3& a, const geVector3& b) {
  return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}

}  // namespace

MachineProperties BaseCNCController::GetMachineProperties() const { return currentProperties_; }

std::optional<JobRefusal> BaseCNCController::CheckAnyToolpath(std::string_view program) {
  return JobText::CheckAny(JobScanner::Survey(program));
}

std::optional<JobRefusal> BaseCNCController::CheckToolpath(const JobSurvey& survey) const {
  return JobText::CheckAny(survey);
}

ToolpathCheck BaseCNCController::GetToolpathCheck() const {
  return [](std::string_view program) {
    auto refusal = CheckAnyToolpath(program);
    return refusal ? refusal : FindAnySettingsWrite(program);
  };
}

bool BaseCNCController::IsRunningToolpath() const { return false; }

void BaseCNCController::ContinueToolpath(int) {}

void BaseCNCController::StopToolpath(int) {}

MachineState BaseCNCController::GetMachineState() const { return currentState_; }

geVector3 BaseCNCController::GetPositionOffset() const {
  return GetMachineState().Offsets[MachineState::OffsetG92];
}

geVector3 BaseCNCController::GetWorkOffset() const {
  return GetMachineState().Offsets[MachineState::OffsetG54];
}

geVector3 BaseCNCController::GetTotalOffset() const {
  const MachineState state = GetMachineState();
  return state.Offsets[MachineState::OffsetG92] + state.Offsets[MachineState::OffsetG54];
}

double BaseCNCController::GetJogFeedRate() const { return jogFeedRate_; }

void BaseCNCController::SetJogFeedRate(double rate) { jogFeedRate_ = rate; }

bool BaseCNCController::UpdateMachineState(const MachineState& next) {
  MachineState& current = currentState_;
  const bool coordinateSystemChanged = current.CoordinateSystem != next.CoordinateSystem;
  const bool stateChanged = current.State != next.State;
  const bool connectedChanged = current.Connected != next.Connected;
  const bool positionChanged = Differs(current.WorkPosition, next.WorkPosition) ||
                               Differs(current.MachinePosition, next.MachinePosition);
  bool offsetsChanged = false;
  for (int i = 0; i < MachineState::OffsetCount; ++i) {
    offsetsChanged = offsetsChanged || Differs(current.Offsets[i], next.Offsets[i]);
  }
  const bool feedChanged = Differs(current.FeedOverride, next.FeedOverride);
  const bool spindleChanged = Differs(current.SpindleOverride, next.SpindleOverride);
  const bool anyChanged =
      coordinateSystemChanged || stateChanged || connectedChanged || positionChanged ||
      offsetsChanged || feedChanged || spindleChanged || Differs(current.Velocity, next.Velocity) ||
      current.LineNumber != next.LineNumber || Differs(current.Reserved100, next.Reserved100) ||
      current.Units != next.Units || current.MotionMode != next.MotionMode ||
      current.Plane != next.Plane || current.ReservedModeA != next.ReservedModeA ||
      current.ReservedModeB != next.ReservedModeB || current.FeedRateMode != next.FeedRateMode ||
      Differs(current.WorkCoordinateOffset, next.WorkCoordinateOffset) ||
      Differs(current.RapidOverride, next.RapidOverride);

  const double oldFeed = current.FeedOverride;
  const double oldSpindle = current.SpindleOverride;
  current = next;

  if (feedChanged) FeedOverrideChanged(oldFeed, current.FeedOverride);
  if (spindleChanged) SpindleOverrideChanged(oldSpindle, current.SpindleOverride);
  if (coordinateSystemChanged) CoordinateSystemChanged(current);
  if (stateChanged) StateChanged(current);
  if (positionChanged) PositionChanged(current);
  if (offsetsChanged) OffsetsChanged(current);
  if (connectedChanged) ConnectionChanged(current.Connected);
  return anyChanged;
}

void BaseCNCController::UpdateMachineProperties(const MachineProperties& next) {
  bool changed = currentProperties_.HomingEnabled != next.HomingEnabled;
  currentProperties_.HomingEnabled = next.HomingEnabled;
  for (int i = 0; i < MachineProperties::AxisCount; ++i) {
    MachineProperties::AxisBlock& axis = currentProperties_.Axes[i];
    const MachineProperties::AxisBlock& nextAxis = next.Axes[i];
    changed = changed || Differs(axis.TravelMin, nextAxis.TravelMin) ||
              Differs(axis.TravelMax, nextAxis.TravelMax);
    axis.TravelMin = nextAxis.TravelMin;
    axis.TravelMax = nextAxis.TravelMax;
  }
  if (changed) PropertiesChanged(currentProperties_);
}
