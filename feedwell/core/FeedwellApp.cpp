#include "feedwell/core/FeedwellApp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/controllers/IDeviceEnumerator.h"
#include "feedwell/controllers/RolandController.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/JobName.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/RemoteCommand.h"
#include "feedwell/core/logging/Logging.h"
#include "platform/system/DescriptorLimit.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"
#include "support/text/TypeName.h"

namespace {

std::shared_ptr<spdlog::logger> AppLog() { return GetLogger("App").lock(); }

// Names and texts from files and machines as the user reads them.
std::wstring ForUser(const std::string& text) { return Utf8OrLatin1ToWide(text); }

// "class Grbl1": the run-time type's name as the log has always shown it.
std::string TypeNameOf(const ICNCController& controller) {
  return "class " + DemangledTypeName(typeid(controller));
}

// A coordinate of a move's target; an unset one leaves its axis.
std::string TargetForLog(double value) { return geIsSet(value) ? fmt::format("{}", value) : "unchanged"; }

// The first line of a message, shortened for a log line, fit to show: it may be any bytes.
std::string KindForLog(const std::string& message) {
  return NameFitToShow(std::string_view(message).substr(0, std::min(message.find('\n'), std::size_t{40})));
}

}  // namespace

FeedwellApp::FeedwellApp(ControllerMaker makeController)
    : Queue(std::make_unique<ToolpathQueue>()), MakeController(std::move(makeController)) {
  // The desktop's soft limit is often a small part of the hard one; the HTTP API's connections,
  // job files, the log and the serial port all take descriptors.
  if (!platform::RaiseDescriptorLimit()) {
    if (auto log = AppLog()) log->warn("Cannot raise the limit of open files: {}", std::system_category().message(errno));
  }
  for (std::string notice : {Config.Load(), Config.LoadMachineSettings()}) {
    if (!notice.empty()) StartNotices.push_back(std::move(notice));
  }
}

FeedwellApp::~FeedwellApp() {
  if (Controller) Controller->Disconnect();
  for (auto& connection : ControllerConnections) connection.disconnect();
  ControllerConnections.clear();
}

void FeedwellApp::AddToolpath(const std::string& name, std::string text) {
  JobLoader::Result made{NameFitToShow(name), {}, nullptr, {}, true};
  if (text.size() > kMaxJobFileBytes) {
    made.Reason = JobLoader::TooLarge(text.size());
  } else {
    try {
      made.Job = MakeJobFile(text);
    } catch (const JobFile::CopyFailure& failure) {
      made.Reason = failure.what();
    } catch (const std::bad_alloc&) {
      made.Reason = "there is not enough memory for it";
    }
  }
  // The job is in its copy: the text goes at once.
  std::string().swap(text);
  TakeInTurn(std::move(made));
}

void FeedwellApp::TakeInTurn(JobLoader::Result made) {
  if (Loader.Idle()) {
    TakeLoadedJob(std::move(made));
  } else {
    Loader.Pass(std::move(made));
  }
}

void FeedwellApp::TakeLoadedJob(JobLoader::Result loaded) {
  const std::string& name = loaded.Name;
  if (!loaded.Job) {
    const std::string file = loaded.Path.empty() ? name : NameFitToShow(loaded.Path);
    if (auto log = AppLog()) {
      if (loaded.Path.empty()) {
        log->error("Toolpath {} not loaded: {}", name, loaded.Reason);
      } else {
        log->error("Toolpath {} not loaded from {}: {}", name, file, loaded.Reason);
      }
    }
    ToolpathLoadFailed();
    // A file that exists and cannot be taken for its size, memory or disk: the user learns why.
    if (loaded.Tell) {
      ErrorMessage({L"The toolpath " + ForUser(file) + L" was not loaded: " + ForUser(loaded.Reason) + L".",
                    UserNotice::Kind::ToolpathNotLoaded});
    }
    return;
  }
  // Without a controller the text is checked as every machine checks it, and again when it runs.
  const JobSurvey& survey = loaded.Job->Survey();
  if (auto refusal = Controller ? Controller->CheckToolpath(survey) : survey.WholeRefusal) {
    RefuseToolpath(name, *refusal);
    return;
  }
  if (const std::string& detour = loaded.Job->Detour(); !detour.empty()) {
    if (auto log = AppLog()) log->warn("Toolpath {} is kept in {}, {}", name, loaded.Job->Place(), detour);
  }
  auto job = std::make_shared<PendingToolpath>();
  job->SetName(name);
  job->SetText(std::move(loaded.Job));
  job->SetFromNetwork(loaded.FromNetwork);
  // One job waits to run: a job that waited, and had not started, is lost to the new one.
  const auto waiting = Queue->GetCurrent();
  if (RunPending && waiting && waiting->GetId() != RunningToolpathId) {
    if (auto log = AppLog()) log->warn("Toolpath {} was replaced by {} before it ran", waiting->GetName(), name);
    ErrorMessage({L"The toolpath " + ForUser(waiting->GetName()) + L" was replaced by " + ForUser(name) +
                      L" before it ran.",
                  UserNotice::Kind::ToolpathReplaced});
  }
  Queue->SetCurrent(job);
  ToolpathAdded();
  if (Config.CutImmediately) RunCurrentToolpath();
}

