/*
 * Runs the machine from one window: it shows the controller's state, the job and its progress, and
 * turns clicks into calls on App and its controller. StartUp, run at the first show, connects
 * App's signals, creates the controller and then looks for a port. A timer polls App; control
 * states and progress reported inside a poll are stored and drawn once it has returned. The notice
 * strings, ConnectionConfirmed and jobLinesLeft_ are shared by the status line, the control states
 * and the closing of the window. Questions that hold only under some condition go through
 * AskWhile.
 */
#include "feedwell/ui/wxMainFrame.h"

#include <algorithm>
#include <utility>

#include <wx/app.h>
#include <wx/appprogress.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/controllers/RolandController.h"
#include "feedwell/controllers/IDeviceEnumerator.h"
#include "feedwell/core/AppFolders.h"
#include "feedwell/core/FeedwellConfig.h"
#include "feedwell/core/PendingToolpath.h"
#include "feedwell/core/ProgramIdentity.h"
#include "feedwell/core/ToolpathQueue.h"
#include "feedwell/core/logging/LogInfo.h"
#include "feedwell/core/logging/Logging.h"
#include "feedwell/ui/BoxParent.h"
#include "feedwell/ui/ConsoleText.h"
#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/JogSteps.h"
#include "feedwell/ui/MachineStatusDisplay.h"
#include "feedwell/ui/MainLogging.h"
#include "feedwell/ui/ModalDialogTracker.h"
#include "feedwell/ui/PortChoice.h"
#include "feedwell/ui/ReadableSource.h"
#include "feedwell/ui/StateChangesAtOnce.h"
#include "feedwell/ui/TextFitting.h"
#include "feedwell/ui/wxConsoleDialog.h"
#include "feedwell/ui/wxDriveToDialog.h"
#include "feedwell/ui/wxFittedText.h"
#include "feedwell/ui/wxHelpAboutDlg.h"
#include "feedwell/ui/wxSettingsDialog.h"
#include "support/path/FilePath.h"
#include "support/text/TextConversions.h"

namespace {

// The port watcher ticks every tenth poll tick (once a second at the usual period).
constexpr int kPortWatchTicks = 10;
constexpr unsigned kPortDeviceType = 3;
// A job's name in the title is cut to this many characters (the label shows what its room holds).
constexpr int kTitleNameCharacters = 100;
// A box's text: GTK wraps a message box's text at 60 average characters; fewer leave room for
// characters wider than the average. The box's title, icon, margins and buttons take about this
// much of the screen's height besides, and no box needs more lines than the most.
constexpr int kBoxColumns = 56;
constexpr int kBoxFrameHeight = 200;
constexpr int kBoxMostLines = 40;
constexpr int kBoxFewestLines = 8;

wxColour ToColour(const StatusColour& colour) { return wxColour(colour.red, colour.green, colour.blue); }

// The result is null both for another kind of controller and for no controller at all, since a
// dynamic_cast of a null pointer gives null. Callers therefore need a single check. They fetch the
// pointer anew each time and do not keep it, because the controller can be replaced.
RolandController* AsRoland(const std::shared_ptr<ICNCController>& controller) {
  return dynamic_cast<RolandController*>(controller.get());
}

}  // namespace

// The parent argument is ignored and the frame is made without one. App's signals are not
// connected here but in StartUp, which the first show event runs.
wxMainFrame::wxMainFrame(wxWindow*, FeedwellApp* app)
    : wxFormBuilderMainFrame(nullptr, wxID_ANY, "Feedwell", wxDefaultPosition, wxSize(800, 480),
                             wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      App(app),
      PollTimer([this] { OnTimer(); }),
      help_(this) {
  // The form has fixed the frame's size (800 x 480, or larger where GTK's controls need it).
  TaskbarProgress = new wxAppProgressIndicator(this, m_progressGauge->GetRange());
  // The indicator was given the gauge's own range, so ShowGauge can pass the same number to both.
  TaskbarProgress->SetValue(0);
  // The order of the entries matters: OnJogStepChoice passes on only the selected index, and
  // JogStepForIndex turns it into a step.
  for (const wchar_t* entry : kJogStepEntries) m_jogStepChoice->Append(entry);
  m_jogStepChoice->SetSelection(0);
  m_remainingValue->SetLabel(RunProgress::kUnknown);
  SetIcons(GetAppIcons());
  Bind(wxEVT_CLOSE_WINDOW, &wxMainFrame::OnClose, this);
  // The notebook's tabs take no key that acts on the machine: the focus goes there when it would
  // reach such a control by itself.
  safeFocus_ = std::make_unique<SafeFocus>(
      this, m_notebook,
      std::vector<wxWindow*>{m_abortButton, m_homingButton, m_touchPlateButton, m_viewButton, m_centreButton,
                             m_jogYPlusButton, m_jogZUpButton, m_jogXMinusButton, m_jogXPlusButton, m_jogYMinusButton,
                             m_jogZDownButton, m_zOriginHereButton, m_xyOriginHereButton, m_resetDefaultOriginButton,
                             m_cutButton, m_pathPreviewButton, m_areaPreviewButton});
  ShowStateChangesAtOnce(this);
}

// The connections are cut before the two windows are deleted, because the lambdas made in
// ConnectConsole and ConnectDriveToDialog call through ConsoleWindow and DriveToWindow. The busy
// cursor belongs to the whole program, so a window that goes during a run has to give it back.
wxMainFrame::~wxMainFrame() {
  delete TaskbarProgress;
  for (auto& connection : ControllerConnections) connection.disconnect();
  for (auto& connection : AppConnections) connection.disconnect();
  if (ConsoleWindow) {
    ConsoleWindow->Close(true);
    delete ConsoleWindow;
  }
  if (DriveToWindow) {
    DriveToWindow->Close(true);
    delete DriveToWindow;
  }
  EndBusyCursor();
}

// Can be called before the first show to supply a list of its own: StartUp makes a watcher with a
// default list only when there is none yet.
void wxMainFrame::SetPortList(PortWatcher::PortList list) {
  // Dropped first, because it watches a descriptor of the old watcher, which the next statement
  // destroys.
  portNotices_.reset();
  portWatcher_ = std::make_unique<PortWatcher>(
      [this](bool added, const std::string& port) {
        LogDeviceChangeDetected(added ? 0x8000 : 0x8004);
        LogDeviceEvent(added ? "Device added ({:x})" : "Device removed ({:x})", kPortDeviceType);
        App->NotifyDeviceChange(added ? FeedwellApp::DeviceAdded : FeedwellApp::DeviceRemoved, Utf8ToWide(port));
      },
      std::move(list));
  // With a descriptor of 0 or above, a notification leads to a Tick at once. Without one, ports
  // are looked at only by the slower Tick in OnTimer, which runs in both cases.
  if (portWatcher_->NotificationFd() >= 0)
    portNotices_ = std::make_unique<ReadableSource>(portWatcher_->NotificationFd(), [this] { portWatcher_->Tick(); });
}

void wxMainFrame::OnTimer() {
  // A modal box opened below the poll runs a nested event loop in which this timer keeps firing;
  // the nested tick is skipped so that the controller's update never runs inside itself.
  if (polling_) return;
  // While this is set, ShowMachineState only marks the controls as due. Several state changes
  // within one poll thus cost one update of the controls, made from the state that holds at the
  // end.
  polling_ = true;
  App->Poll();
  polling_ = false;
  // The stop that closing began is over: the window goes, without a stop of its own.
  if (closing_ && !App->IsStopping()) {
    // Cleared before Destroy, which only schedules the deletion of a top-level window: a tick that
    // still comes in between must not ask for it again.
    closing_ = false;
    Destroy();
    return;
  }
  if (std::exchange(controlsDue_, false) && App->GetController()) ShowControlStates(ControlStatesNow());
  // A box opened by AskWhile runs an event loop of its own in which this timer keeps firing. That
  // is how this call can close a box whose condition has passed.
  WithdrawQuestionsNoLongerAsked();
  ShowProgress();
  ShowLoadUnderWay();
  // With kPortWatchTicks at 10, one tick in ten looks at the ports. The ticks are counted even
  // while there is no watcher.
  if (++ticks_ % kPortWatchTicks == 0 && portWatcher_) portWatcher_->Tick();
}

// Builds a text such as "Loading part.nc: 40 %" and compares it with the last one, so the status
// line is drawn again only when the name or the percentage changes. When the load is over the text
// is empty, which counts as a change too and lets the machine's state show again.
void wxMainFrame::ShowLoadUnderWay() {
  const std::optional<JobLoader::Progress> load = App->GetLoadUnderWay();
  const wxString text =
      load ? wxString::Format("Loading %s: %d %%", DecodeMachineText(FilePath(load->Name).GetFileName()), load->Percent)
           : wxString();
  if (text == loadNotice_) return;
  loadNotice_ = text;
  UpdateMachineStatus();
}

// A close that cannot be vetoed goes through, with an emergency stop if a job is under way. With
// no job, an ordinary close simply passes. Otherwise it is vetoed and the user is asked; after
// "Yes" the window stays until OnTimer sees that App is no longer stopping.
void wxMainFrame::OnClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    if (IsJobUnderWay()) App->EmergencyStop();
    event.Skip();
    return;
  }
  // A stop begun by an earlier close is under way: the window closes once it is over.
  if (closing_) {
    event.Veto();
    return;
  }
  if (!IsJobUnderWay()) {
    event.Skip();
    return;
  }
  event.Veto();
  wxMessageDialog question(BoxParent(this),
                           "A job is running. Quitting stops the job and the machine as \"Stop the job\" does (a Grbl "
                           "machine is held, and reset once it has come to rest, which keeps its position), and then "
                           "Feedwell quits. Stop the job and quit?",
                           "Feedwell", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
  // No answer is not the same as "No": it means that the job ended by itself while the box was
  // open, which calls for a different question.
  const std::optional<int> answer = AskWhile(question, [this] { return IsJobUnderWay(); });
  if (!answer) {
    // The job ended while the question was open: there is nothing left to stop, and the question
    // that replaces it says so.
    if (wxMessageBox("The job has ended. Quit Feedwell?", "Feedwell", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                     BoxParent(this)) == wxYES)
      Close();
    return;
  }
  if (*answer != wxID_YES) return;
  // Set before the stop is requested, so that further close events are held off meanwhile and
  // OnTimer knows that the window is to go afterwards.
  closing_ = true;
  App->StopJobAndMachine();
}

