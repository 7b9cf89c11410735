#pragma once
// Feedwell's application core: the settings, the job queue, the current machine controller with
// its device list, and the HTTP API. It turns the user's commands, the message-queue messages, the
// jobs and commands that the HTTP API hands on and the controller's notifications into controller
// operations, and tells the windows about changes
// through its signals. Everything runs on the GUI thread: the main window's timer calls Poll, the
// windows call the operations, and the controller's signals reach the core from inside the
// controller's operations and updates. Every operation that needs the controller does nothing
// while there is none. Job files alone are read on threads of their own (JobLoader), so that a
// job of any size never holds the window; each loaded job is taken at a poll.
//
// Start-up order: construct (loads the settings and the machine file), remove stale interprocess
// names, CreateMessageQueue and CreateMachineStateMemory, then StartWebInterface when
// GetConfig().WebInterface is on, so that the status route finds the state from its first
// request.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/controllers/JobText.h"
#include "feedwell/controllers/MachineState.h"
#include "feedwell/core/ControllerFactory.h"
#include "feedwell/core/FeedwellConfig.h"
#include "feedwell/core/JobLoader.h"
#include "feedwell/core/ipc/RemoteCommand.h"
#include "feedwell/core/ToolpathQueue.h"
#include "feedwell/core/UserNotice.h"
#include "feedwell/core/web/WebInterface.h"

struct MachineProperties;

class FeedwellApp {
 public:
  enum DeviceChangeType { DeviceAdded = 0, DeviceRemoved = 1 };

  using ProgressSignal = boost::signals2::signal<void(const ToolpathId& id, int remaining, int total)>;
  using NoticeSignal = boost::signals2::signal<void()>;
  using ControllerSignal = boost::signals2::signal<void(std::shared_ptr<ICNCController>)>;
  using ConfigSignal = boost::signals2::signal<void(const FeedwellConfig&)>;
  using MessageSignal = boost::signals2::signal<void(const std::wstring&)>;
  using UserNoticeSignal = boost::signals2::signal<void(const UserNotice&)>;
  // A question about the running job (its number, its text), answered with ContinueToolpath or
  // StopToolpath.
  using QuestionSignal = boost::signals2::signal<void(int question, const std::wstring&)>;
  using DeviceSignal = boost::signals2::signal<void(DeviceChangeType, const std::wstring&)>;

  // Raises the process's limit of open files to the hard limit; loads the settings and the selected
  // machine file (what was not read is told at the first Poll); makes no controller (the main window asks for one when it is first shown) and
  // does not start the HTTP API.
  explicit FeedwellApp(ControllerMaker makeController = MakeControllerKit);
  // Disconnects the controller, drops every connection, stops the HTTP API and waits for it.
  ~FeedwellApp();

  FeedwellApp(const FeedwellApp&) = delete;
  FeedwellApp& operator=(const FeedwellApp&) = delete;

  // What the windows read. A window edits a copy of the settings and hands it to SetConfig; it may
  // set the queue's jog step directly.
  const FeedwellConfig& GetConfig() const { return Config; }
  ToolpathQueue& GetQueue() { return *Queue; }
  const std::shared_ptr<ICNCController>& GetController() const { return Controller; }
  const std::shared_ptr<IDeviceEnumerator>& GetDeviceEnumerator() const { return DeviceEnumerator; }
  int GetPollIntervalMs() const { return PollIntervalMs; }
  // The start-up sets 100 ms; the main window starts its timer with the value.
  void SetPollIntervalMs(int milliseconds) { PollIntervalMs = milliseconds; }
  // A run was asked for while the machine was not idle; it starts when the machine reports Idle.
  bool IsRunPending() const { return RunPending; }
  const ToolpathId& GetRunningToolpathId() const { return RunningToolpathId; }
  // The name of the job most recently started; the one that runs while the controller runs one.
  const std::string& GetRunningToolpathName() const { return RunningToolpathName; }

  // Jobs. Each is copied into a file of its own (JobFile) and surveyed as it comes, and becomes
  // the current job in the order the jobs came. A text that the controller refuses (JobText:
  // real-time bytes, control bytes or bytes outside ASCII outside comments, lines too long, NUL
  // bytes, UTF-16 or UTF-32, nothing to send) adds no job: it is logged, raises ToolpathLoadFailed
  // and is told the user (ErrorMessage) with the job's name, the line and why. So is a job larger
  // than kMaxJobFileBytes, or one whose copy finds no memory or disk. A job that was waiting to
  // run (IsRunPending) and is replaced is named in the log and to the user.
  // A text is taken at once, unless job files are loading: then after them. The name, here and in
  // LoadToolpathFile, is made fit to show (NameFitToShow) for everything that shows or logs it.
  void AddToolpath(const std::string& name, std::string text);
  // The largest job file; a larger one is refused. A load takes a few megabytes whatever its size.
  static constexpr unsigned long long kMaxJobFileBytes = JobLoader::kMaxBytes;
  // The largest COMMAND text; a longer one is dropped unparsed.
  static constexpr std::size_t kMaxCommandBytes = kMaxRemoteCommandBytes;

