#include "feedwell/controllers/Grbl0Streamer.h"

#include <algorithm>
#include <utility>

namespace {

// A slot given back keeps its buffer for the next element, unless one rare long text made it
// large: then it is let go, so that the rings hold about the size of ordinary lines.
constexpr size_t kKeptBufferBytes = 4096;

void LetGoIfLarge(std::string& text) {
  if (text.capacity() > kKeptBufferBytes) std::string().swap(text);
}

}  // namespace

Grbl0Streamer::Grbl0Streamer(IAsioConnector* connector, const RealtimeCommands& realtime, AnswerRule answerOf,
                             int windowBytes, RestartRule restarts)
    : connector_(connector),
      realtime_(realtime),
      answerOf_(std::move(answerOf)),
      windowBytes_(windowBytes),
      restarts_(std::move(restarts)),
      inFlight_(static_cast<size_t>(std::max(windowBytes, 1))) {}

Grbl0Streamer::~Grbl0Streamer() { Stop(); }

bool Grbl0Streamer::Start() {
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(passMutex_);
    running = running_;
  }
  if (running) Stop();
  {
    std::lock_guard<std::mutex> lock(passMutex_);
    running_ = true;
  }
  connector_->SetReadNotifier([this] { RequestPass(Asker::Connector); });
  // Lines pushed before the start go out now.
  RequestPass();
  return true;
}

bool Grbl0Streamer::Stop() {
  // Once this returns, no pass starts on the connector's thread.
  connector_->SetReadNotifier({});
  std::lock_guard<std::mutex> lock(passMutex_);
  running_ = false;
  ForgetLines();
  // This thread consumes the replies.
  replies_.Clear();
  undelivered_.clear();
  undeliveredAnswers_ = 0;
  received_.clear();
  batch_.clear();
  refusals_ = 0;
  released_ = 0;
  droppedJob_ = 0;
  return true;
}

bool Grbl0Streamer::PushLine(std::string_view text, int tag, int number, int count) {
  StreamerLine* slot = lines_.Back();
  if (!slot) return false;
  slot->Text.assign(text.data(), text.size());
  slot->Tag = tag;
  slot->Number = number;
  slot->Count = count;
  lines_.Push();
  return true;
}

bool Grbl0Streamer::PushPriorityLine(const std::string& line) {
  std::string* slot = priorityLines_.Back();
  if (!slot) return false;
  slot->assign(line);
  priorityLines_.Push();
  return true;
}

void Grbl0Streamer::Send() { RequestPass(); }

void Grbl0Streamer::WriteRealtime(const std::string& bytes) { connector_->Write(bytes); }

bool Grbl0Streamer::PopResponse(StreamerReply& out) {
  StreamerReply* front = replies_.Front();
  if (!front) return false;
  // A copy into buffers that both sides keep.
  out = *front;
  LetGoIfLarge(front->Text);
  replies_.Pop();
  return true;
}

size_t Grbl0Streamer::TakeDroppedReplies() { return droppedReplies_.exchange(0); }

size_t Grbl0Streamer::LinesInFlight() const { return inFlight_.Size(); }

void Grbl0Streamer::Release(int refusal) {
  if (refusal > released_.load()) released_ = refusal;
  RequestPass();
}

WrittenLines Grbl0Streamer::TakeWrittenLines() {
  WrittenLines written;
  written.PriorityLines = writtenPriorityLines_.exchange(0);
  written.Lines = writtenLines_.exchange(0);
  return written;
}

WrittenLines Grbl0Streamer::DropJob(int tag) {
  WrittenLines written;
  {
    // Between passes: what has been written is all that ever will be of the job.
    std::lock_guard<std::mutex> lock(passMutex_);
    if (tag > droppedJob_.load()) droppedJob_ = tag;
    written = TakeWrittenLines();
  }
  RequestPass();
  return written;
}

