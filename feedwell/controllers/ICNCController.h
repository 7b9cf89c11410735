#pragma once
// The one interface through which the application drives every kind of machine. Operations and
// signals run on the thread that calls them (the GUI thread); slot functions are called
// synchronously, in connection order, before the emitting operation goes on.

#include <boost/signals2/signal.hpp>
#include <memory>
#include <optional>
#include <string>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/JobText.h"
#include "feedwell/controllers/MachineProperties.h"
#include "feedwell/controllers/MachineState.h"
#include "feedwell/controllers/MotionVerdict.h"
#include "feedwell/controllers/RealtimeCommands.h"
#include "feedwell/controllers/ToolpathCheck.h"
#include "foundation/geometry/geVector2.h"
#include "foundation/geometry/geVector3.h"

class ICNCController {
 public:
  using TextSignal = boost::signals2::signal<void(const std::string&)>;
  using StateSignal = boost::signals2::signal<void(const MachineState&)>;
  using PropertiesSignal = boost::signals2::signal<void(const MachineProperties&)>;
  using NoticeSignal = boost::signals2::signal<void()>;
  using ConnectionSignal = boost::signals2::signal<void(bool connected)>;
  using ProgressSignal = boost::signals2::signal<void(int remaining, int total)>;
  using ProbeSignal = boost::signals2::signal<void(double x, double y, double z)>;
  using OverrideSignal = boost::signals2::signal<void(double oldValue, double newValue)>;
  // A line of the running job that the machine refused.
  struct LineRefusal {
    // The question it asks the user, which the answer names (ContinueToolpath, StopToolpath).
    int Question = 0;
    // Its number in the job, its text and the machine's reason.
    int LineNumber = 0;
    std::string Line;
    std::string Reason;
    // The job's lines written after it before the refusal came back: the machine holds them and
    // runs them unless the job is stopped.
    int LaterLinesHeld = 0;
  };
  using LineRefusedSignal = boost::signals2::signal<void(const LineRefusal& refusal)>;
  using QuestionSignal = boost::signals2::signal<void(int question, const std::string& text)>;

  virtual ~ICNCController();

  // Opens the machine on the named port (a device path for serial machines).
  virtual bool Connect(const std::string& port) = 0;
  virtual void Disconnect() = 0;
  virtual void SetOptionFlag(bool flag) = 0;
  // Queues a whole G-code program, as it was loaded; the controller holds the job for as long as
  // it streams it.
  virtual void RunToolpath(std::shared_ptr<const JobFile> job) = 0;
  virtual void SendCommand(const std::string& line) = 0;
  virtual MachineProperties GetMachineProperties() const = 0;
  // Writes the properties to the machine.
  virtual void ApplyMachineProperties(const MachineProperties& properties) = 0;
  virtual void EmergencyStop() = 0;
  // Feed hold and its release.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual bool IsPaused() const = 0;
  // Rapid moves to a target in work coordinates, at the jog feed rate. An unset coordinate
  // (geUnsetValue) leaves its axis where it stands.
  virtual void MoveTo(const geVector3& target) = 0;
  virtual void MoveToXY(const geVector2& target) = 0;
  // A relative move at the jog feed rate; the verdict tells whether its line went out.
  virtual MotionVerdict Jog(const geVector3& delta) = 0;
  virtual void JogZ(double dz) = 0;
  // Starts the homing cycle; the verdict tells whether its line went out, HomingCompleted that the
  // cycle ended well.
  virtual MotionVerdict Home() = 0;
  // Probes downwards in Z; a successful probe raises ProbeCompleted.
  virtual void ProbeZ() = 0;
  virtual void RequestSettings() = 0;
  virtual void RequestStatus() = 0;
  // The periodic pump: replies, sending, timers. Signals fire from inside it.
  virtual bool Update() = 0;
  virtual void UseWorkCoordinates() = 0;
  virtual void UseMachineCoordinates() = 0;
  // Makes the given machine coordinates the work origin.
  virtual void SetWorkZero(double x, double y, double z) = 0;
  virtual void SetWorkZeroXY(double x, double y) = 0;
  virtual void SetWorkZeroZ(double z) = 0;
  virtual void SelectCoordinateSystem(int index) = 0;
  virtual void ZeroPosition() = 0;
  virtual void ZeroPositionXY() = 0;
  virtual void ZeroPositionZ() = 0;
  // Declares the current position (G92).
  virtual void SetPosition(double x, double y, double z) = 0;
  virtual void SetPositionXY(double x, double y) = 0;
  virtual void SetPositionZ(double z) = 0;
  virtual void SetTravelLimits() = 0;
  virtual void SetTravelLimitsXY() = 0;
  virtual void SetTravelLimitsZ() = 0;
  // Steps the feed or spindle override by a signed percentage (0: back to 100 %).
  virtual void AdjustFeedOverride(double step) = 0;
  virtual void AdjustSpindleOverride(double step) = 0;
  virtual MachineState GetMachineState() const = 0;
  virtual geVector3 GetPositionOffset() const = 0;
  virtual geVector3 GetWorkOffset() const = 0;
  virtual geVector3 GetTotalOffset() const = 0;
  virtual std::string GetFirmwareVersion() const = 0;
  // The file name of the post-processor that matches the machine.
  virtual std::string GetPostProcessorName() const = 0;
  // Units per second.
  virtual double GetJogFeedRate() const = 0;
  virtual void SetJogFeedRate(double rate) = 0;
  // The display name of the controller kind.
  virtual std::string GetName() const = 0;