  // True for a job name given from outside (the queue, the command line) that JobNameRefusal
  // takes; else false, logged and told the user (ErrorMessage), with the name's beginning.
  bool TakesJobName(const std::string& name);
  // Adds the regular file at path as a job, once it is read: the load runs off the GUI thread and
  // its job is taken at a later Poll. A path that names nothing, a folder, a FIFO or a device
  // (never opened), or a file that cannot be read, adds no job: it is logged and raises
  // ToolpathLoadFailed. So does a file larger than kMaxJobFileBytes, one for which there is no
  // memory or no room on the disk for its copy, or one that changed while it was read, and the
  // reason goes to ErrorMessage as well.
  void LoadToolpathFile(const std::string& name, const std::string& path);
  // The load under way, once it has taken more than a second; the window shows its progress.
  std::optional<JobLoader::Progress> GetLoadUnderWay() const;
  // Runs the current job when the machine is at rest (Idle, or Check) and runs no job, else
  // remembers the request (IsRunPending) until the machine is at rest or the running job finishes
  // (a job that ends stopped forgets it); true when a job was started. False with no job, and for
  // a controller that runs no jobs or refuses the job, which is told the user.
  bool RunCurrentToolpath();
  // Runs the queued job with that identifier without looking at the machine state.
  void RunToolpath(const ToolpathId& id);
  void RemoveRunningToolpath();

  // The user's answer to the question of ToolpathLineRefused, MachineSilent or RestUnshown.
  void ContinueToolpath(int question);
  void StopToolpath(int question);

  // Machine operations.
  // Stops at once; a pending run is forgotten and the alarm that follows starts no homing cycle.
  void EmergencyStop();
  // Stops the running job and the machine as the user's "Stop the job" does (held, then reset at
  // rest where the firmware keeps its position so); a pending run is forgotten and an alarm that
  // follows starts no homing cycle. IsStopping while the machine is held and not yet reset.
  void StopJobAndMachine();
  bool IsStopping() const;
  void TogglePause();
  // The homing and the work-origin commands are refused while a job runs or the machine moves,
  // with the reason told the user (ErrorMessage). A homing cycle sets the default origin (unless
  // the machine homes to its origin) only once the machine has accepted it and it ended without
  // an alarm; a refused or failed cycle changes no origin, and the controller tells why. The
  // verdict tells whether its line went out.
  MotionVerdict StartHoming();
  void ResetDefaultOrigin();
  void SetWorkZeroXYHere();
  void SetWorkZeroZHere();
  // Each by the jog step; the verdict tells whether its line went out.
  MotionVerdict JogXPositive();
  MotionVerdict JogXNegative();
  MotionVerdict JogYPositive();
  MotionVerdict JogYNegative();
  MotionVerdict JogZPositive();
  MotionVerdict JogZNegative();
  void SetJogStep(float step);
  // Refused in Alarm, with the alarm's meaning told the user (ErrorMessage).
  // An unset coordinate (geUnsetValue) leaves its axis where it stands; with none set, nothing moves.
  void MoveToXY(double x, double y);
  void MoveTo(double x, double y, double z);
  void SendCommand(const std::string& line);
  void ProbeZ();
  void AdjustFeedOverride(int step);
  void AdjustSpindleOverride(int step);
  // Connects the controller to the device list's entry of that index.
  void ConnectDevice(int index);
  void GetMachineState(MachineState& out) const;

  // Takes over edited settings; a changed controller name makes a new controller.
  void SetConfig(const FeedwellConfig& config);
  // Called by the main window when a port device arrived or was removed.
  void NotifyDeviceChange(DeviceChangeType kind, const std::wstring& deviceName);
  // Starts (or restarts) the HTTP API. False, with a log line, when its socket cannot be opened
  // (the port is taken, for example); the program goes on without it, and the next Poll tells the
  // user (ErrorMessage).
  bool StartWebInterface(const WebInterfaceSettings& settings = WebInterfaceSettings());
  // The running HTTP API, or null.
  const WebInterface* GetWebInterface() const { return Web.get(); }

  // The controller factory. A failed creation leaves no controller; when it had released one,
  // ControllerChanged is raised with none.
  void CreateController(std::wstring name);
  void CreateControllerFromConfig();
  void SetController(std::shared_ptr<ICNCController> controller, const std::wstring& name);