void Grbl0Streamer::Flush() {
  {
    std::lock_guard<std::mutex> lock(passMutex_);
    ForgetLines();
  }
  // A pass asked for while the lines were forgotten found the lock taken.
  if (passWanted_) RequestPass();
}

void Grbl0Streamer::RequestPass(Asker asker) {
  passWanted_ = true;
  for (int passes = 0; passWanted_; ++passes) {
    // A board that sends faster than a pass reads asks for a pass at each read: the controller's
    // thread would run them for as long as it sends. What is asked for after its last goes to the
    // connector's thread, at its next read, or to the next request.
    if (asker == Asker::Controller && passes == ControllerPassesPerRequest) return;
    std::unique_lock<std::mutex> lock(passMutex_, std::try_to_lock);
    // The holder finds the request when its pass is done.
    if (!lock.owns_lock()) return;
    passWanted_ = false;
    if (running_) Pass();
  }
}

void Grbl0Streamer::Pass() {
  DeliverReplies();
  ReadReplies();
  SendLines();
}

void Grbl0Streamer::DeliverReplies() {
  while (!undelivered_.empty()) {
    StreamerReply* slot = replies_.Back();
    if (!slot) return;
    if (undelivered_.front().Acknowledges) --undeliveredAnswers_;
    *slot = std::move(undelivered_.front());
    replies_.Push();
    undelivered_.pop_front();
  }
}

void Grbl0Streamer::ReadReplies() {
  if (!connector_->Read(received_)) return;
  const auto now = std::chrono::steady_clock::now();
  const std::string_view bytes(received_);
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) AddReply(bytes.substr(start, end - start), now);
    start = end + 1;
  }
}

void Grbl0Streamer::AddReply(std::string_view text, std::chrono::steady_clock::time_point received) {
  // Replies keep their order: behind those still waiting for room. A slot is filled in place.
  StreamerReply* slot = undelivered_.empty() ? replies_.Back() : nullptr;
  StreamerReply& reply = slot ? *slot : undelivered_.emplace_back();
  reply.Text.assign(text.data(), text.size());
  reply.Acknowledges = false;
  reply.Refused = false;
  reply.Refusal = 0;
  reply.Greeting = false;
  reply.Restart.reset();
  reply.LaterLines = 0;
  reply.Received = received;
  const Answer answer = answerOf_(reply.Text);
  StreamerLine* answered = inFlight_.Front();
  if (!answered) {
    reply.Line.reset();
  } else {
    if (!reply.Line) reply.Line.emplace();
    StreamerLine& line = *reply.Line;
    line.Tag = answered->Tag;
    line.Number = answered->Number;
    line.Count = answered->Count;
    if (answer == Answer::Accepted || answer == Answer::Refused) {
      reply.Acknowledges = true;
      reply.Refused = answer == Answer::Refused;
      // Nothing more of the job goes out until the controller has heard of this.
      if (reply.Refused && answered->Tag != 0) {
        reply.Refusal = ++refusals_;
        reply.LaterLines = LaterLinesOf(answered->Tag);
      }
      inFlightBytes_ -= static_cast<int>(answered->Text.size());
      line.Text.swap(answered->Text);
      LetGoIfLarge(answered->Text);
      inFlight_.Pop();
    } else {
      line.Text.assign(answered->Text);
    }
  }
  NoteRestart(reply, answer);
  if (slot) {
    replies_.Push();
    return;
  }
  if (reply.Acknowledges) ++undeliveredAnswers_;
  BoundUndelivered();
}

