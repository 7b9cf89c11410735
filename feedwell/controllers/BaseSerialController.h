#pragma once
// The common base of the controllers that talk to their machine over a serial line. It owns the
// serial port and the line streamer, keeps the send queues on the GUI thread, and turns the
// machine's replies into the published state. Its Update, called by the application's timer, is
// the heartbeat of a connection: it hands each reply to the subclass's parser, publishes what
// changed, moves queued lines into the streamer and runs the subclass's timer.
//
// A job's lines carry the job's own tag through the streamer, with their line numbers, so only the
// job's own lines advance its progress, whatever else is sent meanwhile. A queued job is one entry
// of the send queue that cleans a batch of its lines at a time from the job's copy (JobReader) as
// they go out, so a job of any size costs a batch.
//
// The life of the running job (its progress, its questions, its end) is RunningJob's; this class
// hands it the machine's answers and carries out what it asks. Once the machine greets again, no
// further line of the job goes out. A job's line that the machine would refuse while it runs what
// the lines before it left (MachineRest::TurnOf) waits in the queue: behind a line of Feedwell's
// own, the closing line, until the machine has answered that (then every line before it has run),
// or after a jog until a status report read after the answers to the lines before it shows the
// machine at rest. A command's line waits so too, behind the job's lines and the commands before
// it, and a command's closing line ends its wait with any answer (a machine in Alarm refuses it).
// Feedwell's own moves and origins leave the machine's modal state as they found it
// (QueueKeepingModes, one ModesExchange each). A motion's lines tell what became of them through
// the motion's verdict (MotionVerdict): out once handed to the streamer, or withdrawn. Outside a
// job, a connected machine that falls silent is told on the status line (NoticeConnection) until it is
// heard again.
//
// Time counts only while Feedwell runs its updates: one that comes more than LongestUpdateSeconds
// after the one before (Feedwell itself was stopped, suspended or starved) counts as that long,
// since nothing read the port meanwhile; and a silence is never told while what the machine sent
// waits unread on the port.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/controllers/BaseCNCController.h"
#include "feedwell/controllers/GcodeModes.h"
#include "feedwell/controllers/GreetingWait.h"
#include "feedwell/controllers/IAsioConnector.h"
#include "feedwell/controllers/IAsioStreamer.h"
#include "feedwell/controllers/JobReader.h"
#include "feedwell/controllers/JobText.h"
#include "feedwell/controllers/MachineRest.h"
#include "feedwell/controllers/ModesExchange.h"
#include "feedwell/controllers/MotionVerdict.h"
#include "feedwell/controllers/RunningJob.h"
#include "feedwell/controllers/SerialParameters.h"
#include "feedwell/controllers/SettingsWrites.h"
#include "feedwell/controllers/SilenceWatch.h"

class SerialPort;

class BaseSerialCNCController : public BaseCNCController, private RunningJob::Stream, private ModesExchange::Firmware {
 public:
  // An update handles at most this many replies, so that a machine that floods the line never
  // holds the GUI thread; the streamer keeps what waits within bounds.
  static constexpr size_t RepliesPerUpdate = 1000;
  // The most that one update counts of the time since the one before.
  static constexpr double LongestUpdateSeconds = 1.0;

  ~BaseSerialCNCController() override;

  // Closes any connection, then opens the port. False when it cannot be opened; the published
  // Connected waits for the subclass's parser to recognise the machine.
  bool Connect(const std::string& port) override;
  // Closes the connection and publishes Connected false; a running job ends stopped.
  void Disconnect() override;
  // Queues the program's lines, cleaned. Refused, with a log line, while a job runs, and for a text
  // that CheckToolpath refuses.
  void RunToolpath(std::shared_ptr<const JobFile> job) override;
  // The firmware's rules for job text (JobText).
  std::optional<JobRefusal> CheckToolpath(const JobSurvey& survey) const override;
  // Those rules, then, since it checks a job from the network, the firmware's settings writes
  // (SettingsWrites).
  ToolpathCheck GetToolpathCheck() const override;
  // Those of TextRules.
  const RealtimeCommands& GetRealtimeCommands() const override;
  bool IsRunningToolpath() const override;
  void ContinueToolpath(int question) override;
  void StopToolpath(int question) override;
  // The job ends stopped, and the machine stops (HaltMachine).
  void StopJobAndMachine() override;
  // As Rest() judges the state: TinyG's "Sleep" is its stop at rest.
  bool IsAsleep() const override;
  // Lines in its send queues, handed to the streamer and not written, or written and not answered.
  bool HoldsLines() const override;
  bool Update() override;
  // These only raise their signals here.
  void SetWorkZero(double x, double y, double z) override;
  void SetWorkZeroXY(double x, double y) override;
  void SetWorkZeroZ(double z) override;
  void ZeroPosition() override;
  void ZeroPositionXY() override;
  void ZeroPositionZ() override;
  void SetPosition(double x, double y, double z) override;
  void SetPositionXY(double x, double y) override;
  void SetPositionZ(double z) override;
  // Controllers without overrides do nothing.
  void AdjustFeedOverride(double step) override;
  void AdjustSpindleOverride(double step) override;
  std::string GetFirmwareVersion() const override;

