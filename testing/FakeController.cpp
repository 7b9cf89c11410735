/*
 * Stands in for a machine by turning calls into text lines and by answering from public fields
 * that the test sets. Commands flow in through the overrides and end in Calls; events flow out
 * through the Emit methods, either as a signal raised directly or through the base class's state
 * and properties updates. The two directions are mostly independent: a recorded command changes no
 * machine state by itself. The exceptions are the two stops, which end a running job and raise its
 * signal.
 */
#include "testing/FakeController.h"

#include "support/text/NumberText.h"
#include "testing/JobFileText.h"

FakeController::FakeController(std::string name) : name_(std::move(name)) {}

// Matches the whole line or the word followed by a space, so "Jog" finds "Jog 0 0 5" but not "JogZ
// 5".
std::vector<std::string> FakeController::CallsOf(const std::string& operation) const {
  std::vector<std::string> lines;
  for (const auto& call : Calls) {
    if (call == operation || call.rfind(operation + " ", 0) == 0) lines.push_back(call);
  }
  return lines;
}

// Joins the operation and its numbers with single spaces; without numbers the line is the bare
// operation, such as "Home". Operations with a text argument append to Calls themselves, since
// this takes numbers only.
void FakeController::Record(const std::string& operation, std::initializer_list<double> numbers) {
  std::string line = operation;
  for (double number : numbers) line += " " + (geIsSet(number) ? FormatRoundTrip(number) : std::string("unset"));
  Calls.push_back(line);
}

// Starts from a copy of the current state, so that only this field differs in the update; the
// other state emitters do the same.
void FakeController::EmitState(MachineStateKind state) {
  MachineState next = currentState_;
  next.State = state;
  UpdateMachineState(next);
}

void FakeController::EmitConnected(bool connected) {
  MachineState next = currentState_;
  next.Connected = connected;
  UpdateMachineState(next);
}

void FakeController::EmitGreeting(MachineStateKind state) {
  MachineState next = currentState_;
  next.State = state;
  next.Connected = true;
  UpdateMachineState(next);
}

void FakeController::EmitMachinePosition(double x, double y, double z) {
  MachineState next = currentState_;
  next.MachinePosition = geVector3(x, y, z);
  UpdateMachineState(next);
}

void FakeController::EmitProperties(const MachineProperties& properties) { UpdateMachineProperties(properties); }
void FakeController::EmitProgress(int remaining, int total) { ProgressChanged(remaining, total); }
// Raises the signal only: RunningToolpath keeps its value, so a test that wants the job over
// clears it too.
void FakeController::EmitToolpathFinished() { ToolpathFinished(); }
void FakeController::EmitProbe(double x, double y, double z) { ProbeCompleted(x, y, z); }
void FakeController::EmitLineReceived(const std::string& line) { LineReceived(line); }
void FakeController::EmitLineSent(const std::string& line) { LineSent(line); }
void FakeController::EmitWorkZeroXYSet() { WorkZeroXYSet(); }
void FakeController::EmitWorkZeroZSet() { WorkZeroZSet(); }
void FakeController::EmitHomingCompleted() { HomingCompleted(); }
void FakeController::EmitFeedOverride(double oldValue, double newValue) { FeedOverrideChanged(oldValue, newValue); }
void FakeController::EmitSpindleOverride(double oldValue, double newValue) {
  SpindleOverrideChanged(oldValue, newValue);
}
void FakeController::EmitConnectionNotice(const std::string& text) { ConnectionNotice(text); }
void FakeController::EmitToolpathStopped(const std::string& reason) { ToolpathStopped(reason); }
void FakeController::EmitToolpathLineRefused(const LineRefusal& refusal) { ToolpathLineRefused(refusal); }
void FakeController::EmitMachineSilent(int question, const std::string& text) { MachineSilent(question, text); }
void FakeController::EmitQuestionWithdrawn(int question, const std::string& why) { QuestionWithdrawn(question, why); }
void FakeController::EmitRestUnshown(int question, const std::string& text) { RestUnshown(question, text); }
void FakeController::EmitCommandRefused(const std::string& text) { CommandRefused(text); }
void FakeController::EmitAlarm(const std::string& meaning) { AlarmRaised(meaning); }