// Joins three signs of a job: lines still unanswered, a toolpath the controller says it is
// running, and a connected machine whose state counts as running. A job that shows only one of
// them is still asked about before the window closes.
bool wxMainFrame::IsJobUnderWay() const {
  if (jobLinesLeft_) return true;
  if (!App->GetController()) return false;
  // Every line answered is not the job done: the machine may still run what it has planned.
  if (App->GetController()->IsRunningToolpath()) return true;
  const MachineState state = App->GetController()->GetMachineState();
  return state.Connected && IsJobRunning(static_cast<int>(state.State));
}

void wxMainFrame::OnShow(wxShowEvent& event) {
  // GTK sends the event on hide as well; the work belongs to the first show only.
  if (event.IsShown()) StartUp();
  event.Skip();
}

// Runs once, and its order matters. App's signals are connected before CreateController, so that
// OnControllerChanged hears of the new controller. RefreshPortList comes after both, because it
// goes on to connect the chosen port.
void wxMainFrame::StartUp() {
  if (started_) return;
  started_ = true;
  PollTimer.Start(App->GetPollIntervalMs());
  if (!portWatcher_) SetPortList({});
  AppConnections.push_back(App->ProgressChanged.connect(
      [this](const ToolpathId&, int remaining, int total) { OnToolpathProgress(remaining, total); }));
  // The end of a job may leave the state as it was (Grbl's check mode): the controls follow it.
  AppConnections.push_back(App->ToolpathFinished.connect([this] {
    jobLinesLeft_ = false;
    ResetProgress();
    ShowJob();
    UpdateMachineStatus();
  }));
  AppConnections.push_back(App->GetQueue().CurrentChanged.connect(
      [this](std::shared_ptr<PendingToolpath> job) { OnCurrentToolpathChanged(std::move(job)); }));
  AppConnections.push_back(App->ConfigChanged.connect([this](const FeedwellConfig& config) { OnConfigChanged(config); }));
  AppConnections.push_back(App->ControllerChanged.connect(
      [this](std::shared_ptr<ICNCController> controller) { OnControllerChanged(std::move(controller)); }));
  AppConnections.push_back(App->ToolpathAdded.connect([this] { OnToolpathAdded(); }));
  AppConnections.push_back(App->ToolpathLoadFailed.connect([this] { OnToolpathLoadFailed(); }));
  // The core raises these from inside a command or an update: the boxes open after it returns.
  AppConnections.push_back(App->ErrorMessage.connect([this](const UserNotice& notice) { TellError(notice); }));
  // Both signals get the same box: Yes reads "Go on" and leads to ContinueToolpath, No reads "Stop
  // the job" and leads to StopToolpath. The question's number travels along so that a later
  // withdrawal finds its box.
  for (FeedwellApp::QuestionSignal* asks : {&App->ToolpathLineRefused, &App->MachineSilent}) {
    AppConnections.push_back(asks->connect([this](int question, const std::wstring& text) {
      CallAfter([this, question, text] { AskAboutJob(question, text, "Go on", "Stop the job"); });
    }));
  }
  // The same two answers under other words: "Wait" ends in ContinueToolpath and "Reset now" in
  // StopToolpath.
  AppConnections.push_back(App->RestUnshown.connect([this](int question, const std::wstring& text) {
    CallAfter([this, question, text] { AskAboutJob(question, text, "Wait", "Reset now"); });
  }));
  AppConnections.push_back(
      App->QuestionWithdrawn.connect([this](int question, const std::wstring&) { OnQuestionWithdrawn(question); }));
  AppConnections.push_back(App->ToolpathStopped.connect([this](const std::wstring& text) { OnToolpathStopped(text); }));
  AppConnections.push_back(App->DeviceChanged.connect(
      [this](FeedwellApp::DeviceChangeType kind, const std::wstring& name) { OnDeviceChanged(kind, name); }));
  App->CreateController(std::wstring(App->GetConfig().Controller));
  // The settings are shown, not written: the file is saved when the settings change.
  ApplyConfig(App->GetConfig());
  RefreshPortList();
  // Stands in the label until the controller reports an override.
  OnFeedOverrideChanged(100.0);
  OnSpindleOverrideChanged(100.0);
}

