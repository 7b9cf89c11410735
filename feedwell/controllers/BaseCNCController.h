#pragma once
// The base of every concrete controller: holds the published machine state, the published machine
// properties and the jog feed rate, answers the read-only operations from them, and publishes
// what a controller has gathered with the signals of what changed.

#include <string_view>

#include "feedwell/controllers/ICNCController.h"

class BaseCNCController : public ICNCController {
 public:
  // Units per second, until the application gives the machine's own.
  static constexpr double DefaultJogFeedRate = 25.0;

  MachineProperties GetMachineProperties() const override;
  MachineState GetMachineState() const override;
  // The G92 triple of GetMachineState().
  geVector3 GetPositionOffset() const override;
  // The G54 triple of GetMachineState().
  geVector3 GetWorkOffset() const override;
  // G92 plus G54.
  geVector3 GetTotalOffset() const override;
  double GetJogFeedRate() const override;
  void SetJogFeedRate(double rate) override;
  // What every machine refuses: a text that is no text, or a blank one (JobText::CheckAny).
  static std::optional<JobRefusal> CheckAnyToolpath(std::string_view program);
  std::optional<JobRefusal> CheckToolpath(const JobSurvey& survey) const override;
  // CheckAnyToolpath, then the settings writes of every firmware: a machine that reads no G-code
  // leaves the job to whichever runs it later.
  ToolpathCheck GetToolpathCheck() const override;
  // A controller that streams no jobs of its own never runs one, and has no refused line to go
  // on after.
  bool IsRunningToolpath() const override;
  void ContinueToolpath(int question) override;
  void StopToolpath(int question) override;

 protected:
  BaseCNCController() = default;

  // Takes over next and emits, for what differed: FeedOverrideChanged, SpindleOverrideChanged,
  // CoordinateSystemChanged, StateChanged, PositionChanged, OffsetsChanged, ConnectionChanged, in
  // this order. NaN compares equal to NaN here, so a NaN does not count as a change each time.
  // True when any field differed.
  bool UpdateMachineState(const MachineState& next);
  // Takes over the travel limits and the homing flag of next; emits PropertiesChanged when one of
  // them differed.
  void UpdateMachineProperties(const MachineProperties& next);

  MachineState currentState_;
  MachineProperties currentProperties_;
  double jogFeedRate_ = DefaultJogFeedRate;  // units per second
};