  // The heartbeat, on every timer tick. It takes the jobs that the HTTP API took since the last
  // tick, and every message that waits in the queue (for kQueueReadPerTick at the most, the rest at
  // the next tick); then it judges the remote commands that came from both, carries out those
  // that the machine takes at once, and updates the controller, so that their lines go out in the
  // tick that took them; and it publishes the machine state (to the shared memory, and to the HTTP
  // API as the core sees it). It raises ErrorMessage with what the interprocess objects went
  // through (another user holds their names, they were changed and made anew) and what became of
  // the log file (it cannot be written, it can again), and at the first tick with the settings
  // files that were not read and an HTTP API that could not start.
  // A remote command (a queue message "COMMAND" and JSON with a "commandName" member, or one that
  // the HTTP API hands on) is carried out only when the machine takes it at once
  // (RemoteMotionRefusal): else it is refused and logged, and nothing of it is kept for later. It
  // counts as sent once its motion's line has gone out (MotionVerdict), which a later tick may
  // tell (Grbl 0.9's jog asks for the modes first); one whose line has not gone out by the
  // last tick within kRemoteCommandBound of its asking is withdrawn then, and refused: its line never
  // goes out, and its asker has its answer within the bound. A command
  // from the network is answered there with the verdict and opens no box, nor does the machine's
  // refusal of its lines; one from the queue, whose sender learns nothing, is told the user
  // (ErrorMessage) when refused, as it is when it may have waited in the queue longer than
  // kRemoteCommandBound (the ticks were held up, or found the queue busy). A command text longer than kMaxCommandBytes, or nested deeper than a
  // command can be, is dropped unparsed and logged.
  // A tick that arrives while the previous one still runs (a nested event loop of a message box
  // opened inside it) is skipped.
  void Poll();
  // The longest a tick reads queue messages.
  static constexpr std::chrono::milliseconds kQueueReadPerTick{50};
  // The longest a remote command may have waited before its line goes out.
  static constexpr std::chrono::milliseconds kRemoteCommandBound{500};
  // After a remote command went out and the machine answered its lines, the longest the core
  // waits for a report that shows what the machine did (a change of its state or position), which
  // it asks for then, before it takes another: a report from before the motion began would show
  // it at rest. Longer than the slowest poll of a controller's status.
  static constexpr std::chrono::seconds kRemoteMotionShownBound{2};

 private:
  void ConnectController();
  void ReleaseController();
  // Hands the HTTP API the current controller's check of uploads.
  void PublishToolpathCheck();
  // Hands the HTTP API the machine as the core sees it now, by which it answers commands.
  void PublishMachineView();
  MachineView CurrentMachineView() const;
  MotionVerdict CarryOut(RemoteMotion motion);
  // Jobs and commands from outside, at a tick.
  void TakeNetworkJobs();
  void ReadMessageQueue();
  // sentAfter: the message was sent after it (ReceiveQueueMessage's wait at the most).
  // fromBefore: it waited in the queue from before Feedwell started.
  void DispatchMessage(std::string message, std::chrono::steady_clock::time_point sentAfter, bool fromBefore);
  // A COMMAND message's text, read as it is taken: one that names a motion waits for this tick's
  // judgement, the rest goes at once (logged, or echoed).
  void QueueCommand(std::string json, std::chrono::steady_clock::time_point sentAfter);
  void JudgeRemoteCommands();
  // Where a remote command came from.
  enum class RemoteSource { Network, Queue };
  // A remote command taken, until what became of its motion is known: its line went out, or it
  // was refused, or its deadline passed, which withdraws it. Its sender is told then: the
  // network's asker, or the user for the queue's.
  struct RemoteMotionOnItsWay {
    RemoteMotion Motion;
    // The command's text, fit to show.
    std::string Shown;
    RemoteSource Source;
    std::chrono::steady_clock::time_point Deadline;
    std::optional<NetworkInbox::Asker> Asker;
    std::optional<MotionVerdict> Verdict;
  };
  // Carries out the command when the machine takes it at once; else it is refused.
  void TakeRemoteMotion(RemoteMotionOnItsWay command);
  // Tells each remote command on its way whose verdict is known, or whose deadline passed or comes
  // before the next settling, untilNext from now: its asker waits no longer than the bound.
  void SettleRemoteMotions(std::chrono::milliseconds untilNext = std::chrono::milliseconds(0));
  // Logs and tells what became of the command: out (no refusal), or refused, and why.
  void TellRemoteMotion(RemoteMotionOnItsWay& command, const std::optional<std::string>& refusal);
  // The lines of the remote command that went out last have been answered, and a report showed
  // what the machine did with them (or kRemoteMotionShownBound passed); it is forgotten then.
  bool RemoteMotionSettled();
  // Jobs become current in the order they came: at once, unless job files are loading.
  void TakeInTurn(JobLoader::Result made);
  bool StartJob(const PendingToolpath& job);
  // Why the controller does not take the job as it starts: its survey, and for a job from the
  // network its whole text by the network's rules (GetToolpathCheck).
  std::optional<JobRefusal> StartRefusal(const PendingToolpath& job) const;
  // A loaded job becomes the current one, or is refused.
  void TakeLoadedJob(JobLoader::Result loaded);
  void RefuseToolpath(const std::string& name, const JobRefusal& refusal);
  MotionVerdict Jog(double x, double y, double z);
  // True, telling the user why, when the machine is in Alarm and may not be driven.
  bool RefuseMoveInAlarm();
  // True, telling the user why, when a job runs or the machine moves; what names the command for
  // the log, refused the sentence that tells the user what did not happen.
  bool RefuseWhileUnderWay(const char* what, const std::wstring& refused);
  void SetDefaultOrigin();