bool FeedwellApp::TakesJobName(const std::string& name) {
  const auto refusal = JobNameRefusal(name);
  if (!refusal) return true;
  const std::string shown = JobNameForMessage(name);
  if (auto log = AppLog()) log->error("Toolpath \"{}\" not loaded: {}", shown, *refusal);
  ToolpathLoadFailed();
  ErrorMessage(L"The toolpath \"" + ForUser(shown) + L"\" was not loaded: " + ForUser(*refusal) + L".");
  return false;
}

void FeedwellApp::LoadToolpathFile(const std::string& name, const std::string& path) {
  std::string shown = NameFitToShow(name);
  if (auto log = AppLog()) log->info("Loading toolpath {} from {}", shown, NameFitToShow(path));
  Loader.Load(std::move(shown), path);
}

std::optional<JobLoader::Progress> FeedwellApp::GetLoadUnderWay() const {
  std::optional<JobLoader::Progress> progress = Loader.UnderWay();
  if (progress && progress->Elapsed <= std::chrono::seconds(1)) progress.reset();
  return progress;
}

void FeedwellApp::RefuseToolpath(const std::string& name, const JobRefusal& refusal) {
  if (auto log = AppLog()) log->error("Toolpath {} not loaded: {}", name, refusal.Describe());
  ToolpathLoadFailed();
  ErrorMessage({L"The toolpath " + ForUser(name) + L" was not loaded: " + ForUser(refusal.Describe()) + L".",
                UserNotice::Kind::ToolpathNotLoaded});
}

bool FeedwellApp::RunCurrentToolpath() {
  if (!Controller) return false;
  const auto job = Queue->GetCurrent();
  // A controller that runs no jobs says so at once, whatever its machine does.
  if (Controller->GetCapabilities().RunsToolpaths &&
      (!IsAtRest(Controller->GetMachineState().State) || Controller->IsRunningToolpath())) {
    RunPending = true;
    return false;
  }
  RunPending = false;
  return job && StartJob(*job);
}

bool FeedwellApp::StartJob(const PendingToolpath& job) {
  if (!Controller->GetCapabilities().RunsToolpaths) {
    if (auto log = AppLog()) log->warn("Toolpath {} not started: {} runs no toolpaths", job.GetName(), Controller->GetName());
    ErrorMessage(L"This controller does not run toolpaths; the toolpath was not started.");
    return false;
  }
  // The job is judged anew: the controller may have changed since it was loaded, one from the
  // network was judged by the settings writes of the firmware of the moment, and the machine as it
  // is now may not take it.
  if (auto refusal = StartRefusal(job)) {
    if (auto log = AppLog()) log->warn("Toolpath {} not started: {}", job.GetName(), refusal->Describe());
    ErrorMessage(L"The toolpath " + ForUser(job.GetName()) + L" was not started: " + ForUser(refusal->Describe()) +
                 L".");
    return false;
  }
  RunningToolpathId = job.GetId();
  RunningToolpathName = job.GetName();
  if (auto log = AppLog()) log->info("Running toolpath {}", job.GetName());
  try {
    Controller->RunToolpath(job.GetText());
  } catch (const std::bad_alloc&) {
    // The controller queues nothing of a job that it could not take whole.
    if (auto log = AppLog()) log->error("Toolpath {} not started: there is not enough memory for it", job.GetName());
    ErrorMessage(L"There is not enough memory to start the toolpath; it was not started.");
    return false;
  }
  return true;
}

std::optional<JobRefusal> FeedwellApp::StartRefusal(const PendingToolpath& job) const {
  const JobFile& text = *job.GetText();
  if (auto refusal = Controller->CheckToolpath(text.Survey())) return refusal;
  if (job.IsFromNetwork()) {
    try {
      if (auto refusal = Controller->GetToolpathCheck()(text.Text())) return refusal;
    } catch (const std::exception& error) {
      // The job's copy failed: the job could not run either.
      return JobRefusal{0, std::string("cannot be read: ") + error.what()};
    }
  }
  return Controller->CheckStart(job.GetText());
}

void FeedwellApp::ContinueToolpath(int question) {
  if (Controller) Controller->ContinueToolpath(question);
}

void FeedwellApp::StopToolpath(int question) {
  if (!Controller) return;
  StopAsked = true;
  Controller->StopToolpath(question);
  StopAsked = false;
}