// Answers without changing the published state; a test that needs a connected machine also calls
// EmitConnected or EmitGreeting.
bool FakeController::Connect(const std::string& port) {
  Calls.push_back("Connect " + port);
  return ConnectResult;
}
void FakeController::Disconnect() { Record("Disconnect"); }
// Braces do not allow a bool to narrow to double, hence the explicit 1 or 0.
void FakeController::SetOptionFlag(bool flag) { Record("SetOptionFlag", {flag ? 1.0 : 0.0}); }
// Does not set RunningToolpath; the test does so when the job is to count as running.
void FakeController::RunToolpath(std::shared_ptr<const JobFile> job) { Calls.push_back("RunToolpath " + TextOf(*job)); }
void FakeController::SendCommand(const std::string& line) { Calls.push_back("SendCommand " + line); }
// Records that the call came, without the properties passed.
void FakeController::ApplyMachineProperties(const MachineProperties&) { Record("ApplyMachineProperties"); }
// The call is recorded even when no job runs, but the stop signal is raised only for a running
// one, so a second stop in a row raises nothing.
void FakeController::EmergencyStop() {
  Record("EmergencyStop");
  if (!RunningToolpath) return;
  // Cleared before the signal, so that a handler asking IsRunningToolpath already gets false.
  RunningToolpath = false;
  ToolpathStopped("The job was stopped by an emergency stop.");
}
// Works as EmergencyStop does, with its own reason text. Stopping is left as the test set it.
void FakeController::StopJobAndMachine() {
  Record("StopJobAndMachine");
  if (!RunningToolpath) return;
  RunningToolpath = false;
  ToolpathStopped("The job was stopped, and the machine with it.");
}
bool FakeController::IsStopping() const { return Stopping; }

bool FakeController::HoldsLines() const { return LinesHeld; }
// Pause and Resume leave Paused alone, so IsPaused follows the test and not these calls.
void FakeController::Pause() { Record("Pause"); }
void FakeController::Resume() { Record("Resume"); }
bool FakeController::IsPaused() const { return Paused; }
void FakeController::MoveTo(const geVector3& t) { Record("MoveTo", {t.x, t.y, t.z}); }
void FakeController::MoveToXY(const geVector2& t) { Record("MoveToXY", {t.x, t.y}); }
// A refused jog returns before Record, so it leaves no line in Calls; Home behaves the same way.
MotionVerdict FakeController::Jog(const geVector3& d) {
  if (!RefuseMotion.empty()) return MotionVerdict::Refused(RefuseMotion);
  Record("Jog", {d.x, d.y, d.z});
  return Motion();
}
// Returns no verdict, so neither RefuseMotion nor MotionOnItsWay affects it.
void FakeController::JogZ(double dz) { Record("JogZ", {dz}); }
MotionVerdict FakeController::Home() {
  if (!RefuseMotion.empty()) return MotionVerdict::Refused(RefuseMotion);
  Record("Home");
  return Motion();
}

