#pragma once
// A recording ICNCController for tests of the core and the windows: every operation appends a line
// to Calls ("Jog 0 0 5", "RunToolpath G0 X1", ...), and the test raises the controller's signals
// itself through the Emit operations, as a real controller does from its update.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "feedwell/controllers/BaseCNCController.h"
#include "feedwell/controllers/RealtimeCommands.h"

class FakeController : public BaseCNCController {
 public:
  explicit FakeController(std::string name = "Fake");

  // What the operations were called with, in call order. Update is counted, not recorded.
  std::vector<std::string> Calls;
  int UpdateCount = 0;
  // Runs inside every Update (a test may open a nested loop there, as a message box does).
  std::function<void()> OnUpdate;
  // What Connect answers and IsPaused reports.
  bool ConnectResult = true;
  bool Paused = false;
  // What GetCapabilities reports: the kind of machine the fake stands for.
  Capabilities Kind;
  // What CheckToolpath answers (nothing: as every machine checks), and so the check that
  // GetToolpathCheck gives while it is set; whether a job runs (an emergency stop ends it stopped).
  std::optional<JobRefusal> Refusal;
  // What CheckStart answers.
  std::optional<JobRefusal> StartRefusal;
  bool RunningToolpath = false;
  // What IsStopping reports: a stop of StopJobAndMachine holds the machine.
  bool Stopping = false;
  // What HoldsLines reports: lines sent before are still to go out or to be answered.
  bool LinesHeld = false;
  // Not empty: Jog and Home refuse the motion at once, with the text as why (the predicate of a
  // sentence), as a controller does with a line it will not send.
  std::string RefuseMotion;
  // True: Jog and Home leave their motion on its way, its promise in Promises, for the test to
  // keep or break; else it is out at once.
  bool MotionOnItsWay = false;
  std::vector<MotionVerdict::Promise> Promises;
  // The real-time bytes of the firmware it stands for (Grbl 1.1's unless told).
  const RealtimeCommands* Realtime = &RealtimeCommands::Grbl1();

  // The lines of Calls that begin with the word.
  std::vector<std::string> CallsOf(const std::string& operation) const;

  // Raise the signals of a changed published state or properties, as a controller's update does.
  void EmitState(MachineStateKind state);
  void EmitConnected(bool connected);
  // The machine greets in this state: the state and the connection change in one update.
  void EmitGreeting(MachineStateKind state);
  void EmitMachinePosition(double x, double y, double z);
  void EmitProperties(const MachineProperties& properties);
  // Raise the other signals directly.
  void EmitProgress(int remaining, int total);
  void EmitToolpathFinished();
  void EmitProbe(double x, double y, double z);
  void EmitLineReceived(const std::string& line);
  void EmitLineSent(const std::string& line);
  void EmitWorkZeroXYSet();
  void EmitWorkZeroZSet();
  void EmitFeedOverride(double oldValue, double newValue);
  void EmitSpindleOverride(double oldValue, double newValue);
  void EmitConnectionNotice(const std::string& text);
  void EmitToolpathStopped(const std::string& reason);
  void EmitToolpathLineRefused(const LineRefusal& refusal);
  void EmitMachineSilent(int question, const std::string& text);
  void EmitQuestionWithdrawn(int question, const std::string& why);
  void EmitRestUnshown(int question, const std::string& text);
  void EmitCommandRefused(const std::string& text);
  void EmitAlarm(const std::string& meaning);
  void EmitHomingCompleted();

  bool Connect(const std::string& port) override;
  void Disconnect() override;
  void SetOptionFlag(bool flag) override;
  // Records the job's whole text.
  void RunToolpath(std::shared_ptr<const JobFile> job) override;
  void SendCommand(const std::string& line) override;
  void ApplyMachineProperties(const MachineProperties& properties) override;
  void EmergencyStop() override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;
  void MoveTo(const geVector3& target) override;
  void MoveToXY(const geVector2& target) override;
  MotionVerdict Jog(const geVector3& delta) override;
  void JogZ(double dz) override;
  MotionVerdict Home() override;
  void ProbeZ() override;
  void RequestSettings() override;
  void RequestStatus() override;
  bool Update() override;
  void UseWorkCoordinates() override;
  void UseMachineCoordinates() override;
  void SetWorkZero(double x, double y, double z) override;
  void SetWorkZeroXY(double x, double y) override;
  void SetWorkZeroZ(double z) override;
  void SelectCoordinateSystem(int index) override;
  void ZeroPosition() override;
  void ZeroPositionXY() override;
  void ZeroPositionZ() override;
  void SetPosition(double x, double y, double z) override;
  void SetPositionXY(double x, double y) override;
  void SetPositionZ(double z) override;
  void SetTravelLimits() override;
  void SetTravelLimitsXY() override;
  void SetTravelLimitsZ() override;
  void AdjustFeedOverride(double step) override;
  void AdjustSpindleOverride(double step) override;
  std::string GetFirmwareVersion() const override;
  std::string GetPostProcessorName() const override;
  std::string GetName() const override;
  Capabilities GetCapabilities() const override;
  void RequestMachineProperties() override;
  void SetJogFeedRate(double rate) override;
  std::optional<JobRefusal> CheckToolpath(const JobSurvey& survey) const override;
  std::optional<JobRefusal> CheckStart(const std::shared_ptr<const JobFile>& job) const override;
  ToolpathCheck GetToolpathCheck() const override;
  const RealtimeCommands& GetRealtimeCommands() const override;
  bool IsRunningToolpath() const override;
  void ContinueToolpath(int question) override;
  void StopToolpath(int question) override;
  // Ends a running job stopped, as an emergency stop does.
  void StopJobAndMachine() override;
  bool IsStopping() const override;
  bool HoldsLines() const override;

 private:
  // An unset number (geUnsetValue) is written "unset".
  void Record(const std::string& operation, std::initializer_list<double> numbers = {});
  // The verdict of a motion it takes (MotionOnItsWay).
  MotionVerdict Motion();

  std::string name_;
};