void Grbl0Streamer::NoteRestart(StreamerReply& reply, Answer answer) {
  using State = LineRestart::CheckMode::State;
  using After = LineRestart::After;
  if (answer == Answer::Greeting) {
    // What was in flight is gone with the machine's buffer, and the job's next lines must not reach
    // a machine that lost the ones before them.
    reply.Greeting = true;
    reply.Refusal = ++refusals_;
    // The restart that the recorded line, accepted, brought about; none after a line that only
    // enters check mode.
    if (restartWait_ == RestartWait::Sign && restart_.Read().Accepted != After::EntersCheckMode) {
      reply.Restart = restart_;
    }
    inFlight_.Clear();
    inFlightBytes_ = 0;
    restartWait_ = RestartWait::None;
    checkMode_ = {State::Off, 0};
    return;
  }
  if (restartWait_ == RestartWait::Answer && reply.Acknowledges) {
    // The recorded line is alone in flight: an answer now is its own. A refusal changes nothing;
    // once accepted, what the machine did shows in what it says next.
    restartWait_ = reply.Refused ? RestartWait::None : RestartWait::Sign;
    if (!reply.Refused) reply.Restart = restart_;
    return;
  }
  if (answer != Answer::Report || !restarts_) return;
  // The firmware resets before it reports: a report after the answer shows that the line restarted
  // nothing, so a "$C" that did not leave check mode entered it.
  const After accepted = restart_.Read().Accepted;
  const bool entered = restartWait_ == RestartWait::Sign &&
                       (accepted == After::EntersCheckMode || accepted == After::RestartOrCheckMode);
  if (restartWait_ == RestartWait::Sign) restartWait_ = RestartWait::None;
  if (!restarts_.ReportsCheckMode(reply.Text)) {
    checkMode_ = {State::Off, 0};
  } else if (entered) {
    checkMode_ = {State::On, restart_.Tag()};
  } else if (checkMode_.Now != State::On) {
    checkMode_ = {State::On, 0};
  }
  // A report before the recorded line's answer tells the check mode in which the machine reads it:
  // nothing else is in flight to change it.
  if (restartWait_ == RestartWait::Answer) restart_ = LineRestart(restart_.What(), restart_.Tag(), checkMode_);
}

std::optional<LineRestart> Grbl0Streamer::RecordOf(const StreamerLine& line) const {
  if (!restarts_) return std::nullopt;
  const LineRestart record(restarts_.KindOf(line.Text), line.Tag, checkMode_);
  if (!record.Read().GoesAlone) return std::nullopt;
  return record;
}

int Grbl0Streamer::LaterLinesOf(int tag) const {
  int count = 0;
  for (size_t i = 1; i < inFlight_.Size(); ++i) {
    const StreamerLine& line = inFlight_.At(i);
    if (line.Tag == tag && line.Number > 0) ++count;
  }
  return count;
}

void Grbl0Streamer::BoundUndelivered() {
  if (undelivered_.size() <= UndeliveredLimit) return;
  // Answers are never dropped, and there are never more of them than lines in flight.
  // Nor greetings, whose hold the controller must release.
  const auto chatter = std::find_if(undelivered_.begin(), undelivered_.end(), [](const StreamerReply& reply) {
    return !reply.Acknowledges && !reply.Greeting;
  });
  if (chatter == undelivered_.end()) return;
  undelivered_.erase(chatter);
  ++droppedReplies_;
}

// Real-time bytes go into this pass's write as they are taken; counted priority lines queue up
// for the window.
void Grbl0Streamer::TakePriorityLines() {
  while (priorityTaken_.size() < PriorityRingCapacity) {
    std::string* line = priorityLines_.Front();
    if (!line) return;
    if (realtime_.IsCommand(*line)) {
      batch_ += *line;
    } else {
      priorityTaken_.push_back(StreamerLine{*line, 0, 0, 0});
    }
    priorityLines_.Pop();
  }
}

StreamerLine* Grbl0Streamer::NextLine() {
  if (waiting_ == Waiting::None) {
    if (!priorityTaken_.empty()) {
      waiting_ = Waiting::Priority;
    } else if (lines_.Front()) {
      waiting_ = Waiting::Normal;
    } else {
      return nullptr;
    }
  }
  return waiting_ == Waiting::Priority ? &priorityTaken_.front() : lines_.Front();
}

