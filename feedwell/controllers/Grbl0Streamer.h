#pragma once
// The character-counting streamer: keeps a machine's receive buffer (128 bytes unless the machine
// says otherwise) as full as it can without overflowing it. It counts the bytes of the lines sent
// and not yet acknowledged, sends a line only while the count with it stays within the window, and
// frees a line's bytes when the answer rule says a reply answered it. A job line that the machine
// refuses holds back the job's later lines at once, before the controller has even seen the
// refusal; so does the machine's greeting, which also empties the count: a machine that started
// afresh has nothing in its buffer. A line that may make the machine start afresh goes out alone,
// recorded with the machine's check mode then (LineRestart), and nothing follows it until the
// machine has shown what it did.
//
// Threads: the streamer has no thread of its own. Its pass (hand over the replies that have come,
// write what the window takes) runs on the connector's thread as soon as bytes arrive, and on the
// controller's thread at Send, so an answer turns into the next write on the thread that read it.
// One pass runs at a time; a pass asked for while another runs is run by that one's thread when it
// is done, but the controller's thread runs ControllerPassesPerRequest at the most for one request,
// so that a board that floods the line cannot keep that thread: what is asked for after those
// runs at the connector's next read or the controller's next request. The controller (GUI thread)
// pushes lines and pops replies through lock-free rings whose slots keep their buffers, so a line
// costs no allocation; what a pass takes goes out in one write, and then counts as written
// (TakeWrittenLines).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "feedwell/controllers/IAsioConnector.h"
#include "feedwell/controllers/IAsioStreamer.h"
#include "feedwell/controllers/LineRestart.h"
#include "feedwell/controllers/RealtimeCommands.h"
#include "feedwell/controllers/SlotRing.h"

class Grbl0Streamer : public IAsioStreamer {
 public:
  static constexpr int DefaultWindowBytes = 128;
  static constexpr size_t LineRingCapacity = 1000;
  static constexpr size_t PriorityRingCapacity = 100;
  static constexpr size_t ReplyRingCapacity = 1000;
  // The replies that wait beyond the reply ring while the controller does not take them.
  static constexpr size_t UndeliveredLimit = 2000;
  // The passes that a request of the controller's runs at the most, its own and those asked for
  // while they ran.
  static constexpr int ControllerPassesPerRequest = 4;

  // The connector is not owned and must outlive the streaming (Stop). realtime: the firmware's
  // real-time bytes, which alone on a line go out at once, never counted and never held back.
  // windowBytes: the bytes the machine's receive buffer holds. restarts: none when no line
  // restarts the machine.
  Grbl0Streamer(IAsioConnector* connector, const RealtimeCommands& realtime, AnswerRule answerOf,
                int windowBytes = DefaultWindowBytes, RestartRule restarts = {});
  ~Grbl0Streamer() override;

  Grbl0Streamer(const Grbl0Streamer&) = delete;
  Grbl0Streamer& operator=(const Grbl0Streamer&) = delete;

  bool Start() override;
  bool Stop() override;
  bool PushLine(std::string_view text, int tag, int number, int count) override;
  bool PushPriorityLine(const std::string& line) override;
  void Send() override;
  void WriteRealtime(const std::string& bytes) override;
  bool PopResponse(StreamerReply& out) override;
  size_t TakeDroppedReplies() override;
  size_t LinesInFlight() const override;
  void Release(int refusal) override;
  WrittenLines TakeWrittenLines() override;
  WrittenLines DropJob(int tag) override;
  void Flush() override;

 private:
  // Where the line that waits for room comes from; once taken, it keeps its place.
  enum class Waiting { None, Priority, Normal };
  // After a line that may restart the machine (its record, LineRestart): waiting for its answer,
  // then, once it is accepted, for a sign (a greeting, or a status report) of what it did.
  enum class RestartWait { None, Answer, Sign };

  // Who asks for a pass: the connector's thread, which has read something, or the controller.
  enum class Asker { Connector, Controller };
  void RequestPass(Asker asker = Asker::Controller);
  void Pass();
  void DeliverReplies();
  void ReadReplies();
  void AddReply(std::string_view text, std::chrono::steady_clock::time_point received);
  // What the reply says of the machine: a greeting, a report, the answer to a restarting line;
  // and so of its check mode.
  void NoteRestart(StreamerReply& reply, Answer answer);
  // The record of the line, were it to go out now; none for a line that restarts nothing.
  std::optional<LineRestart> RecordOf(const StreamerLine& line) const;
  // The job's own lines of the job with this tag in flight behind the oldest.
  int LaterLinesOf(int tag) const;
  // Keeps the undelivered replies within their limit, dropping the oldest that answer no line.
  void BoundUndelivered();
  void TakePriorityLines();
  StreamerLine* NextLine();
  void TakeNextLine(StreamerLine& into);
  void DropNextLine();
  // The next line is done with (written, or empty): counted for its ring.
  void CountNextLine();
  void SendLines();
  void WriteBatch();
  void ForgetLines();

  IAsioConnector* connector_;
  const RealtimeCommands& realtime_;
  const AnswerRule answerOf_;
  const int windowBytes_;
  const RestartRule restarts_;

  // Held by the pass, and by whatever else touches the pass's own state below.
  std::mutex passMutex_;
  // Set by every request; the thread holding the pass runs one more pass when it finds it set.
  std::atomic<bool> passWanted_{false};
  bool running_ = false;

  // Refusals of job lines: raised by the pass, released by the controller; job lines wait while
  // any is not released. Lines of the dropped jobs (every tag up to droppedJob_: tags only grow)
  // are thrown away when their turn comes.
  int refusals_ = 0;
  std::atomic<int> released_{0};
  std::atomic<int> droppedJob_{0};
  std::atomic<size_t> droppedReplies_{0};

  // Pushed by the controller, taken by the pass.
  SlotRing<StreamerLine> lines_{LineRingCapacity};
  SlotRing<std::string> priorityLines_{PriorityRingCapacity};
  // Filled by the pass, popped by the controller.
  SlotRing<StreamerReply> replies_{ReplyRingCapacity};

  // The pass's own: the bytes read, the bytes of this pass's write, priority lines taken from their
  // ring (as lines of no job), the source of the line waiting for room, the lines in flight (oldest
  // first) with their byte count, and replies the full reply ring could not take yet, with the
  // answers among them.
  std::string received_;
  std::string batch_;
  std::deque<StreamerLine> priorityTaken_;
  Waiting waiting_ = Waiting::None;
  RestartWait restartWait_ = RestartWait::None;
  // The record of the line that may restart the machine, made as it went out.
  LineRestart restart_;
  // The machine's check mode, as its replies read so far tell it.
  LineRestart::CheckMode checkMode_;
  // Every line in flight has at least one byte, and only a line alone may pass the window.
  SlotRing<StreamerLine> inFlight_;
  int inFlightBytes_ = 0;
  std::deque<StreamerReply> undelivered_;
  size_t undeliveredAnswers_ = 0;
  // Lines written in this pass, published with its write: one atomic add a pass.
  WrittenLines writtenInPass_;

  // What TakeWrittenLines hands over: added by the pass, taken by the controller.
  std::atomic<size_t> writtenLines_{0};
  std::atomic<size_t> writtenPriorityLines_{0};
};
