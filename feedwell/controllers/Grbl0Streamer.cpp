#include "feedwell/controllers/Grbl0Streamer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// New lines, new bytes, a flush and a stop all wake the worker at once. Only replies that a full
// reply ring could not take make it look again after this while (the controller making room in
// the ring signals nothing); otherwise an idle connection costs no wake-ups.
constexpr std::chrono::milliseconds kRetryDelivery(50);

}  // namespace

Grbl0Streamer::Grbl0Streamer(IAsioConnector* connector, AnswerRule answerOf, int windowBytes)
    : connector_(connector), answerOf_(std::move(answerOf)), windowBytes_(windowBytes) {}

Grbl0Streamer::~Grbl0Streamer() { Stop(); }

bool Grbl0Streamer::IsRealtime(const std::string& line) {
  if (line.size() != 1) return false;
  const unsigned char byte = static_cast<unsigned char>(line[0]);
  return byte == '?' || byte == '~' || byte == '!' || byte == 0x18 || byte >= 0x80;
}

bool Grbl0Streamer::Start() {
  if (worker_.joinable()) Stop();
  stop_ = false;
  flush_ = false;
  connector_->SetReadNotifier([this] { Wake(); });
  worker_ = std::thread([this] { Run(); });
  return true;
}

bool Grbl0Streamer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  connector_->SetReadNotifier({});
  // The worker is gone: this thread may consume every ring now.
  ForgetLines();
  replies_.consume_all([](const StreamerReply&) {});
  undelivered_.clear();
  undeliveredAnswers_ = 0;
  refusals_ = 0;
  released_ = 0;
  droppedJob_ = 0;
  return true;
}

bool Grbl0Streamer::PushLine(const StreamerLine& line) {
  if (!lines_.push(line)) return false;
  Wake();
  return true;
}

bool Grbl0Streamer::PushPriorityLine(const std::string& line) {
  if (!priorityLines_.push(line)) return false;
  Wake();
  return true;
}

void Grbl0Streamer::WriteRealtime(const std::string& bytes) { connector_->Write(bytes); }

bool Grbl0Streamer::PopResponse(StreamerReply& out) {
  if (!replies_.pop(out)) return false;
  // Room for the replies that wait: the worker hands them over now rather than at its next retry.
  if (roomWanted_.load(std::memory_order_relaxed) && roomWanted_.exchange(false)) Wake();
  return true;
}

size_t Grbl0Streamer::TakeDroppedReplies() { return droppedReplies_.exchange(0); }

void Grbl0Streamer::Release(int refusal) {
  if (refusal > released_.load()) released_ = refusal;
  Wake();
}

void Grbl0Streamer::DropJob(int tag) {
  droppedJob_ = tag;
  Wake();
}

WrittenLines Grbl0Streamer::TakeWrittenLines() {
  // Priority lines first: a line of either ring whose reply was popped has been added before.
  WrittenLines written;
  written.PriorityLines = writtenPriorityLines_.exchange(0);
  written.Lines = writtenLines_.exchange(0);
  return written;
}

void Grbl0Streamer::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!worker_.joinable()) return;
  flush_ = true;
  wake_.notify_all();
  flushed_.wait(lock, [this] { return !flush_; });
}

void Grbl0Streamer::Run() {
  ::pthread_setname_np(::pthread_self(), "line-streamer");
  while (!stop_) {
    if (flush_) {
      ForgetLines();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        flush_ = false;
      }
      flushed_.notify_all();
      continue;
    }
    const bool read = ReadReplies();
    const bool delivered = DeliverReplies();
    const bool sent = SendLines();
    PublishWritten();
    if (!read && !delivered && !sent) WaitForWork();
  }
}

bool Grbl0Streamer::ReadReplies() {
  std::string bytes;
  if (!connector_->Read(bytes)) return false;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) {
      StreamerReply reply;
      reply.Text = bytes.substr(start, end - start);
      if (!inFlight_.empty()) {
        const Answer answer = answerOf_(reply.Text);
        if (answer != Answer::None) {
          reply.Acknowledges = true;
          reply.Refused = answer == Answer::Refused;
          // Nothing more of the job goes out until the controller has heard of this.
          if (reply.Refused && inFlight_.front().Tag != 0) reply.Refusal = ++refusals_;
          inFlightBytes_ -= static_cast<int>(inFlight_.front().Text.size());
          reply.Line = std::move(inFlight_.front());
          inFlight_.pop_front();
        } else {
          reply.Line = inFlight_.front();
        }
      }
      if (reply.Acknowledges) ++undeliveredAnswers_;
      undelivered_.push_back(std::move(reply));
      BoundUndelivered();
    }
    start = end + 1;
  }
  return true;
}