  // What the application may ask of this kind of machine, so that it never goes by the name.
  struct Capabilities {
    // Takes whole programs; TinyG takes jogs, moves and single commands only.
    bool RunsToolpaths = true;
    // The state Queue is motion held until a cycle start, as Grbl 0.x means it; Grbl 1.1 reports
    // a running jog so.
    bool QueueMeansHeld = true;
    // Homes to its work origin in X and Y (the lasers): homing sets no origin, and the default
    // origin is X and Y zero there.
    bool HomeIsWorkOriginXY = false;
  };
  // The defaults above unless the kind says otherwise.
  virtual Capabilities GetCapabilities() const;
  // Reads the machine's own limits where the machine can tell them.
  virtual void RequestMachineProperties() = 0;

  // Why the machine cannot take the program as a job (its text, not the moment), or nothing:
  // judged on the survey of its text.
  virtual std::optional<JobRefusal> CheckToolpath(const JobSurvey& survey) const = 0;
  // Why the job may not start now, on the machine as it is, where its text would do there what the
  // user cannot mean (a dry run taken out of a check mode it did not enter); nothing by default.
  // Asked as the job starts, after CheckToolpath.
  virtual std::optional<JobRefusal> CheckStart(const std::shared_ptr<const JobFile>& job) const;
  // The check of a job sent over the network, for any thread: that of CheckToolpath, then the
  // lines that write or restore the settings in the firmware's forms (SettingsWrites), which only
  // the user's own jobs may hold.
  virtual ToolpathCheck GetToolpathCheck() const = 0;
  // The bytes the machine's firmware takes as real-time commands wherever they stand; none unless
  // the kind says otherwise.
  virtual const RealtimeCommands& GetRealtimeCommands() const;
  // A job was started and has not ended.
  virtual bool IsRunningToolpath() const = 0;
  // The user's answer to the question of ToolpathLineRefused, MachineSilent or RestUnshown, named
  // by its number: go on with the job (or go on waiting), or end the job and stop the machine (after
  // RestUnshown: reset it now). An answer to a question that is no longer asked does nothing.
  virtual void ContinueToolpath(int question) = 0;
  virtual void StopToolpath(int question) = 0;
  // Ends the running job stopped and stops the machine as the user's stop after a question does:
  // held, then reset once it is at rest, where the firmware keeps its position so; at once by an
  // emergency stop elsewhere. A machine that moves outside a job is stopped the same way.
  virtual void StopJobAndMachine();
  // The stop of StopJobAndMachine or of the user's answer holds the machine, and its reset has not
  // gone out yet.
  virtual bool IsStopping() const;
  // The machine sleeps, as its firmware tells it: it takes no line until it is reset. By default
  // when it reports Sleep.
  virtual bool IsAsleep() const;
  // Lines sent to it are still queued, on their way, or not answered yet: a line sent now would
  // wait behind them. By default none.
  virtual bool HoldsLines() const;

