#pragma once
// Feedwell's main window: drives the core's poll with its timer, follows the current controller's
// signals and turns them into texts, colours and enabled states, and runs the user's commands.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/ui/HelpCommand.h"
#include "feedwell/ui/LoopTimer.h"
#include "feedwell/ui/MachineStatusDisplay.h"
#include "feedwell/ui/NoticeBox.h"
#include "feedwell/ui/PortWatcher.h"
#include "feedwell/ui/RunProgress.h"
#include "feedwell/ui/SafeFocus.h"
#include "feedwell/ui/wxFormBuilderMainFrame.h"

class ICNCController;
class PendingToolpath;
class ReadableSource;
class wxAppProgressIndicator;
class wxConsoleDialog;
class wxDriveToDialog;
class wxMessageDialog;
struct MachineState;

class wxMainFrame : public wxFormBuilderMainFrame {
 public:
  wxMainFrame(wxWindow* parent, FeedwellApp* app);
  ~wxMainFrame() override;

  // The first-show work (poll timer, subscriptions, controller, settings, port list). The show
  // event runs it; the start-up calls it as well in case the toolkit defers the show. Runs once.
  void StartUp();

  // A job is under way: the machine says so (Queue, Run, Hold, Home), lines of it are unanswered, or
  // the controller has not yet seen the machine at rest after them.
  bool IsJobUnderWay() const;

  void UpdateMachineStatus();
  void ShowMachineState(int state);
  void ShowPosition(double x, double y, double z);
  void RefreshPortList();
  void ResetProgress();
  void ShowErrorMessage(const std::wstring& text);
  // Shows the notice in an error box once the current command or update has returned; notices
  // that come while a box is open are shown together in the next one (NoticeBox), so that a burst
  // of them never stacks boxes nor makes one outgrow the screen.
  void TellError(const UserNotice& notice);

  // The poll ticks: a source for the port watcher's list (tests point it at their own).
  void SetPortList(PortWatcher::PortList list);

 protected:
  void OnShow(wxShowEvent& event) override;
  void OnLoadToolpath(wxCommandEvent& event) override;
  void OnConsole(wxCommandEvent& event) override;
  void OnSettings(wxCommandEvent& event) override;
  void OnOpenSettingsDataFolder(wxCommandEvent& event) override;
  void OnOpenLogFile(wxCommandEvent& event) override;
  void OnHelpContents(wxCommandEvent& event) override;
  void OnAbout(wxCommandEvent& event) override;
  void OnConnectChoice(wxCommandEvent& event) override;
  void OnConnectChoiceLeftDown(wxMouseEvent& event) override;
  void OnRefresh(wxCommandEvent& event) override;
  void OnAbort(wxCommandEvent& event) override;
  void OnStartHoming(wxCommandEvent& event) override;
  void OnZTouchPlate(wxCommandEvent& event) override;
  void OnLaserPointer(wxCommandEvent& event) override;
  void OnView(wxCommandEvent& event) override;
  void OnCenter(wxCommandEvent& event) override;
  void OnJogYPlus(wxCommandEvent& event) override;
  void OnJogZUp(wxCommandEvent& event) override;
  void OnJogXMinus(wxCommandEvent& event) override;
  void OnJogStepChoice(wxCommandEvent& event) override;
  void OnJogXPlus(wxCommandEvent& event) override;
  void OnZOriginHere(wxCommandEvent& event) override;
  void OnXYOriginHere(wxCommandEvent& event) override;
  void OnJogYMinus(wxCommandEvent& event) override;
  void OnResetDefaultOrigin(wxCommandEvent& event) override;
  void OnJogZDown(wxCommandEvent& event) override;
  void OnEnterCoordinates(wxCommandEvent& event) override;
  void OnCutNow(wxCommandEvent& event) override;
  void OnPathPreview(wxCommandEvent& event) override;
  void OnAreaPreview(wxCommandEvent& event) override;
  void OnFeedRatePlus(wxCommandEvent& event) override;
  void OnFeedRateMinus(wxCommandEvent& event) override;
  void OnSpindleSpeedPlus(wxCommandEvent& event) override;
  void OnSpindleSpeedMinus(wxCommandEvent& event) override;