void FeedwellApp::RunToolpath(const ToolpathId& id) {
  if (!Controller) return;
  RunningToolpathId = id;
  if (const auto job = Queue->Find(id)) StartJob(*job);
}

void FeedwellApp::RemoveRunningToolpath() { Queue->Remove(RunningToolpathId); }

void FeedwellApp::EmergencyStop() { StopAsAsked("Emergency stop requested", &ICNCController::EmergencyStop); }

void FeedwellApp::StopJobAndMachine() {
  StopAsAsked("Stop of the job and the machine requested", &ICNCController::StopJobAndMachine);
}

void FeedwellApp::StopAsAsked(const char* request, void (ICNCController::*stop)()) {
  if (!Controller) return;
  if (auto log = AppLog()) log->info("{}", request);
  RunPending = false;
  HomingAfterAlarmHeld = true;
  StopAsked = true;
  (Controller.get()->*stop)();
  StopAsked = false;
}

bool FeedwellApp::IsStopping() const { return Controller && Controller->IsStopping(); }

void FeedwellApp::TogglePause() {
  if (!Controller) return;
  const bool held = Controller->IsPaused() ||
                    (Controller->GetMachineState().State == MachineStateKind::Queue && Controller->GetCapabilities().QueueMeansHeld);
  if (held) {
    if (auto log = AppLog()) log->info("Toolpath resumed");
    Controller->Resume();
  } else {
    if (auto log = AppLog()) log->info("Toolpath paused");
    Controller->Pause();
  }
}

bool FeedwellApp::RefuseWhileUnderWay(const char* what, const std::wstring& refused) {
  std::wstring why;
  if (Controller->IsRunningToolpath()) {
    why = L"a job is running";
  } else if (IsMotionUnderWay(Controller->GetMachineState().State)) {
    why = L"the machine is moving, or holds a motion it has not finished";
  } else {
    return false;
  }
  if (auto log = AppLog()) log->warn("{} refused: {}", what, WideToUtf8(why));
  ErrorMessage(refused + L": " + why + L".");
  return true;
}

MotionVerdict FeedwellApp::StartHoming() {
  if (!Controller) return MotionVerdict::Refused("no machine is connected");
  if (RefuseWhileUnderWay("Homing", L"The homing cycle was not started")) {
    return MotionVerdict::Refused("a job is running, or the machine is moving");
  }
  // "Homing started" is told by the controller as the cycle goes out to the machine.
  if (auto log = AppLog()) log->info("Homing requested");
  // One cycle for each alarm: one that fails (an alarm again) is not started again by Auto Home
  // until the machine has been idle.
  HomingAfterAlarmHeld = true;
  // The default origin follows from OnHomingCompleted, once the machine has accepted the cycle.
  return Controller->Home();
}

void FeedwellApp::OnHomingCompleted() {
  if (!Controller || Controller->GetCapabilities().HomeIsWorkOriginXY) return;
  if (auto log = AppLog()) log->info("Homing completed; the work origin goes to the homing position");
  SetDefaultOrigin();
}

void FeedwellApp::ResetDefaultOrigin() {
  if (!Controller || RefuseWhileUnderWay("Default origin", L"The work origin was not changed")) return;
  SetDefaultOrigin();
}

void FeedwellApp::SetDefaultOrigin() {
  if (Controller->GetCapabilities().HomeIsWorkOriginXY) {
    Controller->SetWorkZeroXY(0.0, 0.0);
  } else {
    const geVector3& home = Config.HomingPosition;
    Controller->SetWorkZero(-home.x, -home.y, -home.z);
  }
}

void FeedwellApp::SetWorkZeroXYHere() {
  if (!Controller || RefuseWhileUnderWay("XY origin", L"The XY origin was not changed")) return;
  const geVector3 position = Controller->GetMachineState().MachinePosition;
  Controller->SetWorkZeroXY(position.x, position.y);
}

void FeedwellApp::SetWorkZeroZHere() {
  if (!Controller || RefuseWhileUnderWay("Z origin", L"The Z origin was not changed")) return;
  Controller->SetWorkZeroZ(Controller->GetMachineState().MachinePosition.z);
  Controller->Jog(geVector3(0.0, 0.0, 5.0));
}

MotionVerdict FeedwellApp::Jog(double x, double y, double z) {
  if (!Controller) return MotionVerdict::Refused("no machine is connected");
  return Controller->Jog(geVector3(x, y, z));
}