// Everything remembered about the old controller goes first, its notices, alarm text and
// connections, so that none of it shows up beside the new one. The connections are then made anew,
// with those of the console and the drive-to window if they are open. A null controller leaves the
// list empty.
void wxMainFrame::OnControllerChanged(std::shared_ptr<ICNCController> controller) {
  ConnectionConfirmed = false;
  jobLinesLeft_ = false;
  connectionNotice_.clear();
  silenceNotice_.clear();
  alarmMeaning_.clear();
  for (auto& connection : ControllerConnections) connection.disconnect();
  ControllerConnections.clear();
  if (controller) {
    ICNCController& current = *App->GetController();
    ControllerConnections.push_back(
        current.ConnectStateChanged([this](const MachineState& state) { OnControllerStateChanged(state); }));
    // The information box opens after the controller's command or update has returned.
    ControllerConnections.push_back(current.ConnectWorkZeroXYSet([this] { OnWorkZeroXYSet(); }));
    ControllerConnections.push_back(current.ConnectWorkZeroZSet([this] { OnWorkZeroZSet(); }));
    // The state may stay as it was (Idle): the status line says that a job runs.
    ControllerConnections.push_back(current.ConnectToolpathStarted([this] {
      ShowJob();
      UpdateMachineStatus();
    }));
    ControllerConnections.push_back(current.ConnectConnectionChanged([this](bool on) { OnConnectionChanged(on); }));
    ControllerConnections.push_back(
        current.ConnectConnectionNotice([this](const std::string& text) { OnConnectionNotice(text); }));
    ControllerConnections.push_back(
        current.ConnectAlarmRaised([this](const std::string& meaning) { OnAlarmRaised(meaning); }));
    // The signal carries two numbers, and only the second is shown.
    ControllerConnections.push_back(
        current.ConnectFeedOverrideChanged([this](double, double value) { OnFeedOverrideChanged(value); }));
    ControllerConnections.push_back(
        current.ConnectSpindleOverrideChanged([this](double, double value) { OnSpindleOverrideChanged(value); }));
    ControllerConnections.push_back(
        current.ConnectPositionChanged([this](const MachineState& state) { OnPositionChanged(state); }));
    ConnectConsole();
    ConnectDriveToDialog();
  }
  UpdateRolandControls();
}

void wxMainFrame::UpdateMachineStatus() {
  if (!App->GetController()) return;
  ShowMachineState(static_cast<int>(App->GetController()->GetMachineState().State));
}

// The first text that applies wins: a notice, then the missing machine, then a load in progress,
// then the state itself, with the meaning of an alarm added. If a connected machine falls silent
// during a load, the line shows the silence, and the percentage comes back once that notice is
// cleared.
void wxMainFrame::ShowMachineState(int state) {
  const bool connected = App->GetController() && App->GetController()->GetMachineState().Connected;
  const ControlStates states = ControlStatesNow(state);
  const bool jobRunning = App->GetController() && App->GetController()->IsRunningToolpath();
  const StatusText status = StatusForState(state, jobRunning);
  // When the machine is ready there is no run to follow, so the gauge and the remaining value go
  // back to their idle display.
  if (states.ready) ResetProgress();
  // The connection decides which notice counts: for a connected machine it is the silence,
  // otherwise what the attempt to connect has reported. A notice of the other kind stays stored
  // but is not shown.
  const wxString& notice = connected ? silenceNotice_ : connectionNotice_;
  if (!notice.empty()) {
    m_statusLabel->SetLabelText(notice);
    m_statusLabel->SetForegroundColour(wxColour(255, 0, 0));
  } else if (!connected && m_portChoice->IsEmpty()) {
    // Nothing is there to connect: no state of a machine to show.
    m_statusLabel->SetLabel("No machine is plugged in");
    m_statusLabel->SetForegroundColour(wxColour(255, 0, 0));
  } else if (!loadNotice_.empty()) {
    m_statusLabel->SetLabelText(loadNotice_);
    m_statusLabel->SetForegroundColour(wxColour(0, 0, 255));
  } else {
    const bool explained = state == static_cast<int>(MachineStateKind::Alarm) && !alarmMeaning_.empty();
    m_statusLabel->SetLabelText(explained ? wxString(status.text) + ": " + alarmMeaning_ : wxString(status.text));
    m_statusLabel->SetForegroundColour(ToColour(status.colour));
  }
  // The busy cursor from StartRun bridges the time until the next status is shown, whichever
  // status that is.
  EndBusyCursor();
  // The controls follow the machine once a tick: a state that came and went within the tick's
  // update was never one the user could act on.
  if (polling_) {
    controlsDue_ = true;
    return;
  }
  ShowControlStates(states);
}

// Applies one set of permissions to the controls in groups, so that controls with the same
// condition change together. A control that is in none of the groups keeps whatever state it had,
// so a new button that moves the machine belongs in the motion group.
void wxMainFrame::ShowControlStates(const ControlStates& states) {
  // A control is set only when its state changes (wxWindow::Enable): each change is drawn.
  m_homingButton->Enable(states.homing);
  m_abortButton->Enable(states.abort);
  for (wxWindow* control : {static_cast<wxWindow*>(m_cutButton), static_cast<wxWindow*>(m_pathPreviewButton),
                            static_cast<wxWindow*>(m_areaPreviewButton)})
    control->Enable(states.cut);
  for (wxWindow* control :
       {static_cast<wxWindow*>(m_jogYPlusButton), static_cast<wxWindow*>(m_jogZUpButton),
        static_cast<wxWindow*>(m_jogXMinusButton), static_cast<wxWindow*>(m_jogXPlusButton),
        static_cast<wxWindow*>(m_jogYMinusButton), static_cast<wxWindow*>(m_jogZDownButton),
        static_cast<wxWindow*>(m_zOriginHereButton), static_cast<wxWindow*>(m_xyOriginHereButton),
        static_cast<wxWindow*>(m_resetDefaultOriginButton), static_cast<wxWindow*>(m_enterCoordinatesButton),
        static_cast<wxWindow*>(m_touchPlateButton),
        static_cast<wxWindow*>(m_laserToggle), static_cast<wxWindow*>(m_viewButton),
        static_cast<wxWindow*>(m_centreButton)})
    control->Enable(states.motion);
  // Nothing may replace the controller or its port while a job runs.
  m_portChoice->Enable(states.portAndSettings);
  m_refreshButton->Enable(states.portAndSettings);
  m_fileMenu->Enable(m_settingsId, states.portAndSettings);
}