  void OnProgressChanged(int remaining, int total);
  void OnConnectionChanged(bool connected);
  void OnToolpathFinished();
  void OnStateChanged(const MachineState& state);
  void OnPropertiesChanged(const MachineProperties& properties);
  void OnProbeCompleted(double x, double y, double z);
  void OnHomingCompleted();
  void OnToolpathStopped(const std::string& reason);
  void OnToolpathLineRefused(const ICNCController::LineRefusal& refusal);

  // Members in destruction order (last first): the connections and signals go before the HTTP
  // API, the HTTP API before the controller, the settings and the queue last; the loads under
  // way are abandoned first.
  std::unique_ptr<ToolpathQueue> Queue;
  FeedwellConfig Config;
  ToolpathId RunningToolpathId{};
  std::string RunningToolpathName;
  ControllerMaker MakeController;
  std::shared_ptr<ICNCController> Controller;
  std::shared_ptr<IDeviceEnumerator> DeviceEnumerator;
  std::unique_ptr<WebInterface> Web;

 public:
  ProgressSignal ProgressChanged;
  NoticeSignal ToolpathFinished;
  ControllerSignal ControllerChanged;
  ConfigSignal ConfigChanged;
  NoticeSignal ToolpathAdded;
  NoticeSignal ToolpathLoadFailed;
  UserNoticeSignal ErrorMessage;
  DeviceSignal DeviceChanged;
  // The machine refused a line of the running job, or fell silent during it: the question the user
  // answers with ContinueToolpath or StopToolpath.
  QuestionSignal ToolpathLineRefused;
  QuestionSignal MachineSilent;
  // A stop holds the machine, and it has not shown within the stop's bound that it came to rest:
  // the question the user answers with ContinueToolpath (wait on) or StopToolpath (reset now).
  QuestionSignal RestUnshown;
  // Such a question is no longer asked (the machine was heard again, the job ended): its box goes
  // unanswered. Why, in a few words.
  QuestionSignal QuestionWithdrawn;
  // The running job ended before its end: why, for the user; empty when the user stopped it.
  MessageSignal ToolpathStopped;

 private:
  // A stop that the user asked for (logged as the request): a pending run is forgotten, an alarm
  // that follows starts no homing cycle, and the job's end needs no telling.
  void StopAsAsked(const char* request, void (ICNCController::*stop)());

  std::vector<boost::signals2::connection> ControllerConnections;
  bool RunPending = false;
  // After a stop that the user asked for or a homing cycle asked, until the machine is idle
  // again, an alarm starts no homing cycle.
  bool HomingAfterAlarmHeld = false;
  bool Polling = false;
  // What the start could not do (a settings file it did not read, an HTTP API that could not
  // listen), told with the next tick's notices, once a window listens.
  std::vector<std::string> StartNotices;
  // What the machine's last alarm means, while it is in Alarm.
  std::string AlarmMeaning;
  // The user asked for the stop that is under way: it needs no telling.
  bool StopAsked = false;
  int PollIntervalMs = 1000;
  // The queue's motion commands taken in this tick, judged once its jobs are taken; each text is
  // at most kMaxRemoteCommandBytes. Each was sent after SentAfter: when the queue that held it was
  // last found empty.
  struct QueuedCommand {
    RemoteMotion Motion;
    std::string Json;
    std::chrono::steady_clock::time_point SentAfter;
  };
  std::vector<QueuedCommand> QueuedCommands;
  // The remote command that went out last, until it settled (RemoteMotionSettled): whether a
  // report has shown what the machine did since (or the machine refused a line), whether it came
  // from the network (the machine's refusal of its lines is then no one's box), and when the
  // machine had answered its lines, once it had.
  struct RemoteMotionOut {
    bool Shown = false;
    bool FromNetwork = false;
    std::optional<std::chrono::steady_clock::time_point> Answered;
  };
  std::optional<RemoteMotionOut> LastRemoteMotion;
  // Oldest first; after the HTTP API, so that each asker is told before the API goes.
  std::vector<RemoteMotionOnItsWay> RemoteMotionsOnTheirWay;
  JobLoader Loader;
};