// The buffers trade places, so that neither ring slot allocates the next time.
void Grbl0Streamer::TakeNextLine(StreamerLine& into) {
  StreamerLine& next = *NextLine();
  into.Text.swap(next.Text);
  into.Tag = next.Tag;
  into.Number = next.Number;
  into.Count = next.Count;
  if (waiting_ != Waiting::Priority) LetGoIfLarge(next.Text);
  DropNextLine();
}

void Grbl0Streamer::CountNextLine() {
  ++(waiting_ == Waiting::Priority ? writtenInPass_.PriorityLines : writtenInPass_.Lines);
}

void Grbl0Streamer::DropNextLine() {
  if (waiting_ == Waiting::Priority) {
    priorityTaken_.pop_front();
  } else {
    lines_.Pop();
  }
  waiting_ = Waiting::None;
}

void Grbl0Streamer::SendLines() {
  TakePriorityLines();
  // While the controller is not taking the answers, send nothing that would bring more of them;
  // what else waits is bounded of itself, and a flood of it holds no job back.
  while (undeliveredAnswers_ < ReplyRingCapacity) {
    const StreamerLine* line = NextLine();
    if (!line) break;
    if (realtime_.IsCommand(line->Text)) {
      batch_ += line->Text;
      CountNextLine();
      DropNextLine();
      continue;
    }
    // Nothing to send means nothing will answer it.
    if (line->Text.empty()) {
      CountNextLine();
      DropNextLine();
      continue;
    }
    if (line->Tag != 0) {
      // Read before the dropped job: the controller drops a job before it releases its refusal.
      const bool held = refusals_ > released_.load();
      if (line->Tag <= droppedJob_.load()) {
        DropNextLine();
        continue;
      }
      if (held) break;
    }
    // Nothing follows a line that may restart the machine until it has shown whether it did.
    if (restartWait_ != RestartWait::None) break;
    // Made while nothing is in flight, the record holds the check mode as the machine reads it.
    const std::optional<LineRestart> record = RecordOf(*line);
    const bool restarts = record.has_value();
    const int length = static_cast<int>(line->Text.size());
    // A line longer than the window, and one that may restart the machine, go out alone once
    // nothing else is in flight.
    if (!inFlight_.Empty() && (restarts || inFlightBytes_ + length > windowBytes_)) break;
    StreamerLine* sent = inFlight_.Back();
    if (!sent) break;
    batch_ += line->Text;
    inFlightBytes_ += length;
    CountNextLine();
    TakeNextLine(*sent);
    if (restarts) {
      restartWait_ = RestartWait::Answer;
      restart_ = *record;
    }
    inFlight_.Push();
  }
  WriteBatch();
}

// Everything this pass sends goes out in one write: the lines now in flight since the last write,
// and the real-time bytes taken, in the order taken. Then they count as written, before any pass
// can read their answers.
void Grbl0Streamer::WriteBatch() {
  if (!batch_.empty()) {
    connector_->Write(batch_);
    batch_.clear();
  }
  if (writtenInPass_.PriorityLines > 0) writtenPriorityLines_.fetch_add(writtenInPass_.PriorityLines);
  if (writtenInPass_.Lines > 0) writtenLines_.fetch_add(writtenInPass_.Lines);
  writtenInPass_ = WrittenLines();
}

void Grbl0Streamer::ForgetLines() {
  priorityLines_.Clear();
  lines_.Clear();
  priorityTaken_.clear();
  waiting_ = Waiting::None;
  restartWait_ = RestartWait::None;
  // A machine whose buffer is discarded is being reset, or is another one.
  checkMode_ = LineRestart::CheckMode();
  inFlight_.Clear();
  inFlightBytes_ = 0;
  writtenInPass_ = WrittenLines();
  writtenPriorityLines_ = 0;
  writtenLines_ = 0;
}