 protected:
  // The tag of a command's line; a job's lines carry its own, from 1 up.
  static constexpr int CommandLine = 0;
  // What the machine's acceptance of a command's line confirms: the signals it raises then.
  enum Confirmation : int {
    ConfirmsWorkZeroXY = 1,
    ConfirmsWorkZeroZ = 2,
    ConfirmsPositionXY = 4,
    ConfirmsPositionZ = 8,
    // A homing cycle, which the machine answers once it is over: HomingCompleted, unless an alarm
    // came while the line was on its way or under way (AbandonHoming).
    ConfirmsHoming = 16,
    // The closing line sent before a command that waits for the moves before it to have run.
    ClosesMoves = 32,
    // A line of a modes exchange's query, whose count is the exchange's serial: its answers fill
    // that exchange's report (ModesAnswered).
    AsksModes = 64,
  };
  // One of Feedwell's own lines, and what its acceptance confirms.
  using OwnLine = ModesExchange::OwnLine;

  explicit BaseSerialCNCController(BaudRate baudRate);

  // What the firmware makes of the bytes it is sent.
  virtual FirmwareTextRules TextRules() const = 0;
  // The lines that write or restore its settings in its forms.
  virtual SettingsWriteFinder SettingsWrites() const = 0;
  // The byte that begins its status reports, which the port may read whole (SerialPort); 0 for
  // none.
  virtual char StatusReportMark() const { return 0; }
  // The machine's reason in a refusal (an error reply) as the user reads it; as it comes here.
  virtual std::string ExplainRefusal(const std::string& reply) const;
  // Whether the machine is at rest and owes an answer, as its firmware tells it.
  const MachineRest& Rest() const override;

  // Queues a command after every queued line. Text beginning with a line break is dropped; every
  // other line break ends a line, and each line goes out with one line feed.
  virtual void QueueLine(const std::string& line);
  // Queues one line whose acceptance by the machine raises the confirmations' signals.
  void QueueConfirmedLine(const std::string& line, int confirmations);
  // Queues Feedwell's own lines so that they run whatever the machine's modal state (GcodeModes)
  // and leave it as they found it, through one exchange with the machine (ModesExchange): its
  // query (ModesQuery) once every line before it is answered, the lines with those around them
  // (ModesAround) once the machine has told its modes whole within the exchange's bound, and the
  // lines that bring the modes back once the machine has answered them and is out of Alarm. Modes
  // not told whole or in time withdraw the lines. The verdict tells what became of them; when its
  // asker has dropped it, a withdrawal is told the user (CommandRefused). A motion mode that
  // cannot be brought back is logged.
  MotionVerdict QueueKeepingModes(std::vector<OwnLine> lines);
  MotionVerdict QueueKeepingModes(const std::string& line, int confirmations = 0) {
    return QueueKeepingModes(std::vector<OwnLine>{{line, confirmations}});
  }
  // The same with lines made from what the machine tells just before them, in the same exchange
  // (ModesExchange::Making): the making's lines ask it with the modes query, or once the modes are
  // told, under the same bound, and the lines are made from the answers; an answer that is late,
  // not whole, or from which the lines cannot be made withdraws them.
  MotionVerdict QueueKeepingModes(ModesExchange::Making making);
  // Queues the line of a motion that needs no modes (Grbl 1.1's jog, a homing cycle) after every
  // queued line: out once handed to the streamer; never, when its asker withdrew it before.
  MotionVerdict QueueMotion(const std::string& line, int confirmations = 0);
  // The answer that the reply being parsed (reply_) fills, when it answers a line that the
  // exchange asking now asked; else none: what the parsers read for an exchange goes only there.
  ModesExchange::Answer* ModesAnswered();
  // A typed command checked and cleaned as job text is (JobText::CleanCommand); false, with the
  // refusal told (CommandRefused), when it may not go to the machine.
  bool CleanCommand(const std::string& command, std::string& cleaned);
  // A command that is one of the firmware's real-time bytes alone goes out at once, ahead of every
  // queued line, and its reset as the emergency stop; false, with nothing sent, for any other.
  bool SendRealtimeCommand(const std::string& command);
  // Queued ahead of the normal lines, as given (no line feed is added).
  virtual void QueuePriorityLine(const std::string& line, bool silent);
  // Straight to the port past every queue, uncounted; only while open.
  virtual void SendRealtime(const std::string& bytes, bool silent);
  virtual std::unique_ptr<IAsioStreamer> CreateStreamer(IAsioConnector* port) = 0;
  // Parses one reply into the scratch records; true when it recognised it. suppressEcho true
  // keeps it from LineReceived. The reply being parsed, with the line it answers, is reply_.
  virtual bool ProcessLine(const std::string& reply, bool& suppressEcho) = 0;
  // The machine reported its state (the scratch state's) in the reply being parsed, and the moves
  // its planner held where the report tells them: once every line of the job is answered, it may
  // show the job's end (MachineRest), which ends it finished after the update has published that
  // state; the moves held tell which of the job's lines it has run (UnfinishedLines).
  void OnStateReported(std::optional<int> movesHeld = std::nullopt);
  // The subclass's timer, with the seconds since the last update.
  virtual bool Tick(double elapsedSeconds) = 0;
  // The user stopped the job after a question: the machine stops too, keeping its position where
  // the firmware can, and runs nothing more of what it holds. Here at once, by an emergency stop.
  void HaltMachine() override;