// Called after the refusal check and the recording, so it decides only between a motion that is
// out and one still on its way.
MotionVerdict FakeController::Motion() {
  if (!MotionOnItsWay) return MotionVerdict::Out();
  auto [verdict, promise] = MotionVerdict::OnItsWay();
  // Promises are appended in call order: after two jogs on their way, the first jog's promise
  // stands before the second's.
  Promises.push_back(std::move(promise));
  return verdict;
}
void FakeController::ProbeZ() { Record("ProbeZ"); }
void FakeController::RequestSettings() { Record("RequestSettings"); }
void FakeController::RequestStatus() { Record("RequestStatus"); }
bool FakeController::Update() {
  ++UpdateCount;
  // Runs after the count is raised, so the callback sees the current update included. An empty
  // function is skipped, since calling it would throw.
  if (OnUpdate) OnUpdate();
  return true;
}
void FakeController::UseWorkCoordinates() { Record("UseWorkCoordinates"); }
void FakeController::UseMachineCoordinates() { Record("UseMachineCoordinates"); }
void FakeController::SetWorkZero(double x, double y, double z) { Record("SetWorkZero", {x, y, z}); }
void FakeController::SetWorkZeroXY(double x, double y) { Record("SetWorkZeroXY", {x, y}); }
void FakeController::SetWorkZeroZ(double z) { Record("SetWorkZeroZ", {z}); }
// The explicit conversion is needed because an int variable may not narrow to double inside
// braces.
void FakeController::SelectCoordinateSystem(int index) { Record("SelectCoordinateSystem", {double(index)}); }
void FakeController::ZeroPosition() { Record("ZeroPosition"); }
void FakeController::ZeroPositionXY() { Record("ZeroPositionXY"); }
void FakeController::ZeroPositionZ() { Record("ZeroPositionZ"); }
void FakeController::SetPosition(double x, double y, double z) { Record("SetPosition", {x, y, z}); }
void FakeController::SetPositionXY(double x, double y) { Record("SetPositionXY", {x, y}); }
void FakeController::SetPositionZ(double z) { Record("SetPositionZ", {z}); }
void FakeController::SetTravelLimits() { Record("SetTravelLimits"); }
void FakeController::SetTravelLimitsXY() { Record("SetTravelLimitsXY"); }
void FakeController::SetTravelLimitsZ() { Record("SetTravelLimitsZ"); }
void FakeController::AdjustFeedOverride(double step) { Record("AdjustFeedOverride", {step}); }
void FakeController::AdjustSpindleOverride(double step) { Record("AdjustSpindleOverride", {step}); }
std::string FakeController::GetFirmwareVersion() const { return "fake 1.0"; }
std::string FakeController::GetPostProcessorName() const { return "fake.post"; }
std::string FakeController::GetName() const { return name_; }
ICNCController::Capabilities FakeController::GetCapabilities() const { return Kind; }
void FakeController::RequestMachineProperties() { Record("RequestMachineProperties"); }
// Also passes the rate to the base class, whose own handling this override would otherwise
// replace.
void FakeController::SetJogFeedRate(double rate) {
  Record("SetJogFeedRate", {rate});
  BaseCNCController::SetJogFeedRate(rate);
}
// Realtime is dereferenced unchecked, so it must point to a live object whenever this is called.
const RealtimeCommands& FakeController::GetRealtimeCommands() const { return *Realtime; }

// A set Refusal wins whatever the survey holds; otherwise the survey is really checked.
std::optional<JobRefusal> FakeController::CheckToolpath(const JobSurvey& survey) const {
  return Refusal ? Refusal : JobText::CheckAny(survey);
}
// Independent of Refusal: a job can pass CheckToolpath and still be refused here.
std::optional<JobRefusal> FakeController::CheckStart(const std::shared_ptr<const JobFile>&) const {
  return StartRefusal;
}

ToolpathCheck FakeController::GetToolpathCheck() const {
  // The check holds its own copy of Refusal, so it can outlive this controller, and a later change
  // of Refusal reaches only checks fetched after it.
  return [refusal = Refusal](std::string_view program) { return refusal ? refusal : CheckAnyToolpath(program); };
}
bool FakeController::IsRunningToolpath() const { return RunningToolpath; }
void FakeController::ContinueToolpath(int question) { Record("ContinueToolpath", {static_cast<double>(question)}); }
void FakeController::StopToolpath(int question) { Record("StopToolpath", {static_cast<double>(question)}); }