// Gathers what the decision depends on. The machine state comes in as an argument because a signal
// brings the state it reports, while the connection, the queue and the settings are read at the
// moment of the call.
ControlStates wxMainFrame::ControlStatesNow(int state) const {
  const bool connected = App->GetController() && App->GetController()->GetMachineState().Connected;
  const bool jobRunning = App->GetController() && App->GetController()->IsRunningToolpath();
  const bool hasJob = App->GetQueue().GetCurrent() != nullptr;
  // A silence is told only of a machine whose connection is confirmed.
  return ControlStatesFor(state, connected, hasJob, App->GetConfig().HomingEnabled, jobRunning,
                          silenceNotice_.empty());
}

// Reads the state from the controller itself. Without a controller it returns a default
// ControlStates, so AskWhile conditions can call it at any time.
ControlStates wxMainFrame::ControlStatesNow() const {
  if (!App->GetController()) return ControlStates{};
  return ControlStatesNow(static_cast<int>(App->GetController()->GetMachineState().State));
}

// The alarm text and the connection notice are cleared before the state is shown, because
// ShowMachineState prints them. A lost connection therefore shows the state's own text and not a
// notice left over from connecting.
void wxMainFrame::OnControllerStateChanged(const MachineState& state) {
  LogControllerStateChanged(static_cast<int>(state.State), state.Connected ? L"TRUE" : L"FALSE");
  if (state.State != MachineStateKind::Alarm) alarmMeaning_.clear();
  if (state.State == MachineStateKind::ConnectionLost) connectionNotice_.clear();
  ShowMachineState(static_cast<int>(state.State));
  if (!state.Connected) {
    ConnectionConfirmed = false;
    // A machine that is gone answers nothing more.
    jobLinesLeft_ = false;
  }
}

void wxMainFrame::OnConnectionChanged(bool connected) {
  ConnectionConfirmed = connected;
  // A silence told belongs to the connection before.
  silenceNotice_.clear();
  if (!connected) return;
  LogInfo("Main", L"Controller confirmed");
  connectionNotice_.clear();
  // A machine that greets in Alarm stays in it: its state shows as soon as it is known.
  const int state = static_cast<int>(App->GetController()->GetMachineState().State);
  if (state != 0) {
    ShowMachineState(state);
    return;
  }
  // Reached only while the state is still 0. The label is set directly, without ShowMachineState,
  // so the controls stay as they are until a state arrives.
  m_statusLabel->SetLabel("Connected");
  m_statusLabel->SetForegroundColour(*wxBLACK);
}

void wxMainFrame::OnConnectionNotice(const std::string& text) {
  // Once the connection is confirmed, a notice says that the machine has fallen silent, and an
  // empty one that it is heard again.
  (ConnectionConfirmed ? silenceNotice_ : connectionNotice_) = wxString::FromUTF8(text);
  UpdateMachineStatus();
}

void wxMainFrame::OnAlarmRaised(const std::string& meaning) {
  // The alarm comes before the state that it sets is published. The status line may show only part
  // of it; the log has it whole.
  alarmMeaning_ = DecodeMachineText(meaning);
  LogInfo("Main", (L"Alarm: " + alarmMeaning_.ToStdWstring()).c_str());
  // Drawn now only if the alarm state is already in place. Otherwise the state change that follows
  // shows the stored text.
  if (App->GetController()->GetMachineState().State == MachineStateKind::Alarm) UpdateMachineStatus();
}

void wxMainFrame::OnPositionChanged(const MachineState& state) {
  ShowPosition(state.WorkPosition.x, state.WorkPosition.y, state.WorkPosition.z);
}

// Three decimals, padded with zeros: 12.5 reads 12.500, so the labels keep an even form while the
// machine moves.
void wxMainFrame::ShowPosition(double x, double y, double z) {
  m_xValue->SetLabel(wxString::Format("%.3f", x));
  m_yValue->SetLabel(wxString::Format("%.3f", y));
  m_zValue->SetLabel(wxString::Format("%.3f", z));
}

// Fills the list anew, looks up the port kept in the settings by name and number, and lets
// ChoosePort decide from that, the number of entries and whether a name was saved. The entries are
// appended in the order of names, which is why the chosen index also finds the full name for the
// tip. A negative choice leaves nothing selected.
void wxMainFrame::RefreshPortList() {
  if (!App->GetDeviceEnumerator()) return;
  m_portChoice->Clear();
  std::vector<std::string> names;
  App->GetDeviceEnumerator()->Refresh(names);
  for (const std::string& name : names) m_portChoice->Append(FitToPortChoice(DecodeMachineText(name)));
  const FeedwellConfig& config = App->GetConfig();
  const int choice =
      ChoosePort(App->GetDeviceEnumerator()->FindDevice(config.DefaultComPortName, config.DefaultComPort),
                 static_cast<int>(m_portChoice->GetCount()), !config.DefaultComPortName.empty());
  if (choice >= 0) m_portChoice->SetSelection(choice);
  ShowChosenPortTip(choice >= 0 ? DecodeMachineText(names[static_cast<std::size_t>(choice)]) : wxString());
  // SetSelection sends no event in wxWidgets, so the handler is called by hand. It reads the
  // selection itself and needs nothing from the event.
  wxCommandEvent none;
  OnConnectChoice(none);
  UpdateMachineStatus();
}

void wxMainFrame::OnConnectChoice(wxCommandEvent&) {
  if (!App->GetDeviceEnumerator()) return;
  const int selection = m_portChoice->GetSelection();
  std::string name;
  int number = -1;
  if (!App->GetDeviceEnumerator()->GetDevice(selection, name, number)) return;
  ShowChosenPortTip(DecodeMachineText(name));
  // A refresh passes through here as well. A confirmed connection to the same name and number is
  // left alone, so plugging in some other device does not restart it. A port that was never
  // confirmed is tried again.
  if (ConnectionConfirmed && !LastPortName.empty() && LastPortName == name && LastPortNumber == number) return;
  LastPortName = name;
  LastPortNumber = number;
  connectionNotice_.clear();
  m_statusLabel->SetLabelText(wxString(L"Looking for ") + App->GetConfig().Controller + L"...");
  m_statusLabel->SetForegroundColour(wxColour(0, 0, 255));
  // The settings are touched only when the name or the number differs, so trying the same port
  // again does not go through SetConfig.
  if (App->GetConfig().DefaultComPort != number || App->GetConfig().DefaultComPortName != name) {
    FeedwellConfig config = App->GetConfig();
    config.SetDefaultComPort(number, name);
    App->SetConfig(config);
  }
  // Cleared before the attempt starts, so that what it reports lands in connectionNotice_ and is
  // not taken for a silence.
  ConnectionConfirmed = false;
  App->ConnectDevice(selection);
}

