#pragma once
// The character-counting streamer: keeps a machine's receive buffer (128 bytes unless the machine
// says otherwise) as full as it can without overflowing it. It counts the bytes of the lines sent
// and not yet acknowledged, sends a line only while the count with it stays within the window, and
// frees a line's bytes when the answer rule says a reply answered it. A job line that the machine
// refuses holds back the job's later lines at once, before the controller has even seen the
// refusal.
//
// Threads: the controller (GUI thread) pushes lines and pops replies; the worker thread moves them
// between the rings and the connector. They meet only at the lock-free rings and at the mutex that
// wakes the worker and hands over a flush. The worker sleeps while there is nothing to do.

#include <atomic>
#include <boost/lockfree/spsc_queue.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "feedwell/controllers/IAsioConnector.h"
#include "feedwell/controllers/IAsioStreamer.h"

class Grbl0Streamer : public IAsioStreamer {
 public:
  static constexpr int DefaultWindowBytes = 128;
  static constexpr size_t LineRingCapacity = 1000;
  static constexpr size_t PriorityRingCapacity = 100;
  static constexpr size_t ReplyRingCapacity = 1000;
  // The replies that wait beyond the reply ring while the controller does not take them.
  static constexpr size_t UndeliveredLimit = 2000;

  // The connector is not owned and must outlive the streamer's worker. windowBytes: the bytes the
  // machine's receive buffer holds.
  Grbl0Streamer(IAsioConnector* connector, AnswerRule answerOf, int windowBytes = DefaultWindowBytes);
  ~Grbl0Streamer() override;

  Grbl0Streamer(const Grbl0Streamer&) = delete;
  Grbl0Streamer& operator=(const Grbl0Streamer&) = delete;

  bool Start() override;
  bool Stop() override;
  bool PushLine(const StreamerLine& line) override;
  bool PushPriorityLine(const std::string& line) override;
  void WriteRealtime(const std::string& bytes) override;
  bool PopResponse(StreamerReply& out) override;
  WrittenLines TakeWrittenLines() override;
  size_t TakeDroppedReplies() override;
  void Release(int refusal) override;
  void DropJob(int tag) override;
  void Flush() override;

  // A single byte that the machine takes out of the stream at once ("?", "~", "!", reset, and
  // every byte from 0x80): never counted, never held back.
  static bool IsRealtime(const std::string& line);

 private:
  void Run();
  bool ReadReplies();
  bool DeliverReplies();
  // Keeps the undelivered replies within their limit, dropping the oldest that answer no line.
  void BoundUndelivered();
  bool SendLines();
  bool TakePriorityLines();
  void ForgetLines();
  // The waiting line is done with (written, or empty): counted for its ring.
  void CountWritten();
  void PublishWritten();
  void WaitForWork();
  void Wake();

  IAsioConnector* connector_;
  const AnswerRule answerOf_;
  const int windowBytes_;
  std::thread worker_;

  // Guards the hand-over flags; the worker waits on wake_, Flush on flushed_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  bool woken_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> flush_{false};
  // Refusals of job lines: raised by the worker, released by the controller; job lines wait while
  // any is not released. Lines of the dropped job are thrown away when their turn comes.
  int refusals_ = 0;
  std::atomic<int> released_{0};
  std::atomic<int> droppedJob_{0};
  std::atomic<size_t> droppedReplies_{0};

  boost::lockfree::spsc_queue<StreamerLine> lines_{LineRingCapacity};
  boost::lockfree::spsc_queue<std::string> priorityLines_{PriorityRingCapacity};
  boost::lockfree::spsc_queue<StreamerReply> replies_{ReplyRingCapacity};

  // The worker's own: priority lines taken from their ring, the line waiting for room, the lines
  // in flight (oldest first) with their byte count, and replies the full reply ring could not
  // take yet.
  std::deque<std::string> priorityTaken_;
  std::optional<StreamerLine> waiting_;
  bool waitingIsPriority_ = false;
  std::deque<StreamerLine> inFlight_;
  int inFlightBytes_ = 0;
  std::deque<StreamerReply> undelivered_;
  size_t undeliveredAnswers_ = 0;
  // The worker waits for room in the reply ring.
  std::atomic<bool> roomWanted_{false};
  // Lines written in the worker's current pass, published at its end: one atomic add a pass.
  WrittenLines writtenInPass_;

  // What TakeWrittenLines hands over: added by the worker, taken by the controller.
  std::atomic<size_t> writtenLines_{0};
  std::atomic<size_t> writtenPriorityLines_{0};
};