  // Each connects f to the signal of the same name; the caller keeps the connection.
  virtual boost::signals2::connection ConnectLineReceived(const TextSignal::slot_type& f);
  virtual boost::signals2::connection ConnectLineSent(const TextSignal::slot_type& f);
  virtual boost::signals2::connection ConnectCoordinateSystemChanged(
      const StateSignal::slot_type& f);
  virtual boost::signals2::connection ConnectStateChanged(const StateSignal::slot_type& f);
  virtual boost::signals2::connection ConnectPositionChanged(const StateSignal::slot_type& f);
  virtual boost::signals2::connection ConnectPropertiesChanged(
      const PropertiesSignal::slot_type& f);
  virtual boost::signals2::connection ConnectOffsetsChanged(const StateSignal::slot_type& f);
  virtual boost::signals2::connection ConnectPositionXYSet(const NoticeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectPositionZSet(const NoticeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectConnectionChanged(
      const ConnectionSignal::slot_type& f);
  virtual boost::signals2::connection ConnectToolpathStarted(const NoticeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectProgressChanged(const ProgressSignal::slot_type& f);
  virtual boost::signals2::connection ConnectToolpathFinished(const NoticeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectWorkZeroXYSet(const NoticeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectWorkZeroZSet(const NoticeSignal::slot_type& f);
  // Reserved never fires.
  virtual boost::signals2::connection ConnectReserved(const NoticeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectProbeCompleted(const ProbeSignal::slot_type& f);
  virtual boost::signals2::connection ConnectFeedOverrideChanged(
      const OverrideSignal::slot_type& f);
  virtual boost::signals2::connection ConnectSpindleOverrideChanged(
      const OverrideSignal::slot_type& f);
  virtual boost::signals2::connection ConnectConnectionNotice(const TextSignal::slot_type& f);
  virtual boost::signals2::connection ConnectToolpathStopped(const TextSignal::slot_type& f);
  virtual boost::signals2::connection ConnectToolpathLineRefused(const LineRefusedSignal::slot_type& f);
  virtual boost::signals2::connection ConnectMachineSilent(const QuestionSignal::slot_type& f);
  virtual boost::signals2::connection ConnectQuestionWithdrawn(const QuestionSignal::slot_type& f);
  virtual boost::signals2::connection ConnectRestUnshown(const QuestionSignal::slot_type& f);
  virtual boost::signals2::connection ConnectCommandRefused(const TextSignal::slot_type& f);
  virtual boost::signals2::connection ConnectAlarmRaised(const TextSignal::slot_type& f);
  virtual boost::signals2::connection ConnectHomingCompleted(const NoticeSignal::slot_type& f);

 protected:
  ICNCController() = default;
  ICNCController(const ICNCController&) = delete;
  ICNCController& operator=(const ICNCController&) = delete;

  // Every reply line except the report that answers the controller's own status poll.
  TextSignal LineReceived;
  // Every line handed on towards the machine, unless sent silently.
  TextSignal LineSent;
  StateSignal CoordinateSystemChanged;
  StateSignal StateChanged;
  StateSignal PositionChanged;
  PropertiesSignal PropertiesChanged;
  StateSignal OffsetsChanged;
  NoticeSignal PositionXYSet;
  NoticeSignal PositionZSet;
  ConnectionSignal ConnectionChanged;
  NoticeSignal Reserved;
  NoticeSignal ToolpathStarted;
  // (remaining before it drops by one, total) for each answered line of the running program.
  ProgressSignal ProgressChanged;
  // The job ended with every line accepted (or gone on with after a refusal).
  NoticeSignal ToolpathFinished;
  NoticeSignal WorkZeroXYSet;
  NoticeSignal WorkZeroZSet;
  ProbeSignal ProbeCompleted;
  OverrideSignal FeedOverrideChanged;
  OverrideSignal SpindleOverrideChanged;
  // Why a connection is not confirmed yet (the machine does not answer, or is busy), in words for
  // the user (UTF-8). Once it is confirmed: that the machine has fallen silent outside a job, and
  // an empty text once it is heard again.
  TextSignal ConnectionNotice;
  // The job ended before its end, and why, in a sentence for the user (UTF-8).
  TextSignal ToolpathStopped;
  // The machine refused a line of the job. No further line of the job goes out until the user
  // answers (ContinueToolpath or StopToolpath).
  LineRefusedSignal ToolpathLineRefused;
  // The machine has not answered for a while during a job: (the question, what was seen, in a
  // sentence for the user). The user answers to go on waiting or to stop the job.
  QuestionSignal MachineSilent;
  // A question of ToolpathLineRefused, MachineSilent or RestUnshown is no longer asked, unanswered:
  // (the question, why, in a few words for the user: the machine was heard again, the job ended).
  QuestionSignal QuestionWithdrawn;
  // A stop holds the machine, and it has not shown within the stop's bound that it came to rest:
  // (the question, what was seen and what may be done, in sentences for the user). The user
  // answers to wait on (ContinueToolpath) or to reset the machine now (StopToolpath).
  QuestionSignal RestUnshown;
  // A command was refused, by the machine or before it was sent, in a sentence for the user.
  TextSignal CommandRefused;
  // The machine raised an alarm; what it means, in a few words for the user.
  TextSignal AlarmRaised;
  // The machine accepted the homing cycle that Home started, and it ended without an alarm: what
  // depends on the machine's home position may follow now. A refused or failed cycle raises
  // CommandRefused instead.
  NoticeSignal HomingCompleted;
};