  void OnTimer();
  // The status line shows a job file's load while it lasts, once it has taken more than a second.
  void ShowLoadUnderWay();
  // Closing during a job asks first; going on stops the job and the machine as "Stop the job" does,
  // and the window closes once the stop has reset the machine. A close that cannot be refused (an
  // end signal) stops the machine at once, as "ABORT!" does.
  void OnClose(wxCloseEvent& event);
  void OnControllerChanged(std::shared_ptr<ICNCController> controller);
  void OnControllerStateChanged(const MachineState& state);
  void OnConnectionChanged(bool connected);
  // Why the connection is not confirmed yet; shown in place of the state until it is, or is lost.
  void OnConnectionNotice(const std::string& text);
  // What the machine's alarm means; shown with the Alarm state until the machine leaves it.
  void OnAlarmRaised(const std::string& meaning);
  void OnPositionChanged(const MachineState& state);
  void OnConfigChanged(const FeedwellConfig& config);
  void ApplyConfig(const FeedwellConfig& config);
  void OnCurrentToolpathChanged(std::shared_ptr<PendingToolpath> job);
  void OnToolpathAdded();
  void OnToolpathLoadFailed();
  void OnToolpathProgress(int remaining, int total);
  // The machine refused a line of the job, or fell silent, or has not shown that a stop brought it
  // to rest: the user goes on (with the job, waiting) or stops (the job, or the wait by a reset),
  // with the buttons so labelled. The answer names the question, so that a box left open never
  // answers a later one. A question no longer asked closes its box unanswered, or opens none.
  void AskAboutJob(int question, const std::wstring& text, const wxString& goOn, const wxString& stop);
  void OnQuestionWithdrawn(int question);
  // A question of the window's own, shown while what it asks about holds, which every tick looks
  // at: once it no longer does, the box closes unanswered. The answer; none when the box was
  // withdrawn, or when what it asks about no longer held as it was answered.
  std::optional<int> AskWhile(wxMessageDialog& box, std::function<bool()> holds);
  void WithdrawQuestionsNoLongerAsked();
  void OnToolpathStopped(const std::wstring& text);
  void OnDeviceChanged(FeedwellApp::DeviceChangeType kind, const std::wstring& name);
  // Both note what was set; the one box that names it opens once the controller has returned.
  void OnWorkZeroXYSet();
  void OnWorkZeroZSet();
  void OnFeedOverrideChanged(double value);
  void OnSpindleOverrideChanged(double value);
  void ConnectConsole();
  void ConnectDriveToDialog();
  void UpdateRolandControls();
  void OnDeviceFlagChanged(bool on);
  bool SetOperationMode(int mode);
  static std::wstring GetOperationModeName(int mode);
  void StartRun();

  std::vector<boost::signals2::connection> AppConnections;
  std::vector<boost::signals2::connection> ControllerConnections;
  FeedwellApp* App;
  wxConsoleDialog* ConsoleWindow = nullptr;
  wxDriveToDialog* DriveToWindow = nullptr;
  wxAppProgressIndicator* TaskbarProgress = nullptr;
  LoopTimer PollTimer;
  std::wstring LoadedFileName;
  std::string LastPortName;
  int LastPortNumber = -1;
  bool ConnectionConfirmed = false;

 private:
  static constexpr int kOriginXY = 1;
  static constexpr int kOriginZ = 2;

  void Jog(double x, double y, double z);
  void NoteOriginSet(int axes);
  void ShowOriginsSet();
  // The job the window names: the running one while the controller runs a job, else the current
  // one, which "Cut Now!" runs; empty when there is none.
  std::string ShownJobName() const;
  // The job label and the title for it; after a failed load, say so.
  void ShowJob();
  // The title names the job, within a bound: the name may be as long as its sender made it.
  void ShowTitleFor(const std::string& jobName);
  // Which controls the machine state allows now, with the settings and the job as they are.
  ControlStates ControlStatesNow(int state) const;
  // The same for the state that the controller reports now; nothing is allowed without one.
  ControlStates ControlStatesNow() const;
  // Enables the controls that the states allow, disables the others.
  void ShowControlStates(const ControlStates& states);
  // The progress that the lines answered since the last tick have made, once a tick.
  void ShowProgress();
  void ShowGauge(int percent);
  // The time remaining, or why there is none to show.
  void ShowRemaining(const wxString& text);
  void EndBusyCursor();
  void ShowTold();
  // A text already fitted to a box.
  void ShowErrorBox(const std::wstring& fitted);
  // Where a box's text goes: a message box wraps it at 60 average characters, and the box must fit
  // the screen.
  BoxRoom BoxTextRoom() const;
  // The port list's names, fitted to the choice, which keeps its width; the whole name of the
  // one chosen is its tooltip.
  wxString FitToPortChoice(const wxString& name) const;
  void ShowChosenPortTip(const wxString& name);

  bool started_ = false;
  bool polling_ = false;
  // The machine's state changed during the tick's poll: the controls follow it once the poll is over.
  bool controlsDue_ = false;
  // The window closes once the stop that closing it began is over.
  bool closing_ = false;
  bool busyCursor_ = false;
  NoticeBox told_;
  bool telling_ = false;
  // The question boxes open now, and the questions no longer asked whose box has not yet gone.
  std::map<int, wxMessageDialog*> questionBoxes_;
  std::set<int> withdrawnQuestions_;
  struct HeldQuestion {
    wxMessageDialog* box;
    std::function<bool()> holds;
    bool withdrawn;
  };
  // The window's own questions open now (AskWhile), the last opened last.
  std::vector<HeldQuestion*> heldQuestions_;
  // The origins confirmed since their box was last shown (kOriginXY, kOriginZ).
  int originsSet_ = 0;
  // The last load failed; cleared by the next job added.
  bool loadFailed_ = false;
  // The last progress report left lines of the job unanswered.
  bool jobLinesLeft_ = false;
  // Why the connection is not confirmed yet; once it is, that the machine has fallen silent.
  wxString connectionNotice_;
  wxString silenceNotice_;
  // "Loading part.nc: 40 %" while a load shows; a notice of the connection goes before it.
  wxString loadNotice_;
  wxString alarmMeaning_;
  int ticks_ = 0;
  RunProgress progress_;
  // What the gauge shows; none while it pulses.
  std::optional<int> gaugePercent_ = 0;
  HelpCommand help_;
  // The keys typed in the window reach the controls that act on the machine only on purpose.
  std::unique_ptr<SafeFocus> safeFocus_;
  std::unique_ptr<PortWatcher> portWatcher_;
  // Ticks the watcher as soon as a port may have come or gone.
  std::unique_ptr<ReadableSource> portNotices_;
};