MotionVerdict FeedwellApp::JogXPositive() { return Jog(Queue->JogStep, 0.0, 0.0); }
MotionVerdict FeedwellApp::JogXNegative() { return Jog(-static_cast<double>(Queue->JogStep), 0.0, 0.0); }
MotionVerdict FeedwellApp::JogYPositive() { return Jog(0.0, Queue->JogStep, 0.0); }
MotionVerdict FeedwellApp::JogYNegative() { return Jog(0.0, -static_cast<double>(Queue->JogStep), 0.0); }
MotionVerdict FeedwellApp::JogZPositive() { return Jog(0.0, 0.0, Queue->JogStep); }
MotionVerdict FeedwellApp::JogZNegative() { return Jog(0.0, 0.0, -static_cast<double>(Queue->JogStep)); }

void FeedwellApp::SetJogStep(float step) { Queue->JogStep = step; }

bool FeedwellApp::RefuseMoveInAlarm() {
  if (Controller->GetMachineState().State != MachineStateKind::Alarm) return false;
  const std::wstring why = AlarmMeaning.empty() ? L"" : L" (" + ForUser(AlarmMeaning) + L")";
  if (auto log = AppLog()) log->warn("Move refused: the machine is in Alarm");
  ErrorMessage(L"The machine is in Alarm" + why +
               L"; it cannot be driven to a position until it is homed or unlocked.");
  return true;
}

void FeedwellApp::MoveToXY(double x, double y) {
  if (!Controller || RefuseMoveInAlarm() || (!geIsSet(x) && !geIsSet(y))) return;
  if (auto log = AppLog()) log->info("Moving to ({}, {})", TargetForLog(x), TargetForLog(y));
  Controller->MoveToXY(geVector2(x, y));
}

void FeedwellApp::MoveTo(double x, double y, double z) {
  if (!Controller || RefuseMoveInAlarm() || (!geIsSet(x) && !geIsSet(y) && !geIsSet(z))) return;
  if (auto log = AppLog()) log->info("Moving to ({}, {}, {})", TargetForLog(x), TargetForLog(y), TargetForLog(z));
  Controller->MoveTo(geVector3(x, y, z));
}

void FeedwellApp::SendCommand(const std::string& line) {
  if (Controller) Controller->SendCommand(line);
}

void FeedwellApp::ProbeZ() {
  if (Controller) Controller->ProbeZ();
}

void FeedwellApp::AdjustFeedOverride(int step) {
  if (Controller) Controller->AdjustFeedOverride(step);
}

void FeedwellApp::AdjustSpindleOverride(int step) {
  if (Controller) Controller->AdjustSpindleOverride(step);
}

void FeedwellApp::ConnectDevice(int index) {
  if (!DeviceEnumerator || !Controller) return;
  const std::string name = DeviceEnumerator->GetDeviceName(index);
  if (name.empty()) return;
  if (auto log = AppLog()) log->info("Connecting to {}", name);
  Controller->Connect(name);
}

void FeedwellApp::GetMachineState(MachineState& out) const {
  if (Controller) out = Controller->GetMachineState();
}

void FeedwellApp::SetConfig(const FeedwellConfig& config) {
  if (!Controller || config.Controller != Config.Controller) CreateController(config.Controller);
  Config = config;
  if (Controller) Controller->SetJogFeedRate(Config.EffectiveJogFeedrate());
  ConfigChanged(Config);
}

void FeedwellApp::NotifyDeviceChange(DeviceChangeType kind, const std::wstring& deviceName) {
  DeviceChanged(kind, deviceName);
}

bool FeedwellApp::StartWebInterface(const WebInterfaceSettings& settings) {
  // Its askers are told before it goes: what they asked for does not go out.
  for (RemoteMotionOnItsWay& command : RemoteMotionsOnTheirWay) {
    if (!command.Asker) continue;
    command.Verdict->Withdraw("Feedwell's HTTP API was started anew meanwhile");
    TellRemoteMotion(command, command.Verdict->Why());
  }
  RemoteMotionsOnTheirWay.erase(std::remove_if(RemoteMotionsOnTheirWay.begin(), RemoteMotionsOnTheirWay.end(),
                                               [](const RemoteMotionOnItsWay& command) { return command.Asker.has_value(); }),
                                RemoteMotionsOnTheirWay.end());
  // The old server goes first: the new one needs its port.
  Web.reset();
  try {
    Web = std::make_unique<WebInterface>(settings);
    PublishToolpathCheck();
    PublishMachineView();
    if (auto log = AppLog()) log->info("Web interface listening on port {}", Web->Port());
    return true;
  } catch (const std::exception& error) {
    if (auto log = AppLog()) log->error("Cannot start the web interface: {}", error.what());
    // Told at the next tick, once the window listens: uploads meant for this program go elsewhere.
    StartNotices.push_back(fmt::format("The HTTP API is off: it cannot listen on port {} ({}). Jobs and commands "
                                       "sent to port {} do not reach this Feedwell.",
                                       settings.Port, error.what(), settings.Port));
    return false;
  }
}

void FeedwellApp::PublishToolpathCheck() {
  if (Web) Web->SetToolpathCheck(Controller ? Controller->GetToolpathCheck() : ToolpathCheck());
}