void Grbl0Streamer::BoundUndelivered() {
  if (undelivered_.size() <= UndeliveredLimit) return;
  // Answers are never dropped, and there are never more of them than lines in flight.
  const auto chatter = std::find_if(undelivered_.begin(), undelivered_.end(),
                                    [](const StreamerReply& reply) { return !reply.Acknowledges; });
  if (chatter == undelivered_.end()) return;
  undelivered_.erase(chatter);
  ++droppedReplies_;
}

bool Grbl0Streamer::DeliverReplies() {
  bool delivered = false;
  while (!undelivered_.empty() && replies_.push(undelivered_.front())) {
    if (undelivered_.front().Acknowledges) --undeliveredAnswers_;
    undelivered_.pop_front();
    delivered = true;
  }
  if (!undelivered_.empty()) roomWanted_ = true;
  return delivered;
}

// Real-time bytes go out as they are taken; counted priority lines queue up for the window.
bool Grbl0Streamer::TakePriorityLines() {
  bool sent = false;
  std::string line;
  while (priorityTaken_.size() < PriorityRingCapacity && priorityLines_.pop(line)) {
    if (IsRealtime(line)) {
      connector_->Write(line);
      sent = true;
    } else {
      priorityTaken_.push_back(std::move(line));
    }
  }
  return sent;
}

bool Grbl0Streamer::SendLines() {
  bool sent = false;
  for (;;) {
    sent = TakePriorityLines() || sent;
    // While the controller is not taking the answers, send nothing that would bring more of them;
    // what else waits is bounded of itself, and a flood of it holds no job back.
    if (undeliveredAnswers_ >= ReplyRingCapacity) return sent;
    if (!waiting_) {
      StreamerLine line;
      if (!priorityTaken_.empty()) {
        waiting_ = StreamerLine{std::move(priorityTaken_.front()), 0};
        waitingIsPriority_ = true;
        priorityTaken_.pop_front();
      } else if (lines_.pop(line)) {
        waiting_ = std::move(line);
        waitingIsPriority_ = false;
      } else {
        return sent;
      }
      if (IsRealtime(waiting_->Text)) {
        connector_->Write(waiting_->Text);
        CountWritten();
        sent = true;
        continue;
      }
      // Nothing to send means nothing will answer it.
      if (waiting_->Text.empty()) {
        CountWritten();
        continue;
      }
    }
    if (waiting_->Tag != 0) {
      // Read before the dropped job: the controller drops a job before it releases its refusal.
      const bool held = refusals_ > released_.load();
      if (waiting_->Tag == droppedJob_.load()) {
        // Counted all the same: the controller matches the count against the lines it pushed.
        CountWritten();
        continue;
      }
      if (held) return sent;
    }
    const int length = static_cast<int>(waiting_->Text.size());
    // A line longer than the window goes out alone once nothing else is in flight.
    if (!inFlight_.empty() && inFlightBytes_ + length > windowBytes_) return sent;
    connector_->Write(waiting_->Text);
    inFlightBytes_ += length;
    inFlight_.push_back(std::move(*waiting_));
    CountWritten();
    sent = true;
  }
}

void Grbl0Streamer::CountWritten() {
  ++(waitingIsPriority_ ? writtenInPass_.PriorityLines : writtenInPass_.Lines);
  waiting_.reset();
}

void Grbl0Streamer::PublishWritten() {
  if (writtenInPass_.PriorityLines > 0) writtenPriorityLines_.fetch_add(writtenInPass_.PriorityLines);
  if (writtenInPass_.Lines > 0) writtenLines_.fetch_add(writtenInPass_.Lines);
  writtenInPass_ = WrittenLines();
}

void Grbl0Streamer::ForgetLines() {
  priorityLines_.consume_all([](const std::string&) {});
  lines_.consume_all([](const StreamerLine&) {});
  priorityTaken_.clear();
  waiting_.reset();
  inFlight_.clear();
  inFlightBytes_ = 0;
  writtenInPass_ = WrittenLines();
  writtenPriorityLines_ = 0;
  writtenLines_ = 0;
}

void Grbl0Streamer::WaitForWork() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [this] { return woken_ || stop_ || flush_; };
  if (undelivered_.empty()) {
    wake_.wait(lock, ready);
  } else {
    wake_.wait_for(lock, kRetryDelivery, ready);
  }
  woken_ = false;
}

void Grbl0Streamer::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  wake_.notify_one();
}