  void PushLineLast(const StreamerLine& entry);
  void PushLineFirst(const StreamerLine& entry);
  // Empties the send queues.
  void ClearQueues();
  // Forgets the lines handed to the streamer and not written yet, which a flush drops.
  void ForgetUnwrittenLines();
  // While true, queued lines stay queued (a halt of the machine is under way).
  virtual bool IsWithholdingLines() const;
  // Ends the running job stopped, with the reason (a sentence for the user); its lines that have
  // not gone out never do.
  void StopJob(const std::string& reason);
  // Where the running job is, for the sentence that tells its end (RunningJob::Where).
  std::string WhereTheJobIs() const;
  // The machine raised an alarm, described for the user: the homing cycles sent and not answered
  // yet have failed, which is told (CommandRefused), and their answers confirm nothing.
  void AbandonHoming(const std::string& description);
  // The machine greeted again while connected, of itself: what was on its way to it is lost, and
  // so is the job.
  void OnMachineRestarted();
  // Takes the travel limits given to ApplyMachineProperties into the current and the scratch
  // record, so that the next update does not publish the old limits again.
  void AdoptTravelLimits(const MachineProperties& properties);
  // The F word of Feedwell's own moves: the jog feed rate (millimetres a second, as the machine
  // file gives it) a minute, truncated; "F0", which the machine refuses, when that is no int.
  std::string FeedWord() const;

  bool IsOpen() const { return open_; }
  IAsioStreamer* Streamer() const { return streamer_.get(); }
  // The port given to the last Connect.
  const std::string& PortName() const { return portName_; }
  // Tells the user why the connection is not confirmed yet, or that the connected machine fell
  // silent; a text is told and logged once, until another text or the next opening of the port.
  void NoticeConnection(const std::string& text);
  // What was told is over: the status line shows the machine's state again.
  void EndNotice();

  // What the parsers gather; published field by field after each update's replies.
  MachineState scratchState_;
  MachineProperties scratchProperties_;
  StreamerReply reply_;
  // The questions until the board greets, restarted at each opening of the port; the subclass's
  // timer asks them.
  GreetingWait greetingWait_;