void FeedwellApp::ReleaseController() {
  for (auto& connection : ControllerConnections) connection.disconnect();
  ControllerConnections.clear();
  if (Controller) {
    Controller->Disconnect();
    Controller.reset();
  }
}

void FeedwellApp::CreateController(std::wstring name) {
  const bool released = Controller != nullptr;
  ReleaseController();
  ControllerKit kit;
  try {
    kit = MakeController(name);
  } catch (const std::exception& error) {
    if (auto log = AppLog()) log->error("Can't establish Roland Controller. Reason: \"{}\"", error.what());
    ErrorMessage(L"Cannot initialise Roland controller - inspect application log for details.");
    if (released) ControllerChanged(nullptr);
    return;
  }
  // The device list goes in first, so that the handlers of ControllerChanged find the list that
  // belongs to the new controller.
  DeviceEnumerator = std::move(kit.Enumerator);
  SetController(std::move(kit.Controller), kit.StoredName);
}

void FeedwellApp::CreateControllerFromConfig() { CreateController(Config.Controller); }

void FeedwellApp::SetController(std::shared_ptr<ICNCController> controller, const std::wstring& name) {
  ReleaseController();
  AlarmMeaning.clear();
  Controller = std::move(controller);
  if (Controller) Controller->SetJogFeedRate(Config.EffectiveJogFeedrate());
  Config.Controller = name;
  if (Controller) {
    if (auto log = AppLog()) log->info("Using {} backend", TypeNameOf(*Controller));
  }
  PublishToolpathCheck();
  ConnectController();
  ControllerChanged(Controller);
}

void FeedwellApp::ConnectController() {
  for (auto& connection : ControllerConnections) connection.disconnect();
  ControllerConnections.clear();
  if (!Controller) return;
  ControllerConnections.push_back(
      Controller->ConnectProgressChanged([this](int remaining, int total) { OnProgressChanged(remaining, total); }));
  ControllerConnections.push_back(
      Controller->ConnectConnectionChanged([this](bool connected) { OnConnectionChanged(connected); }));
  ControllerConnections.push_back(Controller->ConnectToolpathFinished([this] { OnToolpathFinished(); }));
  ControllerConnections.push_back(
      Controller->ConnectStateChanged([this](const MachineState& state) { OnStateChanged(state); }));
  ControllerConnections.push_back(Controller->ConnectPropertiesChanged(
      [this](const MachineProperties& properties) { OnPropertiesChanged(properties); }));
  ControllerConnections.push_back(
      Controller->ConnectProbeCompleted([this](double x, double y, double z) { OnProbeCompleted(x, y, z); }));
  ControllerConnections.push_back(
      Controller->ConnectToolpathStopped([this](const std::string& reason) { OnToolpathStopped(reason); }));
  ControllerConnections.push_back(Controller->ConnectToolpathLineRefused(
      [this](const ICNCController::LineRefusal& refusal) { OnToolpathLineRefused(refusal); }));
  ControllerConnections.push_back(Controller->ConnectMachineSilent([this](int question, const std::string& text) {
    MachineSilent(question, ForUser(text) + L"\n\nGo on waiting for the machine, or stop the job and the machine?");
  }));
  ControllerConnections.push_back(Controller->ConnectRestUnshown(
      [this](int question, const std::string& text) { RestUnshown(question, ForUser(text)); }));
  ControllerConnections.push_back(Controller->ConnectQuestionWithdrawn(
      [this](int question, const std::string& why) { QuestionWithdrawn(question, ForUser(why)); }));
  ControllerConnections.push_back(Controller->ConnectCommandRefused([this](const std::string& text) {
    // The controller has logged it. The machine's refusal of a network command's lines is no box
    // for the operator.
    const bool fromNetwork = LastRemoteMotion && LastRemoteMotion->FromNetwork;
    // A line refused is a line that did nothing: it shows what the machine did with it.
    if (LastRemoteMotion) LastRemoteMotion->Shown = true;
    if (!fromNetwork) ErrorMessage(ForUser(text));
  }));
  // A report that shows the machine moved, or changed its state, after a remote command went out.
  ControllerConnections.push_back(Controller->ConnectPositionChanged([this](const MachineState&) {
    if (LastRemoteMotion) LastRemoteMotion->Shown = true;
  }));
  ControllerConnections.push_back(
      Controller->ConnectAlarmRaised([this](const std::string& meaning) { AlarmMeaning = meaning; }));
  ControllerConnections.push_back(Controller->ConnectHomingCompleted([this] { OnHomingCompleted(); }));
  // The DE-3 spools jobs on threads of its own; a job that could not be spooled is told the user.
  if (auto* roland = dynamic_cast<RolandController*>(Controller.get())) {
    ControllerConnections.push_back(
        roland->ConnectJobFailed([this](const std::string& message) { ErrorMessage(Utf8ToWide(message)); }));
  }
}