// GetSizeFromTextSize(0) gives the width of the control around an empty text. If the control is
// 200 pixels wide and 40 of them are frame and arrow, 160 remain for the name, which FitName
// measures in the control's own font.
wxString wxMainFrame::FitToPortChoice(const wxString& name) const {
  // The choice is as wide as its text and GTK's frame and arrow around it.
  const int width = std::max(m_portChoice->GetSize().x, m_portChoice->GetMinSize().x);
  const int room = width - m_portChoice->GetSizeFromTextSize(0).x;
  return FitName(name.ToStdWstring(), room, [this](const std::wstring& text) {
           return m_portChoice->GetTextExtent(text).x;
         }).text;
}

// Only a name that the list shows shortened needs a tip. In the other cases the tip is removed,
// since the one of the port chosen before would otherwise stay.
void wxMainFrame::ShowChosenPortTip(const wxString& name) {
  if (name.empty() || FitToPortChoice(name) == name) {
    m_portChoice->UnsetToolTip();
  } else {
    m_portChoice->SetToolTip(WholeTextTip(name));
  }
}

void wxMainFrame::OnConnectChoiceLeftDown(wxMouseEvent& event) { event.Skip(); }

void wxMainFrame::OnRefresh(wxCommandEvent&) {
  RefreshPortList();
  UpdateMachineStatus();
}

// What changed and which device it was do not matter here, because the whole list is read again in
// either case.
void wxMainFrame::OnDeviceChanged(FeedwellApp::DeviceChangeType, const std::wstring&) {
  RefreshPortList();
  UpdateMachineStatus();
}

void wxMainFrame::OnConfigChanged(const FeedwellConfig& config) {
  ApplyConfig(config);
  App->GetConfig().Save();
}

// Hides what the settings rule out instead of greying it, and leaves saving to OnConfigChanged, so
// StartUp can call it without writing a file.
void wxMainFrame::ApplyConfig(const FeedwellConfig& config) {
  m_homingButton->Show(config.HomingEnabled);
  // The board's homing setting changes without a change of state ($22 typed in the console): the
  // button follows it at once.
  if (App->GetController()) m_homingButton->Enable(ControlStatesNow().homing);
  m_resetDefaultOriginButton->Show(config.HomingEnabled);
  m_jogZDownButton->Show(config.HasZAxis);
  m_jogZUpButton->Show(config.HasZAxis);
  m_zOriginHereButton->Show(config.HasZAxis);
  // Both conditions must hold. A thickness of 0 therefore removes the button even on a machine
  // with a Z axis.
  m_touchPlateButton->Show(config.HasZAxis && config.ZTouchPlateThickness > 0.0);
  for (wxWindow* control : {static_cast<wxWindow*>(m_feedPlusButton), static_cast<wxWindow*>(m_feedMinusButton),
                            static_cast<wxWindow*>(m_feedValue), static_cast<wxWindow*>(m_feedPanel)})
    control->Show(config.FeedRateOverrideEnabled);
  for (wxWindow* control :
       {static_cast<wxWindow*>(m_spindlePlusButton), static_cast<wxWindow*>(m_spindleMinusButton),
        static_cast<wxWindow*>(m_spindleValue), static_cast<wxWindow*>(m_spindlePanel)})
    control->Show(config.SpindleSpeedOverrideEnabled);
  // Showing or hiding a window does not move its neighbours. The sizers close or open the gaps
  // only when they are laid out again.
  m_jogPage->Layout();
  m_cutPage->Layout();
}

// Meant to run once for each controller, after OnControllerChanged has emptied
// ControllerConnections: it adds a connection of its own, and a second call would make
// OnDeviceFlagChanged run twice for each change. The remaining value and the five Roland controls
// are never shown together.
void wxMainFrame::UpdateRolandControls() {
  RolandController* roland = AsRoland(App->GetController());
  for (wxWindow* control : {static_cast<wxWindow*>(m_laserToggle), static_cast<wxWindow*>(m_viewButton),
                            static_cast<wxWindow*>(m_centreButton), static_cast<wxWindow*>(m_pathPreviewButton),
                            static_cast<wxWindow*>(m_areaPreviewButton)})
    control->Show(roland != nullptr);
  m_remainingCaption->Show(roland == nullptr);
  m_remainingValue->Show(roland == nullptr);
  // A job the spooler refused reaches the user through the core's error message.
  if (roland)
    ControllerConnections.push_back(roland->ConnectDeviceFlagChanged([this](bool on) { OnDeviceFlagChanged(on); }));
  m_jogPage->Layout();
  m_cutPage->Layout();
}

// SetValue sends no toggle event in wxWidgets, so following the device does not come back through
// OnLaserPointer as a new command.
void wxMainFrame::OnDeviceFlagChanged(bool on) { m_laserToggle->SetValue(on); }

// The "Loading..." label stays until OnToolpathAdded or OnToolpathLoadFailed calls ShowJob. A null
// job changes nothing, so the label keeps its last text.
void wxMainFrame::OnCurrentToolpathChanged(std::shared_ptr<PendingToolpath> job) {
  if (!job) return;
  LoadedFileName = DecodeMachineText(FilePath(job->GetName()).GetFileName()).ToStdWstring();
  m_toolpathLabel->SetLabel("Loading...");
  m_toolpathLabel->SetForegroundColour(wxColour(0, 0, 255));
  // The name is asked for again and not taken from the argument: during a run the title keeps
  // naming the running job, although the label already speaks of the new one.
  ShowTitleFor(ShownJobName());
  UpdateMachineStatus();
}

// FitName works with any measure. Here CountCharacters counts characters where the port list
// measures pixels, so the limit of 100 is one of characters.
void wxMainFrame::ShowTitleFor(const std::string& jobName) {
  const std::wstring name =
      FitName(DecodeMachineText(jobName).ToStdWstring(), kTitleNameCharacters, CountCharacters).text;
  SetTitle(wxString(GetProgramDisplayName()) + " - " + name);
}

void wxMainFrame::OnToolpathAdded() {
  loadFailed_ = false;
  ShowJob();
  UpdateMachineStatus();
}

void wxMainFrame::OnToolpathLoadFailed() {
  // Stays set until a load succeeds, so each ShowJob in between, for example at the end of a run,
  // repeats that the load failed.
  loadFailed_ = true;
  ShowJob();
  UpdateMachineStatus();
}

// The running job goes before the queue's current one, because the two differ when another file is
// loaded during a run. An empty string means that there is neither.
std::string wxMainFrame::ShownJobName() const {
  const std::shared_ptr<ICNCController>& controller = App->GetController();
  if (controller && controller->IsRunningToolpath() && !App->GetRunningToolpathName().empty())
    return App->GetRunningToolpathName();
  const auto& current = App->GetQueue().GetCurrent();
  return current ? current->GetName() : std::string();
}

