#pragma once
// The common base of the controllers that talk to their machine over a serial line. It owns the
// serial port and the line streamer, keeps the send queues on the GUI thread, and turns the
// machine's replies into the published state. Its Update, called by the application's timer, is
// the heartbeat of a connection: it hands each reply to the subclass's parser, publishes what
// changed, moves queued lines into the streamer and runs the subclass's timer.
//
// A job's lines carry the JobLine tag through the streamer, so only the job's own lines advance
// its progress, whatever else is sent meanwhile. A queued job is one entry of the send queue that
// holds its cleaned text once, so a large job costs about its size and not a string per line.

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "feedwell/controllers/BaseCNCController.h"
#include "feedwell/controllers/GreetingWait.h"
#include "feedwell/controllers/IAsioConnector.h"
#include "feedwell/controllers/IAsioStreamer.h"
#include "feedwell/controllers/SerialParameters.h"

class SerialPort;

class BaseSerialCNCController : public BaseCNCController {
 public:
  ~BaseSerialCNCController() override;

  // Closes any connection, then opens the port. False when it cannot be opened; the published
  // Connected waits for the subclass's parser to recognise the machine.
  bool Connect(const std::string& port) override;
  // Closes the connection and publishes Connected false.
  void Disconnect() override;
  // Queues the program's lines. Refused, with a log line, while a job still has unanswered lines.
  void RunToolpath(const std::string& program) override;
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
  enum LineTag : int { CommandLine = 0, JobLine = 1 };

  explicit BaseSerialCNCController(BaudRate baudRate);

  // Queues a command after every queued line. Text beginning with a line break is dropped; every
  // other line break ends a line, and each line goes out with one line feed.
  virtual void QueueLine(const std::string& line);
  // Queued ahead of the normal lines, as given (no line feed is added).
  virtual void QueuePriorityLine(const std::string& line, bool silent);
  // Straight to the port past every queue, uncounted; only while open. With reconnectAfter, the
  // controller reconnects to the same port once the bytes have left.
  virtual void SendRealtime(const std::string& bytes, bool reconnectAfter, bool silent);
  virtual std::unique_ptr<IAsioStreamer> CreateStreamer(IAsioConnector* port) = 0;
  // Parses one reply into the scratch records; true when it recognised it. suppressEcho true
  // keeps it from LineReceived. The reply being parsed, with the line it answers, is reply_.
  virtual bool ProcessLine(const std::string& reply, bool& suppressEcho) = 0;
  // A line of the running job was answered: emits ProgressChanged(remaining, total), then counts
  // it off. False when no job line remains.
  virtual bool OnLineAcknowledged();
  // The subclass's timer, with the seconds since the last update.
  virtual bool Tick(double elapsedSeconds) = 0;

  void PushLineLast(const StreamerLine& entry);
  void PushLineFirst(const StreamerLine& entry);
  // Empties the send queues and ends the job's counting.
  void ClearQueues();
  // Takes the travel limits given to ApplyMachineProperties into the current and the scratch
  // record, so that the next update does not publish the old limits again.
  void AdoptTravelLimits(const MachineProperties& properties);
  // The F word of the motion commands: the jog feed rate per minute, truncated; "F0", which the
  // machine refuses, when that is no int.
  std::string FeedWord() const;

  bool IsOpen() const { return open_; }
  IAsioStreamer* Streamer() const { return streamer_.get(); }
  // The port given to the last Connect.
  const std::string& PortName() const { return portName_; }
  // Tells the user why the connection is not confirmed yet; a text is told and logged once, until
  // another text or the next opening of the port.
  void NoticeConnection(const std::string& text);

  // What the parsers gather; published field by field after each update's replies.
  MachineState scratchState_;
  MachineProperties scratchProperties_;
  StreamerReply reply_;
  // Restarted at each opening of the port; the subclass's timer drives it until the greeting.
  GreetingWait greetingWait_;
  int totalLines_ = 0;
  int remainingLines_ = 0;

 private:
  struct PriorityEntry {
    std::string Line;
    bool Silent;
  };
  // Lines that go out one after the other, all with one tag: line i is Text from Ends[i - 1] (0
  // for the first) to Ends[i], its line feed included. Sent counts the lines already streamed.
  struct QueuedLines {
    std::string Text;
    std::vector<size_t> Ends;
    size_t Sent = 0;
    int Tag = CommandLine;
  };

  bool Open();
  void Close();
  void ProcessReplies();
  void PumpQueues();

  std::unique_ptr<IAsioStreamer> streamer_;
  std::string firmwareName_ = "Unknown";
  float firmwareVersion_ = 1.0f;
  bool open_ = false;
  // Oldest first: the front is sent next.
  std::deque<QueuedLines> normalQueue_;
  std::deque<PriorityEntry> priorityQueue_;
  std::unique_ptr<SerialPort> port_;
  const int baudRate_;
  std::chrono::steady_clock::time_point lastUpdate_;
  std::string portName_;
  // A reset byte is on its way; reconnect once the port has written everything.
  bool reconnect_ = false;
  std::string lastNotice_;
};