void FeedwellApp::OnProgressChanged(int remaining, int total) { ProgressChanged(RunningToolpathId, remaining, total); }

void FeedwellApp::OnConnectionChanged(bool connected) {
  if (connected && Controller) Controller->RequestSettings();
}

void FeedwellApp::OnToolpathFinished() {
  if (auto log = AppLog()) log->info("Toolpath finished");
  ToolpathFinished();
  // A run asked for while this job ran.
  if (RunPending) RunCurrentToolpath();
}

void FeedwellApp::OnToolpathStopped(const std::string& reason) {
  if (auto log = AppLog()) log->warn("Toolpath {} stopped: {}", RunningToolpathName, reason);
  // After a job that went wrong, a job that waited starts only when the user says so.
  if (RunPending) {
    RunPending = false;
    if (auto log = AppLog()) log->info("The waiting toolpath does not start by itself after a stopped one");
  }
  ToolpathStopped(StopAsked ? std::wstring() : ForUser(reason));
}

void FeedwellApp::OnToolpathLineRefused(const ICNCController::LineRefusal& refusal) {
  const int held = refusal.LaterLinesHeld;
  const std::wstring later =
      held == 0 ? L"No further line of the job has been sent. Go on with the job, or stop it?"
                : L"The machine already holds the next " + (held == 1 ? L"line" : std::to_wstring(held) + L" lines") +
                      L" of the job and runs " + (held == 1 ? L"it" : L"them") +
                      L" unless the job is stopped; no line after " + (held == 1 ? L"it" : L"them") +
                      L" has been sent. Go on with the job, or stop the job and the machine?";
  ToolpathLineRefused(refusal.Question, L"The machine refused line " + std::to_wstring(refusal.LineNumber) +
                                            L" of the toolpath " + ForUser(RunningToolpathName) + L":\n\n" +
                                            ForUser(refusal.Line) + L"\n\n" + ForUser(refusal.Reason) + L"\n\n" +
                                            later);
}

void FeedwellApp::OnStateChanged(const MachineState& state) {
  if (LastRemoteMotion) LastRemoteMotion->Shown = true;
  if (state.State == MachineStateKind::Idle) HomingAfterAlarmHeld = false;
  if (state.State != MachineStateKind::Alarm) AlarmMeaning.clear();
  if (Config.AlwaysHome && Config.HomingEnabled && state.State == MachineStateKind::Alarm && !HomingAfterAlarmHeld) {
    StartHoming();
  }
  if (RunPending && IsAtRest(state.State)) RunCurrentToolpath();
}

void FeedwellApp::OnPropertiesChanged(const MachineProperties& properties) {
  const auto& x = properties.Axes[MachineProperties::AxisX];
  const auto& y = properties.Axes[MachineProperties::AxisY];
  const auto& z = properties.Axes[MachineProperties::AxisZ];
  Config.Dimensions = geVector3(std::fabs(x.TravelMax - x.TravelMin), std::fabs(y.TravelMax - y.TravelMin),
                                std::fabs(z.TravelMax - z.TravelMin));
  Config.HasZAxis = Config.Dimensions.z > 0.0;
  Config.HomingEnabled = properties.HomingEnabled;
  Config.HomingPosition = geVector3(x.TravelMax, y.TravelMax, 0.0);
  ConfigChanged(Config);
}

void FeedwellApp::OnProbeCompleted(double x, double y, double z) {
  if (!Controller) return;
  Controller->Jog(geVector3(0.0, 0.0, 5.0));
  const double plate = Config.ZTouchPlateEnabled ? Config.ZTouchPlateThickness : 0.0;
  Controller->SetWorkZeroZ(z - plate);
}

void FeedwellApp::Poll() {
  if (Polling) return;
  Polling = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{Polling};

  // The objects that another program changed are made anew within this tick; what they went
  // through (taken by another user, changed and made anew) is told the user.
  VerifyMessageQueue();
  VerifyMachineStateMemory();
  // All of a tick's in one box.
  std::vector<std::string> notices = std::exchange(StartNotices, {});
  for (std::string& notice : TakeInterprocessNotices()) notices.push_back(std::move(notice));
  for (std::string& notice : TakeLogFileNotices()) notices.push_back(std::move(notice));
  std::string told;
  for (const std::string& notice : notices) told += (told.empty() ? "" : "\n\n") + notice;
  // A path in a notice may be any bytes: ForUser shows them whatever they are.
  if (!told.empty()) ErrorMessage(ForUser(told));
  // The jobs loaded since the last tick, in the order they came, then those of the HTTP API and
  // of the queue.
  while (std::optional<JobLoader::Result> loaded = Loader.Take()) TakeLoadedJob(std::move(*loaded));
  TakeNetworkJobs();
  ReadMessageQueue();
  // Held for the tick: a slot may replace the core's controller meanwhile.
  const std::shared_ptr<ICNCController> controller = Controller;
  // Judged on the machine as the jobs left it, and sent in this tick's update.
  JudgeRemoteCommands();
  if (controller) {
    controller->Update();
    PublishMachineState(controller->GetMachineState());
  }
  // The remote commands whose lines went out in the update, or that would wait too long for the
  // next tick.
  SettleRemoteMotions(std::chrono::milliseconds(PollIntervalMs));
  // The operator's own commands are told again once the remote one has settled.
  RemoteMotionSettled();
  PublishMachineView();
}