 private:
  struct PriorityEntry {
    std::string Line;
    bool Silent;
  };
  // Lines that go out one after the other, all with one tag: line i is Text from Lines[i - 1].End
  // (0 for the first) to Lines[i].End, its line feed included, and carries Lines[i]'s number and
  // count (for a command: its confirmations). Sent counts the lines already streamed. A job's
  // lines come a batch at a time from its reader.
  struct QueuedLines {
    std::string Text;
    std::vector<CleanJob::Line> Lines;
    size_t Sent = 0;
    int Tag = CommandLine;
    std::unique_ptr<JobReader> More;
    // The count of the last line of the batch before.
    int BeforeCounted = 0;
    // An entry of Feedwell's own lines that keep the modes: it stays at the front while its
    // exchange runs, and what it sends goes ahead of it.
    std::unique_ptr<ModesExchange> Modes;
    // The promise of the motion whose line this entry is: kept once its last line is handed to the
    // streamer; the entry is dropped unsent once the motion is withdrawn.
    MotionVerdict::Promise Verdict;
  };
  // Every line handed to the streamer has been written and answered.
  bool AllLinesAnswered() const;
  // The entry's next line waits as it must (MachineRest::TurnOf) behind the line before it, of that
  // count (in a job): it may go (true), or its wait starts (the closing line goes out before it,
  // or a status report is asked for) or goes on (false).
  bool MayGoOut(const QueuedLines& entry, MachineRest::Wait wait, int beforeCounted);
  bool Open();
  void Close();
  void ProcessReplies();
  void PumpQueues();
  // The front entry's exchange takes its step (ModesExchange::Next): false when nothing may go
  // out behind it yet.
  bool TakeModesStep();
  // What more the front entry, whose lines have all been sent, has; failure: why a job's copy
  // could not be read, a sentence for the user.
  JobReader::Batch Refill(QueuedLines& front, std::string& failure);
  // Logs the replies the streamer dropped, at most once a second while a flood lasts.
  void NoteDroppedReplies();
  // The reply in reply_ answered its line.
  void OnLineAnswered();
  // The reply in reply_ is a greeting, which holds the job's lines in the streamer: a job cannot
  // go on with a machine that forgot its lines, unless the job's own line asked for the restart
  // (RunningJob::TakesRestart): nothing of the job was on its way then.
  void OnGreetingRead();
  void Confirm(int confirmations);
  // Lists (LineSent) the lines that the streamer has written since the last call.
  void ReportWrittenLines();
  // Lists those written lines, skipping what is left of a job other than jobTag's: lines of a
  // stopped job that the streamer dropped.
  void ListWrittenLines(const WrittenLines& written, int jobTag);
  // Notes what the reply tells of the lines in flight: the oldest when it came, or that it answered one.
  void NoteLineInFlight();
  // The machine lost what was in flight (a greeting, a reset).
  void ForgetLinesInFlight();
  // What the running job asks (RunningJob::Stream).
  void DropLines(int tag, int refusal) override;
  void ReleaseLines(int refusal) override;
  void AskForStatus() override;
  // Asks the user about a machine that has fallen silent during the job; outside a job, tells it
  // (NoticeConnection) while the machine is connected.
  void WatchForSilence(double elapsedSeconds);
  // A reply came after a silence outside a job was told: the notice ends, and the watch starts
  // afresh.
  void HeardAgain();

  std::unique_ptr<IAsioStreamer> streamer_;
  // The serial of the last modes exchange made.
  int modesSerial_ = 0;
  std::string firmwareName_ = "Unknown";
  float firmwareVersion_ = 1.0f;
  bool open_ = false;
  // Oldest first: the front is sent next.
  std::deque<QueuedLines> normalQueue_;
  std::deque<PriorityEntry> priorityQueue_;
  // A line handed to the streamer and not yet written to the port.
  struct UnwrittenLine {
    size_t Length;
    int Tag;
  };
  // Those lines, oldest first; their texts one after the other in unwrittenText_ from
  // unwrittenStart_, so that a line costs no allocation of its own.
  std::deque<UnwrittenLine> unwritten_;
  std::string unwrittenText_;
  size_t unwrittenStart_ = 0;
  // The text of the line being listed, kept for its LineSent.
  std::string sentLine_;
  std::deque<PriorityEntry> unwrittenPriority_;
  std::unique_ptr<SerialPort> port_;
  const int baudRate_;
  std::chrono::steady_clock::time_point lastUpdate_;
  std::string portName_;
  std::string lastNotice_;
  // Homing lines written towards the machine and not answered; the oldest of them that failed.
  int homingsUnanswered_ = 0;
  int homingsFailed_ = 0;
  // What the machine may take over the lines in flight (MachineRest): the oldest one's answer
  // delay, as the last reply named it, and the deafness of each written line that has it, oldest
  // first.
  double answerDelay_ = 0.0;
  std::deque<double> deafLines_;
  // The next line waits (MachineRest::Wait): none waits; it waits for the answer to the closing
  // line sent before it, or for a report of rest (or of Alarm, where nothing runs) read once every
  // line before it is answered; or its wait is over.
  enum class RestTurn { None, ClosingLine, ReportOfRest, Over };
  RestTurn restTurn_ = RestTurn::None;
  // What the machine may still run behind the lines handed to the streamer, of jobs and commands.
  MachineRest::Running running_ = MachineRest::Running::Nothing;
  // Lines written to the port and not answered yet.
  size_t linesUnanswered_ = 0;
  // Restarted for each job and after it, so that each is told its own silence.
  SilenceWatch silenceWatch_;
  RunningJob job_;
  // A silence outside a job was told, and the machine has not been heard since.
  bool silenceTold_ = false;
  size_t droppedReplies_ = 0;
  std::chrono::steady_clock::time_point lastDropLog_;
};