void wxMainFrame::ShowJob() {
  const std::string name = ShownJobName();
  if (name.empty()) {
    // With no job and no failed load there is nothing new to say, and the label keeps its text.
    if (!loadFailed_) return;
    m_toolpathLabel->SetLabel("File load failed!");
    m_toolpathLabel->SetForegroundColour(wxColour(255, 0, 0));
    SetTitle(GetProgramDisplayName());
    return;
  }
  // A load that failed leaves the job that was there: it is still the one named, and run.
  const wxString fileName = DecodeMachineText(FilePath(name).GetFileName());
  // SetLabelText shows an ampersand in a file name as it stands, where SetLabel would take it for
  // the mark of a keyboard shortcut.
  m_toolpathLabel->SetLabelText(loadFailed_ ? "File load failed! Still loaded: " + fileName : fileName);
  m_toolpathLabel->SetForegroundColour(loadFailed_ ? wxColour(255, 0, 0) : *wxBLACK);
  ShowTitleFor(name);
}

void wxMainFrame::ShowErrorMessage(const std::wstring& text) { ShowErrorBox(FitToBox(text, BoxTextRoom())); }

void wxMainFrame::ShowErrorBox(const std::wstring& fitted) {
  wxMessageBox(fitted, "Feedwell", wxOK | wxICON_ERROR, BoxParent(this));
}

// One posted call serves a whole burst: only a notice that finds the store empty posts ShowTold.
// While ShowTold is running, its own loop picks up newcomers, and the check of telling_ keeps a
// second loop from stacking boxes on the first.
void wxMainFrame::TellError(const UserNotice& notice) {
  const bool first = told_.Empty();
  told_.Add(notice);
  if (first && !telling_) CallAfter(&wxMainFrame::ShowTold);
}

// Each box runs an event loop in which TellError can add more notices, so the store is asked again
// after every box. The room is worked out anew each time as well.
void wxMainFrame::ShowTold() {
  telling_ = true;
  while (!told_.Empty()) ShowErrorBox(told_.Take(BoxTextRoom()));
  telling_ = false;
}

BoxRoom wxMainFrame::BoxTextRoom() const {
  // A message box's text has the screen's default font, as the window has.
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const TextWidth measure = [this, font](const std::wstring& text) {
    int width = 0;
    GetTextExtent(text, &width, nullptr, nullptr, nullptr, &font);
    return width;
  };
  int lineHeight = 0;
  GetTextExtent("Xg", nullptr, &lineHeight, nullptr, nullptr, &font);
  const int lines = (wxGetClientDisplayRect().height - kBoxFrameHeight) / std::max(lineHeight, 1);
  return BoxRoom{kBoxColumns * GetCharWidth(), std::clamp(lines, kBoxFewestLines, kBoxMostLines), measure};
}

// Runs some time after the question was raised, so it may already have been withdrawn; its number
// then waits in withdrawnQuestions_ and no box opens. The same check after ShowModal catches a
// withdrawal while the box was open, when the button reported by the cancelled box must not count
// as an answer.
void wxMainFrame::AskAboutJob(int question, const std::wstring& text, const wxString& goOn, const wxString& stop) {
  if (withdrawnQuestions_.erase(question) > 0) return;
  wxMessageDialog dialog(BoxParent(this), FitToBox(text, BoxTextRoom()), "Feedwell", wxYES_NO | wxICON_WARNING);
  dialog.SetYesNoLabels(goOn, stop);
  // Points to a local dialog, so the entry may exist only while ShowModal runs.
  // OnQuestionWithdrawn uses it to find the box.
  questionBoxes_[question] = &dialog;
  const int answer = dialog.ShowModal();
  questionBoxes_.erase(question);
  if (withdrawnQuestions_.erase(question) > 0) return;
  // Only Yes lets the job go on. Every other result stops it.
  if (answer == wxID_YES) {
    App->ContinueToolpath(question);
  } else {
    App->StopToolpath(question);
  }
}

// Returns an answer only if the condition held before the box opened, at the ticks while it was
// open and once more after it closed. In all other cases the result is empty, and callers treat
// that as no consent.
std::optional<int> wxMainFrame::AskWhile(wxMessageDialog& box, std::function<bool()> holds) {
  if (!holds()) return std::nullopt;
  HeldQuestion question{&box, std::move(holds), false};
  // The list holds the address of a local object, so it must be taken out again before this method
  // returns. It is searched for by address, so with several boxes open each call removes its own
  // entry.
  heldQuestions_.push_back(&question);
  const int answer = box.ShowModal();
  heldQuestions_.erase(std::find(heldQuestions_.begin(), heldQuestions_.end(), &question));
  // An answer given before the tick that would have withdrawn its box answers nothing either.
  if (question.withdrawn || !question.holds()) return std::nullopt;
  return answer;
}

void wxMainFrame::WithdrawQuestionsNoLongerAsked() {
  for (HeldQuestion* question : heldQuestions_) {
    if (question->withdrawn || question->holds()) continue;
    // Marked before the box is cancelled, so that a later tick does not cancel the same box again
    // while its event loop is still ending. AskWhile reads the mark and drops the answer.
    question->withdrawn = true;
    ModalDialogTracker::Cancel(question->box);
  }
}

// The number is recorded whether or not the box is open yet, because AskAboutJob checks for it
// both before and after showing the box. If the box is already open, it is closed as well.
void wxMainFrame::OnQuestionWithdrawn(int question) {
  withdrawnQuestions_.insert(question);
  const auto open = questionBoxes_.find(question);
  if (open != questionBoxes_.end()) ModalDialogTracker::Cancel(open->second);
}

void wxMainFrame::OnToolpathStopped(const std::wstring& text) {
  // A stopped job leaves nothing under way, whatever its last progress report said.
  jobLinesLeft_ = false;
  ResetProgress();
  ShowJob();
  UpdateMachineStatus();
  if (!text.empty()) TellError(text);
}

// Called from two sides, when the console is first made and when the controller changes, so it
// does nothing until both exist. The connections are kept with the controller's and end when it is
// replaced.
void wxMainFrame::ConnectConsole() {
  if (!ConsoleWindow || !App->GetController()) return;
  ControllerConnections.push_back(
      App->GetController()->ConnectLineReceived([this](const std::string& line) { ConsoleWindow->OnLineReceived(line); }));
  ControllerConnections.push_back(
      App->GetController()->ConnectLineSent([this](const std::string& line) { ConsoleWindow->OnLineSent(line); }));
}

// The counterpart of ConnectConsole for the drive-to window, with the same two callers and the
// same lifetime. The main window keeps its own connection to the position as well.
void wxMainFrame::ConnectDriveToDialog() {
  if (!DriveToWindow || !App->GetController()) return;
  ControllerConnections.push_back(App->GetController()->ConnectPositionChanged(
      [this](const MachineState& state) { DriveToWindow->OnPositionChanged(state); }));
}

// Commands.