void FeedwellApp::TakeNetworkJobs() {
  if (!Web) return;
  for (NetworkInbox::Job& job : Web->TakeJobs()) {
    // The HTTP API made the copy, and has logged the job.
    TakeInTurn(JobLoader::Result{std::move(job.Name), {}, std::move(job.Copy), {}, true, true});
  }
}

void FeedwellApp::ReadMessageQueue() {
  const auto start = std::chrono::steady_clock::now();
  try {
    std::string message;
    std::chrono::nanoseconds waited{};
    bool fromBefore = false;
    while (ReceiveQueueMessage(message, &waited, &fromBefore)) {
      const auto now = std::chrono::steady_clock::now();
      DispatchMessage(std::move(message), now - waited, fromBefore);
      message.clear();
      // The rest waits for the next tick.
      if (now - start >= kQueueReadPerTick) return;
    }
  } catch (const std::bad_alloc&) {
    if (auto log = AppLog()) log->error("A queue message was dropped: there is not enough memory for it");
  }
}

void FeedwellApp::DispatchMessage(std::string message, std::chrono::steady_clock::time_point sentAfter,
                                  bool fromBefore) {
  const auto first = message.find('\n');
  const std::string kind = message.substr(0, first);
  // Kept across a crash of Feedwell's, as a spooler keeps its jobs.
  const char* const before = " waited in the message queue from before Feedwell started";
  if (first != std::string::npos && kind == "COMMAND") {
    if (fromBefore) {
      if (auto log = AppLog()) log->info("A command{}", before);
    }
    message.erase(0, first + 1);
    QueueCommand(std::move(message), sentAfter);
    return;
  }
  const auto second = first == std::string::npos ? first : message.find('\n', first + 1);
  if ((kind != "PATH" && kind != "DATA") || second == std::string::npos) {
    // Without the name line the kind word would become the job; never run such a message.
    if (auto log = AppLog()) log->warn("Dropped a queue message beginning \"{}\"", KindForLog(message));
    return;
  }
  const std::string name = message.substr(first + 1, second - first - 1);
  if (fromBefore) {
    if (auto log = AppLog()) log->info("Toolpath \"{}\"{}", JobNameForMessage(name), before);
  }
  if (!TakesJobName(name)) return;
  if (kind == "PATH") {
    const auto third = message.find('\n', second + 1);
    LoadToolpathFile(name, message.substr(second + 1, third == std::string::npos ? third : third - second - 1));
  } else {
    message.erase(0, second + 1);
    if (auto log = AppLog()) log->info("Toolpath {} taken from the message queue: {} bytes", NameFitToShow(name), message.size());
    AddToolpath(name, std::move(message));
  }
}

void FeedwellApp::QueueCommand(std::string json, std::chrono::steady_clock::time_point sentAfter) {
  std::string whyNot;
  const auto name = RemoteCommandName(json, whyNot);
  if (!name) {
    if (auto log = AppLog()) log->warn("Dropped a command {}", whyNot);
    return;
  }
  const auto motion = RemoteMotionNamed(*name);
  if (!motion) {
    // No command that Feedwell knows: nothing to do.
    std::cout << NameFitToShow(json) << std::endl;
    return;
  }
  QueuedCommands.push_back({*motion, std::move(json), sentAfter});
}

void FeedwellApp::JudgeRemoteCommands() {
  const auto now = std::chrono::steady_clock::now();
  for (const QueuedCommand& command : std::exchange(QueuedCommands, {})) {
    RemoteMotionOnItsWay taken{command.Motion, NameFitToShow(command.Json), RemoteSource::Queue,
                               command.SentAfter + kRemoteCommandBound, std::nullopt, std::nullopt};
    if (now > taken.Deadline) {
      TellRemoteMotion(taken, std::string("it may have waited in the message queue for more than half a second"));
    } else {
      TakeRemoteMotion(std::move(taken));
    }
  }
  if (Web) {
    Web->JudgeCommands([this](RemoteMotion motion, const std::string& json, NetworkInbox::Asker& asker) {
      const auto deadline = asker.Asked() + kRemoteCommandBound;
      TakeRemoteMotion({motion, NameFitToShow(json), RemoteSource::Network, deadline, std::move(asker), std::nullopt});
    });
  }
}