void wxMainFrame::OnLoadToolpath(wxCommandEvent&) {
  wxFileDialog dialog(this, "Open Toolpath File", wxEmptyString, wxEmptyString,
                      "Toolpath Files (*.nc;*.tap;*.gcode)|*.nc;*.tap;*.gcode|Text files (*.txt)|*.txt|All Files (*)|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() == wxID_CANCEL) return;
  const std::string path = dialog.GetPath().utf8_string();
  App->LoadToolpathFile(path, path);
  UpdateMachineStatus();
}

// Other controllers start at once. A Roland has to be in mode 1 to cut: if it is not, the user
// must agree first, and SetOperationMode then makes sure that the switch took place, so a job
// meant as a preview is not cut unasked.
void wxMainFrame::OnCutNow(wxCommandEvent&) {
  RolandController* roland = AsRoland(App->GetController());
  if (!roland) {
    StartRun();
    return;
  }
  if (roland->QueryDeviceState() != 1) {
    // Asked while the job can be cut: one that started meanwhile (from the queue) is not switched.
    wxMessageDialog question(BoxParent(this),
                             "The current operating mode is preview.\nDo you want to start actual cutting?", "Feedwell",
                             wxYES_NO | wxICON_WARNING);
    // An empty result differs from wxID_YES too, so a question withdrawn by a change of state
    // counts as a refusal.
    if (AskWhile(question, [this] { return ControlStatesNow().cut; }) != wxID_YES) return;
  }
  if (SetOperationMode(1)) StartRun();
}

void wxMainFrame::OnPathPreview(wxCommandEvent&) {
  // The cast is checked first, so with another controller neither the mode nor the run is touched.
  // No question is asked here, unlike the one before a cut.
  if (AsRoland(App->GetController()) && SetOperationMode(2)) StartRun();
}

void wxMainFrame::OnAreaPreview(wxCommandEvent&) {
  if (AsRoland(App->GetController()) && SetOperationMode(3)) StartRun();
}

// Success is judged by what the device reports afterwards and not by the call that sets the mode.
// On a mismatch the user is told, and the false result keeps the callers from starting a run in
// another mode.
bool wxMainFrame::SetOperationMode(int mode) {
  RolandController* roland = AsRoland(App->GetController());
  if (!roland) return false;
  roland->SetOperationMode(mode);
  if (roland->QueryDeviceState() == mode) return true;
  ShowErrorMessage(L"Could not change operational mode to '" + GetOperationModeName(mode) +
                   L"'.\nPlease check connection with the machine and try again.");
  return false;
}

std::wstring wxMainFrame::GetOperationModeName(int mode) {
  switch (mode) {
    case 1: return L"Cut";
    case 2: return L"Path preview";
    case 3: return L"Area preview";
    default: return L"Unknown";
  }
}

void wxMainFrame::StartRun() {
  // False covers both a refused job and one that waits for the machine. Only the waiting one,
  // still pending and still in the queue, is explained here.
  if (!App->RunCurrentToolpath()) {
    // A job that was refused has been told already.
    if (App->IsRunPending() && App->GetQueue().GetCurrent())
      wxMessageBox("The machine is not ready. The job will start when the machine is idle.", "Feedwell",
                   wxOK | wxICON_INFORMATION, BoxParent(this));
    return;
  }
  // Has to come before the lines below: it sets the buttons from the machine's present state and
  // ends the busy cursor. Run after them, it could undo what they set.
  UpdateMachineStatus();
  m_cutButton->Enable(false);
  m_pathPreviewButton->Enable(false);
  m_areaPreviewButton->Enable(false);
  m_abortButton->Enable(true);
  // wxWidgets counts busy cursors, so every begin needs one end. The flag holds this window to a
  // single one at a time.
  if (!busyCursor_) {
    wxBeginBusyCursor();
    busyCursor_ = true;
  }
}

// Because the count still includes the line just answered, (2, 10) means that one more line is
// open and sets jobLinesLeft_, while (1, 10) is the last line and clears it. A job without counts
// keeps it set until the job finishes, is stopped, or the machine is gone.
void wxMainFrame::OnToolpathProgress(int remaining, int total) {
  // Every answered line comes here: the display follows at the next tick.
  // (remaining, total) comes before the count drops; a total below 0 tells a job without counts.
  jobLinesLeft_ = total < 0 || remaining > 1;
  progress_.Note(remaining, total);
  if (total > 0 && remaining <= 1) LogInfo("Main", L"Toolpath progress 100%");
}

void wxMainFrame::ShowProgress() {
  const std::optional<RunProgress::Display> display = progress_.Take();
  if (!display) return;
  switch (display->kind) {
    case RunProgress::Display::Kind::Pulse:
      m_progressGauge->Pulse();
      TaskbarProgress->Pulse();
      // A pulsing gauge shows no number. With the stored percentage empty, the next ShowGauge
      // draws its value even if it equals the one from before the pulse.
      gaugePercent_.reset();
      return;
    case RunProgress::Display::Kind::Zero:
      ShowGauge(0);
      return;
    case RunProgress::Display::Kind::Value:
      ShowRemaining(display->remaining);
      // Capped, because a gauge takes no value above its range.
      ShowGauge(std::min(display->percent, m_progressGauge->GetRange()));
      return;
  }
}

void wxMainFrame::ShowGauge(int percent) {
  // An empty gaugePercent_ equals no number, so after a pulse this test does not hold back the
  // drawing.
  if (gaugePercent_ == percent) return;
  gaugePercent_ = percent;
  m_progressGauge->SetValue(percent);
  TaskbarProgress->SetValue(percent);
}

// Runs whenever a ready state is shown and not only at the end of a job. Repeating it costs
// little, as ShowGauge skips a value that is already there.
void wxMainFrame::ResetProgress() {
  progress_.Reset();
  ShowGauge(0);
  ShowRemaining(RunProgress::kUnknown);
  EndBusyCursor();
}

void wxMainFrame::ShowRemaining(const wxString& text) { m_remainingValue->SetLabel(text); }

// Can be called at any time. Without a cursor begun by StartRun it does nothing, so it does not
// end one that another part of the program has begun.
void wxMainFrame::EndBusyCursor() {
  if (!busyCursor_) return;
  wxEndBusyCursor();
  busyCursor_ = false;
}

void wxMainFrame::OnAbort(wxCommandEvent&) {
  // The core logs the request, clears a pending run and stops the machine.
  App->EmergencyStop();
}

void wxMainFrame::OnStartHoming(wxCommandEvent&) {
  // Enabled before homing starts, so the user can stop it without waiting for the machine's next
  // state to reach the controls.
  m_abortButton->Enable(true);
  App->StartHoming();
}

void wxMainFrame::OnZTouchPlate(wxCommandEvent&) {
  if (!App->GetController()) return;
  // Asked while the machine takes motion: a job that started meanwhile is not probed into.
  wxMessageDialog question(BoxParent(this),
                           "Ensure Touch Plate is connected and in place under the tool.\nClick OK to begin sequence.",
                           "Feedwell", wxOK | wxCANCEL | wxICON_WARNING);
  // The answer counts only if motion is still allowed once the box has closed. An empty result is
  // not wxID_OK, so a withdrawn question probes nothing.
  if (AskWhile(question, [this] { return ControlStatesNow().motion; }) == wxID_OK)
    App->GetController()->ProbeZ();
}

void wxMainFrame::OnLaserPointer(wxCommandEvent&) {
  // The toggle has already changed when the event arrives, so its value is the state the user
  // wants.
  if (RolandController* roland = AsRoland(App->GetController())) roland->SetDeviceSwitch(m_laserToggle->GetValue());
}

void wxMainFrame::OnView(wxCommandEvent&) {
  if (RolandController* roland = AsRoland(App->GetController())) roland->MoveToParkPosition();
}

void wxMainFrame::OnCenter(wxCommandEvent&) {
  if (RolandController* roland = AsRoland(App->GetController())) roland->MoveToCentre();
}

void wxMainFrame::OnJogStepChoice(wxCommandEvent&) { App->SetJogStep(JogStepForIndex(m_jogStepChoice->GetSelection())); }

// All six jog buttons end here with one axis set and its sign giving the direction: with a step of
// 5, the X minus button passes (-5, 0, 0). Without a controller the click does nothing.
void wxMainFrame::Jog(double x, double y, double z) {
  if (App->GetController()) App->GetController()->Jog(geVector3(x, y, z));
}

void wxMainFrame::OnJogXPlus(wxCommandEvent&) { Jog(App->GetQueue().JogStep, 0, 0); }
void wxMainFrame::OnJogXMinus(wxCommandEvent&) { Jog(-App->GetQueue().JogStep, 0, 0); }
void wxMainFrame::OnJogYPlus(wxCommandEvent&) { Jog(0, App->GetQueue().JogStep, 0); }
void wxMainFrame::OnJogYMinus(wxCommandEvent&) { Jog(0, -App->GetQueue().JogStep, 0); }
void wxMainFrame::OnJogZUp(wxCommandEvent&) { Jog(0, 0, App->GetQueue().JogStep); }
void wxMainFrame::OnJogZDown(wxCommandEvent&) { Jog(0, 0, -App->GetQueue().JogStep); }

void wxMainFrame::OnZOriginHere(wxCommandEvent&) { App->SetWorkZeroZHere(); }
void wxMainFrame::OnXYOriginHere(wxCommandEvent&) { App->SetWorkZeroXYHere(); }
void wxMainFrame::OnResetDefaultOrigin(wxCommandEvent&) { App->ResetDefaultOrigin(); }

void wxMainFrame::OnWorkZeroXYSet() { NoteOriginSet(kOriginXY); }

void wxMainFrame::OnWorkZeroZSet() { NoteOriginSet(kOriginZ); }

// Only the first confirmation posts the box. A second one that arrives before the box opens just
// adds its flag, so XY followed by Z leaves both flags set and gives the text for all three axes.
void wxMainFrame::NoteOriginSet(int axes) {
  // A command that sets all three axes confirms XY and Z in one go: one box names both.
  if (originsSet_ == 0) CallAfter(&wxMainFrame::ShowOriginsSet);
  originsSet_ |= axes;
}

void wxMainFrame::ShowOriginsSet() {
  const int axes = originsSet_;
  // Cleared before the box opens: an origin set while it is on the screen then finds 0 and posts a
  // box of its own, instead of being lost.
  originsSet_ = 0;
  const char* text = axes == kOriginXY ? "XY origin has been set."
                     : axes == kOriginZ ? "The Z origin has been set."
                                        : "The X, Y and Z origins have been set.";
  wxMessageBox(text, "Feedwell", wxOK | wxICON_INFORMATION, BoxParent(this));
}

// The window is made on first use and kept until the destructor, while its presets are read again
// at each opening. Controllers that come later are linked to it by OnControllerChanged.
void wxMainFrame::OnEnterCoordinates(wxCommandEvent&) {
  if (!DriveToWindow) {
    DriveToWindow = new wxDriveToDialog(this, App);
    ConnectDriveToDialog();
  }
  DriveToWindow->RefreshPresetList();
  DriveToWindow->Show();
}

// Passes a change and not a target. The label is left alone here and follows when the controller
// reports the new override; the three handlers below work the same way.
void wxMainFrame::OnFeedRatePlus(wxCommandEvent&) {
  if (App->GetController()) App->GetController()->AdjustFeedOverride(10.0);
}

void wxMainFrame::OnFeedRateMinus(wxCommandEvent&) {
  if (App->GetController()) App->GetController()->AdjustFeedOverride(-10.0);
}

void wxMainFrame::OnSpindleSpeedPlus(wxCommandEvent&) {
  if (App->GetController()) App->GetController()->AdjustSpindleOverride(10.0);
}

void wxMainFrame::OnSpindleSpeedMinus(wxCommandEvent&) {
  if (App->GetController()) App->GetController()->AdjustSpindleOverride(-10.0);
}

// No decimals, and %% prints the percent sign: 110.0 reads 110%.
void wxMainFrame::OnFeedOverrideChanged(double value) {
  m_feedValue->SetLabel(wxString::Format("%.0f%%", value));
}

void wxMainFrame::OnSpindleOverrideChanged(double value) {
  m_spindleValue->SetLabel(wxString::Format("%.0f%%", value));
}

void wxMainFrame::OnConsole(wxCommandEvent&) {
  if (!ConsoleWindow) {
    ConsoleWindow = new wxConsoleDialog(this, App);
    // Connected only when the window is made. Doing it at every opening would add a further
    // connection each time, and every line would appear more than once.
    ConnectConsole();
  }
  ConsoleWindow->Show();
}

void wxMainFrame::OnSettings(wxCommandEvent&) {
  wxSettingsDialog dialog(this, App->GetConfig());
  // The dialog works on settings of its own, so leaving it without "OK" drops every change simply
  // by returning.
  if (dialog.ShowModal() != wxID_OK) return;
  App->SetConfig(dialog.GetConfig());
  if (dialog.MachineConfigEdited()) {
    RefreshPortList();
    UpdateMachineStatus();
  }
}

void wxMainFrame::OnOpenSettingsDataFolder(wxCommandEvent&) {
  wxFileDialog dialog(this, "Open settings file", wxString::FromUTF8(GetAppDataFolder().ToUtf8()), wxEmptyString,
                      "Settings files (*.ini)|*.ini", wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition,
                      wxDefaultSize, "filedlg");
  if (dialog.ShowModal() == wxID_OK) wxLaunchDefaultApplication(dialog.GetPath());
}

void wxMainFrame::OnOpenLogFile(wxCommandEvent&) {
  // Writes out what the loggers still hold, so that the opened file includes the latest entries.
  FlushAllLoggers();
  const wxString path = wxString::FromUTF8(GetCurrentLogFile().ToUtf8());
  if (!wxLaunchDefaultApplication(path))
    wxMessageBox("No program could be started to open the log file. It is:\n\n" + path, "Feedwell",
                 wxOK | wxICON_INFORMATION, BoxParent(this));
}

void wxMainFrame::OnHelpContents(wxCommandEvent&) {
  help_.Start();
}

void wxMainFrame::OnAbout(wxCommandEvent&) {
  wxHelpAboutDlg about(this, GetVersionText(), GetBuildDate());
  // ShowModal returns only after the dialog has closed, so the dialog can live on the stack.
  about.ShowModal();
}