void FeedwellApp::TakeRemoteMotion(RemoteMotionOnItsWay command) {
  std::optional<std::string> refusal = RemoteMotionRefusal(command.Motion, CurrentMachineView());
  if (!refusal && !RemoteMotionSettled()) refusal = "the machine has not yet shown what it did with the command before";
  if (refusal) return TellRemoteMotion(command, refusal);
  command.Verdict = CarryOut(command.Motion);
  RemoteMotionsOnTheirWay.push_back(std::move(command));
  // One refused at once, or out at once (its line needs nothing the machine has yet to answer),
  // is told in this tick.
  SettleRemoteMotions();
}

void FeedwellApp::SettleRemoteMotions(std::chrono::milliseconds untilNext) {
  const auto next = std::chrono::steady_clock::now() + untilNext;
  for (size_t i = 0; i < RemoteMotionsOnTheirWay.size();) {
    MotionVerdict& verdict = *RemoteMotionsOnTheirWay[i].Verdict;
    if (verdict.Current() == MotionVerdict::State::OnItsWay && next > RemoteMotionsOnTheirWay[i].Deadline) {
      verdict.Withdraw("its line did not go out within half a second, and it does not go out later");
    }
    if (verdict.Current() == MotionVerdict::State::OnItsWay) {
      ++i;
      continue;
    }
    RemoteMotionOnItsWay command = std::move(RemoteMotionsOnTheirWay[i]);
    RemoteMotionsOnTheirWay.erase(RemoteMotionsOnTheirWay.begin() + static_cast<std::ptrdiff_t>(i));
    const bool out = command.Verdict->Current() == MotionVerdict::State::Out;
    TellRemoteMotion(command, out ? std::nullopt : std::optional<std::string>(command.Verdict->Why()));
  }
}

void FeedwellApp::TellRemoteMotion(RemoteMotionOnItsWay& command, const std::optional<std::string>& refusal) {
  const bool fromNetwork = command.Source == RemoteSource::Network;
  const char* from = fromNetwork ? "the HTTP API" : "the message queue";
  if (!refusal) {
    LastRemoteMotion = RemoteMotionOut{false, fromNetwork, std::nullopt};
    if (auto log = AppLog()) log->info("Remote command from {} sent to the machine: {}", from, command.Shown);
    // As it has always been echoed.
    std::cout << command.Shown << std::endl;
  } else {
    if (auto log = AppLog()) log->warn("Remote command from {} refused: {}: {}", from, command.Shown, *refusal);
    // The queue's sender learns nothing of it: the user is told.
    if (!fromNetwork) {
      ErrorMessage(ForUser(RemoteMotionRefused(command.Motion) + " (asked for through the message queue): " +
                           *refusal + "."));
    }
  }
  if (command.Asker) {
    command.Asker->Tell(refusal);
    command.Asker.reset();
  }
}

bool FeedwellApp::RemoteMotionSettled() {
  // One on its way has not shown anything yet.
  if (!RemoteMotionsOnTheirWay.empty()) return false;
  if (!LastRemoteMotion) return true;
  if (Controller && Controller->HoldsLines()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!LastRemoteMotion->Answered) {
    LastRemoteMotion->Answered = now;
    // The report that shows what the machine did comes at once rather than at the next poll.
    if (Controller) Controller->RequestStatus();
  }
  if (!LastRemoteMotion->Shown && now - *LastRemoteMotion->Answered < kRemoteMotionShownBound) return false;
  LastRemoteMotion.reset();
  return true;
}

MotionVerdict FeedwellApp::CarryOut(RemoteMotion motion) {
  switch (motion) {
    case RemoteMotion::Homing: return StartHoming();
    case RemoteMotion::JogXPositive: return JogXPositive();
    case RemoteMotion::JogXNegative: return JogXNegative();
    case RemoteMotion::JogYPositive: return JogYPositive();
    case RemoteMotion::JogYNegative: return JogYNegative();
    case RemoteMotion::JogZPositive: return JogZPositive();
    case RemoteMotion::JogZNegative: return JogZNegative();
  }
  return MotionVerdict::Refused("Feedwell knows no such command");
}

MachineView FeedwellApp::CurrentMachineView() const {
  MachineView view;
  if (!Controller) return view;
  const MachineState state = Controller->GetMachineState();
  view.Connected = state.Connected;
  view.State = state.State;
  view.Asleep = Controller->IsAsleep();
  view.JobRunning = Controller->IsRunningToolpath();
  view.LinesHeld = Controller->HoldsLines();
  return view;
}

void FeedwellApp::PublishMachineView() {
  if (Web) Web->SetMachineView(CurrentMachineView());
}
