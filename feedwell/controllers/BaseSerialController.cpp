#include "feedwell/controllers/BaseSerialController.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <spdlog/logger.h>

#include "feedwell/controllers/SerialPort.h"
#include "foundation/logging/utLogging.h"
#include "support/text/StringHelpers.h"

namespace {

std::shared_ptr<spdlog::logger> Log() { return utGetCategoryLogger("BaseSerialController"); }

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Line i of a cleaned job's text, its line feed included.
std::string_view LineOf(const std::string& text, const std::vector<CleanJob::Line>& lines, size_t i) {
  const size_t begin = i == 0 ? 0 : lines[i - 1].End;
  return std::string_view(text.data() + begin, lines[i].End - begin);
}

}  // namespace

BaseSerialCNCController::BaseSerialCNCController(BaudRate baudRate)
    : baudRate_(baudRate.Value),
      lastUpdate_(std::chrono::steady_clock::now()),
      job_(*this, {ProgressChanged, ToolpathFinished, ToolpathStopped, ToolpathLineRefused, MachineSilent, QuestionWithdrawn},
           silenceWatch_, portName_) {}

BaseSerialCNCController::~BaseSerialCNCController() { Close(); }

bool BaseSerialCNCController::Connect(const std::string& port) {
  Disconnect();
  portName_ = port;
  return Open();
}

bool BaseSerialCNCController::Open() {
  scratchState_ = MachineState();
  scratchProperties_ = MachineProperties();
  greetingWait_.Restart();
  lastNotice_.clear();
  silenceWatch_.Restart();
  silenceTold_ = false;
  port_ = std::make_unique<SerialPort>();
  port_->SetReportMark(StatusReportMark());
  if (!port_->Open(portName_, baudRate_)) {
    open_ = false;
    port_.reset();
    return false;
  }
  open_ = true;
  try {
    streamer_ = CreateStreamer(port_.get());
    streamer_->Start();
  } catch (const std::system_error& e) {
    if (auto log = Log()) log->error("Cannot start streaming to {}: {}", portName_, e.what());
    Close();
    return false;
  }
  RequestMachineProperties();
  return true;
}

void BaseSerialCNCController::Disconnect() {
  StopJob(fmt::format("The machine on {} was disconnected; the job stopped {}.", portName_, WhereTheJobIs()));
  Close();
  scratchState_.Connected = false;
  if (currentState_.Connected) {
    MachineState next = currentState_;
    next.Connected = false;
    UpdateMachineState(next);
  }
}

void BaseSerialCNCController::Close() {
  ClearQueues();
  if (streamer_) streamer_->Flush();
  if (open_ || streamer_ || port_) {
    if (streamer_) streamer_->Stop();
    // The streamer uses the port: it goes first.
    streamer_.reset();
    port_.reset();
    open_ = false;
  }
  // Nothing of a job outlives its connection.
  job_.Forget();
}

void BaseSerialCNCController::ClearQueues() {
  const bool restoring = std::any_of(normalQueue_.begin(), normalQueue_.end(),
                                     [](const QueuedLines& entry) { return entry.Modes && entry.Modes->Restoring(); });
  if (restoring) {
    if (auto log = Log()) {
      log->warn("The modes of the machine on {} that Feedwell's own lines found are not put back: it was reset, "
                "stopped or disconnected first, and starts afresh",
                portName_);
    }
  }
  // The motions whose lines did not go out are withdrawn with their entries.
  normalQueue_.clear();
  priorityQueue_.clear();
  restTurn_ = RestTurn::None;
  ForgetUnwrittenLines();
}

bool BaseSerialCNCController::IsAsleep() const { return Rest().Asleep(GetMachineState().State); }

bool BaseSerialCNCController::HoldsLines() const {
  return !normalQueue_.empty() || !priorityQueue_.empty() || !AllLinesAnswered();
}

bool BaseSerialCNCController::IsWithholdingLines() const { return false; }

void BaseSerialCNCController::ForgetUnwrittenLines() {
  // What the streamer has not written yet is dropped with the next flush or stop.
  unwritten_.clear();
  unwrittenText_.clear();
  unwrittenStart_ = 0;
  unwrittenPriority_.clear();
  // Nothing on its way is answered any more.
  homingsUnanswered_ = 0;
  homingsFailed_ = 0;
  ForgetLinesInFlight();
  // Nothing of what the machine was given runs any more.
  running_ = MachineRest::Running::Nothing;
}

const MachineRest& BaseSerialCNCController::Rest() const {
  static const MachineRest kDefault;
  return kDefault;
}

void BaseSerialCNCController::NoteLineInFlight() {
  if (!reply_.Line) return;
  if (!reply_.Acknowledges) {
    // The reply came while this line was the oldest in flight.
    answerDelay_ = Rest().AnswerDelay(reply_.Line->Text);
    return;
  }
  answerDelay_ = 0.0;
  if (!deafLines_.empty() && Rest().Deafness(reply_.Line->Text) > 0) deafLines_.pop_front();
}

void BaseSerialCNCController::ForgetLinesInFlight() {
  answerDelay_ = 0.0;
  deafLines_.clear();
  linesUnanswered_ = 0;
}

bool BaseSerialCNCController::AllLinesAnswered() const {
  return unwritten_.empty() && unwrittenPriority_.empty() && linesUnanswered_ == 0;
}

bool BaseSerialCNCController::Update() {
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::min(std::chrono::duration<double>(now - lastUpdate_).count(), LongestUpdateSeconds);
  lastUpdate_ = now;
  ProcessReplies();
  // Before the queues move: an exchange that asks in this update counts its time from the next.
  if (!normalQueue_.empty() && normalQueue_.front().Modes) normalQueue_.front().Modes->Tick(elapsed);
  PumpQueues();
  WatchForSilence(elapsed);
  Tick(elapsed);
  return true;
}

void BaseSerialCNCController::ProcessReplies() {
  if (!open_) return;
  if (port_->HasError()) {
    StopJob(fmt::format("The connection with the machine on {} was lost; the job stopped {}.", portName_,
                        WhereTheJobIs()));
    scratchState_.State = MachineStateKind::ConnectionLost;
    scratchState_.Connected = false;
    Close();
    StateChanged(currentState_);
  } else {
    bool recognised = false;
    // A slot may disconnect or reconnect the controller: look at the streamer each time.
    for (size_t handled = 0; handled < RepliesPerUpdate && open_ && streamer_ && streamer_->PopResponse(reply_);
         ++handled) {
      // The lines written before the reply came are listed before it.
      ReportWrittenLines();
      silenceWatch_.Heard(reply_.Acknowledges);
      job_.Heard(reply_.Acknowledges);
      NoteLineInFlight();
      if (reply_.Acknowledges) OnLineAnswered();
      bool suppressEcho = false;
      try {
        recognised = ProcessLine(reply_.Text, suppressEcho) || recognised;
      } catch (const std::exception& e) {
        if (auto log = Log()) log->error("Reply \"{}\" not understood: {}", reply_.Text, e.what());
      }
      if (!suppressEcho) LineReceived(reply_.Text);
      if (reply_.Greeting && open_ && streamer_) OnGreetingRead();
      if (silenceTold_) HeardAgain();
    }
    if (open_ && streamer_) ReportWrittenLines();
    NoteDroppedReplies();
    if (!recognised) return;
  }
  UpdateMachineState(scratchState_);
  UpdateMachineProperties(scratchProperties_);
  job_.FinishIfDone();
}

void BaseSerialCNCController::NoteDroppedReplies() {
  if (open_ && streamer_) droppedReplies_ += streamer_->TakeDroppedReplies();
  const auto now = std::chrono::steady_clock::now();
  if (droppedReplies_ == 0 || now - lastDropLog_ < std::chrono::seconds(1)) return;
  if (auto log = Log()) {
    log->warn("{} lines from the machine on {} were dropped: it sent them faster than they could be handled",
              droppedReplies_, portName_);
  }
  droppedReplies_ = 0;
  lastDropLog_ = now;
}

void BaseSerialCNCController::PumpQueues() {
  // Lines are listed once written (ReportWrittenLines), not here: the streamer may hold a ring
  // full of them while the machine works through a few.
  const bool withheld = IsWithholdingLines();
  while (!withheld && open_ && streamer_ && !priorityQueue_.empty() &&
         streamer_->PushPriorityLine(priorityQueue_.front().Line)) {
    PriorityEntry entry = std::move(priorityQueue_.front());
    priorityQueue_.pop_front();
    if (!GetRealtimeCommands().IsCommand(entry.Line)) {
      unwrittenPriority_.push_back(std::move(entry));
    } else if (!entry.Silent) {
      // Written as soon as the streamer takes it, ahead of everything.
      LineSent(entry.Line);
    }
  }
  while (!withheld && open_ && streamer_ && !normalQueue_.empty()) {
    QueuedLines& front = normalQueue_.front();
    if (front.Modes) {
      if (!TakeModesStep()) break;
      continue;
    }
    if (front.Sent == 0 && front.Verdict.Withdrawn()) {
      normalQueue_.pop_front();
      continue;
    }
    if (front.Sent == front.Lines.size()) {
      std::string failure;
      const JobReader::Batch batch = Refill(front, failure);
      if (batch == JobReader::Batch::Lines) continue;
      // The job's copy is not written that far yet: its lines go on at a later update.
      if (batch == JobReader::Batch::NotYet) break;
      normalQueue_.pop_front();
      if (!failure.empty()) StopJob(failure);
      continue;
    }
    const CleanJob::Line& next = front.Lines[front.Sent];
    const std::string_view line = LineOf(front.Text, front.Lines, front.Sent);
    const MachineRest::Turn turn = Rest().TurnOf(line, running_);
    if (!MayGoOut(front, turn.Before, front.Sent > 0 ? front.Lines[front.Sent - 1].Counted : front.BeforeCounted)) {
      break;
    }
    if (!streamer_->PushLine(line, front.Tag, next.Number, next.Counted)) break;
    restTurn_ = RestTurn::None;
    running_ = turn.After;
    unwrittenText_.append(line.data(), line.size());
    unwritten_.push_back({line.size(), front.Tag});
    if (front.Tag == CommandLine && (next.Number & ConfirmsHoming)) {
      // Told as it goes out: a homing asked while the machine takes no line starts only now, if
      // ever.
      if (auto log = Log()) log->info("Homing started");
      ++homingsUnanswered_;
    }
    if (++front.Sent == front.Lines.size() && !front.More) {
      front.Verdict.Kept();
      normalQueue_.pop_front();
    }
  }
  if (open_ && streamer_) streamer_->Send();
}

bool BaseSerialCNCController::TakeModesStep() {
  ModesExchange& exchange = *normalQueue_.front().Modes;
  ModesExchange::Step step = exchange.Next(AllLinesAnswered(), scratchState_.State == MachineStateKind::Alarm);
  using Kind = ModesExchange::Step::Kind;
  switch (step.What) {
    case Kind::Wait:
      return false;
    case Kind::WaitForAlarm: {
      // What clears the alarm ("$X", "$H") goes ahead of it; the lines that need the modes wait.
      if (normalQueue_.size() < 2) return false;
      QueuedLines& next = normalQueue_[1];
      if (next.Modes || next.Tag != CommandLine || next.Sent > 0 || next.Text.empty() || next.Text.front() != '$') {
        return false;
      }
      QueuedLines ahead = std::move(next);
      normalQueue_.erase(normalQueue_.begin() + 1);
      normalQueue_.push_front(std::move(ahead));
      return true;
    }
    case Kind::Send: {
      if (!step.Lost.empty()) {
        if (auto log = Log()) {
          log->warn("The machine on {} was in {}: {} could not be put back after Feedwell's own lines, which leave it in "
                    "G80 (no motion mode), where a bare axis line is refused as it was",
                    portName_, step.Lost, step.Lost);
        }
      }
      const int serial = exchange.Serial();
      // In their order, ahead of the exchange; the motion's promise with its last line.
      for (auto line = step.Lines.rbegin(); line != step.Lines.rend(); ++line) {
        PushLineFirst({line->Text + "\n", CommandLine, step.Asks ? AsksModes : line->Confirmations, step.Asks ? serial : 0});
        if (line == step.Lines.rbegin()) normalQueue_.front().Verdict = std::move(step.Verdict);
      }
      return true;
    }
    case Kind::Withdraw: {
      const std::string text = fmt::format("{}: {}.", step.Withdrawn, step.Why);
      if (auto log = Log()) log->warn("{} (on {})", text, portName_);
      const bool heeded = step.Verdict.Heeded();
      step.Verdict.Broken(step.Why);
      // An exchange that has changed the modes stays to bring them back.
      if (!exchange.Restoring()) normalQueue_.pop_front();
      if (!heeded) CommandRefused(text);
      return true;
    }
    case Kind::Finish:
      normalQueue_.pop_front();
      for (auto line = step.Lines.rbegin(); line != step.Lines.rend(); ++line) {
        PushLineFirst({line->Text + "\n", CommandLine, line->Confirmations});
      }
      return true;
    case Kind::Drop:
      normalQueue_.pop_front();
      return true;
  }
  return false;
}

JobReader::Batch BaseSerialCNCController::Refill(QueuedLines& front, std::string& failure) {
  if (!front.More) return JobReader::Batch::End;
  try {
    // The batch's last line is the one before the next batch's first.
    if (!front.Lines.empty()) front.BeforeCounted = front.Lines.back().Counted;
    front.Sent = 0;
    const JobReader::Batch batch = front.More->Next(front.Text, front.Lines);
    // Read before the last line goes out, so before it is answered.
    if (front.More->LeftOutClosingLine() && front.Tag == job_.Tag()) job_.EndsWithoutClosingLine();
    return batch;
  } catch (const std::exception& error) {
    failure = fmt::format("The job could not be read from its copy: {}; the job stopped {}.", error.what(),
                          WhereTheJobIs());
    return JobReader::Batch::End;
  }
}

bool BaseSerialCNCController::MayGoOut(const QueuedLines& entry, MachineRest::Wait wait, int beforeCounted) {
  if (wait == MachineRest::Wait::Nothing || restTurn_ == RestTurn::Over) return true;
  if (restTurn_ != RestTurn::None) return false;
  const CleanJob::Line& next = entry.Lines[entry.Sent];
  const bool ofJob = entry.Tag != CommandLine;
  if (wait == MachineRest::Wait::ReportOfRest) {
    restTurn_ = RestTurn::ReportOfRest;
    AskForStatus();
  } else {
    const std::string waiting = std::string(Rest().ClosingLine()) + "\n";
    // Numbered as Feedwell's own line before that one of the job, or as a command's closing line.
    const bool pushed = ofJob ? streamer_->PushLine(waiting, entry.Tag, -next.Number, beforeCounted)
                              : streamer_->PushLine(waiting, CommandLine, ClosesMoves, 0);
    if (!pushed) return false;
    unwrittenText_ += waiting;
    unwritten_.push_back({waiting.size(), entry.Tag});
    restTurn_ = RestTurn::ClosingLine;
  }
  // The closing line that ends the job waits as the job's last moves.
  if (ofJob && next.Number != CleanJob::ClosingLineNumber) job_.WaitsBefore(next.Number, beforeCounted);
  return false;
}

void BaseSerialCNCController::ReportWrittenLines() { ListWrittenLines(streamer_->TakeWrittenLines(), job_.Tag()); }

void BaseSerialCNCController::ListWrittenLines(const WrittenLines& written, int jobTag) {
  // A slot may clear the queues (disconnect, reset): each line is taken off before its signal.
  for (size_t i = 0; i < written.PriorityLines && !unwrittenPriority_.empty(); ++i) {
    const PriorityEntry entry = std::move(unwrittenPriority_.front());
    unwrittenPriority_.pop_front();
    ++linesUnanswered_;
    if (!entry.Silent) LineSent(entry.Line);
  }
  for (size_t listed = 0; listed < written.Lines && !unwritten_.empty();) {
    const UnwrittenLine line = unwritten_.front();
    unwritten_.pop_front();
    const size_t start = unwrittenStart_;
    unwrittenStart_ += line.Length;
    // What is left of a stopped job is never written, and not counted.
    if (line.Tag != CommandLine && line.Tag != jobTag) continue;
    ++listed;
    if (line.Tag != CommandLine && line.Tag == job_.Tag()) job_.LineWritten();
    ++linesUnanswered_;
    sentLine_.assign(unwrittenText_, start, line.Length);
    if (const double deafness = Rest().Deafness(sentLine_); deafness > 0) deafLines_.push_back(deafness);
    LineSent(sentLine_);
  }
  // What is left unwritten of a job that has ended never goes out: nothing waits for it, even when
  // no line is written after it.
  while (!unwritten_.empty() && unwritten_.front().Tag != CommandLine && unwritten_.front().Tag != job_.Tag()) {
    unwrittenStart_ += unwritten_.front().Length;
    unwritten_.pop_front();
  }
  // The texts listed go once they are half the buffer, so that it stays about the size of what
  // waits and keeps its room.
  if (unwrittenStart_ > 0 && unwrittenStart_ >= unwrittenText_.size() / 2) {
    unwrittenText_.erase(0, unwrittenStart_);
    unwrittenStart_ = 0;
  }
}

void BaseSerialCNCController::QueueLine(const std::string& line) {
  if (line.empty() || IsLineBreak(line.front())) return;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = start;
    while (end < line.size() && !IsLineBreak(line[end])) ++end;
    if (end > start) PushLineLast({line.substr(start, end - start) + "\n", CommandLine});
    start = end + 1;
  }
}

void BaseSerialCNCController::QueueConfirmedLine(const std::string& line, int confirmations) {
  PushLineLast({line + "\n", CommandLine, confirmations});
}

MotionVerdict BaseSerialCNCController::QueueKeepingModes(std::vector<OwnLine> lines) {
  auto [verdict, promise] = MotionVerdict::OnItsWay();
  QueuedLines entry;
  const ModesExchange::Firmware& firmware = *this;
  entry.Modes = std::make_unique<ModesExchange>(firmware, std::move(lines), std::move(promise), ++modesSerial_);
  normalQueue_.push_back(std::move(entry));
  return verdict;
}

MotionVerdict BaseSerialCNCController::QueueKeepingModes(ModesExchange::Making making) {
  auto [verdict, promise] = MotionVerdict::OnItsWay();
  QueuedLines entry;
  const ModesExchange::Firmware& firmware = *this;
  entry.Modes = std::make_unique<ModesExchange>(firmware, std::move(making), std::move(promise), ++modesSerial_);
  normalQueue_.push_back(std::move(entry));
  return verdict;
}

MotionVerdict BaseSerialCNCController::QueueMotion(const std::string& line, int confirmations) {
  auto [verdict, promise] = MotionVerdict::OnItsWay();
  PushLineLast({line + "\n", CommandLine, confirmations});
  normalQueue_.back().Verdict = std::move(promise);
  return verdict;
}

ModesExchange::Answer* BaseSerialCNCController::ModesAnswered() {
  const StreamerLine* line = reply_.Line ? &*reply_.Line : nullptr;
  if (!line || line->Tag != CommandLine || !(line->Number & AsksModes)) return nullptr;
  if (normalQueue_.empty() || !normalQueue_.front().Modes) return nullptr;
  return normalQueue_.front().Modes->AnswerFor(line->Count);
}

bool BaseSerialCNCController::CleanCommand(const std::string& command, std::string& cleaned) {
  const std::optional<JobRefusal> refusal = JobText(TextRules()).CleanCommand(command, cleaned);
  if (!refusal) return true;
  const std::string text = fmt::format("The command \"{}\" was not sent: {}.", command, refusal->Describe());
  if (auto log = Log()) log->warn("{}", text);
  CommandRefused(text);
  return false;
}

bool BaseSerialCNCController::SendRealtimeCommand(const std::string& command) {
  switch (GetRealtimeCommands().MeaningOf(command)) {
    case RealtimeCommands::Meaning::None:
      return false;
    case RealtimeCommands::Meaning::Reset:
      EmergencyStop();
      return true;
    default:
      SendRealtime(command, false);
      return true;
  }
}

void BaseSerialCNCController::QueuePriorityLine(const std::string& line, bool silent) {
  if (!line.empty()) priorityQueue_.push_back({line, silent});
}

void BaseSerialCNCController::SendRealtime(const std::string& bytes, bool silent) {
  if (!open_) return;
  streamer_->WriteRealtime(bytes);
  silenceWatch_.Asked();
  if (!silent) LineSent(bytes);
}

void BaseSerialCNCController::HeardAgain() {
  silenceTold_ = false;
  silenceWatch_.Restart();
  if (auto log = Log()) log->info("The machine on {} is heard again", portName_);
  EndNotice();
}

void BaseSerialCNCController::EndNotice() {
  if (lastNotice_.empty()) return;
  lastNotice_.clear();
  ConnectionNotice("");
}

void BaseSerialCNCController::NoticeConnection(const std::string& text) {
  if (text == lastNotice_) return;
  lastNotice_ = text;
  if (auto log = Log()) log->warn("{}", text);
  ConnectionNotice(text);
}

void BaseSerialCNCController::PushLineLast(const StreamerLine& entry) {
  normalQueue_.push_back({entry.Text, {{static_cast<std::uint32_t>(entry.Text.size()), entry.Number, entry.Count}}, 0, entry.Tag, {}, 0});
}

void BaseSerialCNCController::PushLineFirst(const StreamerLine& entry) {
  normalQueue_.push_front({entry.Text, {{static_cast<std::uint32_t>(entry.Text.size()), entry.Number, entry.Count}}, 0, entry.Tag, {}, 0});
}

void BaseSerialCNCController::AdoptTravelLimits(const MachineProperties& properties) {
  for (MachineProperties* record : {&currentProperties_, &scratchProperties_}) {
    for (int axis = 0; axis < MachineProperties::AxisCount; ++axis) {
      record->Axes[axis].TravelMax = properties.Axes[axis].TravelMax;
      record->Axes[axis].TravelMin = properties.Axes[axis].TravelMin;
    }
  }
}

std::string BaseSerialCNCController::ExplainRefusal(const std::string& reply) const { return reply; }

void BaseSerialCNCController::OnLineAnswered() {
  const StreamerLine& line = *reply_.Line;
  if (linesUnanswered_ > 0) --linesUnanswered_;
  // From now on a report of rest shows that the jog before the line that waits has ended.
  if (restTurn_ == RestTurn::ReportOfRest && AllLinesAnswered()) AskForStatus();
  // A closing line answered behind everything: the machine has run all it was given.
  if (!reply_.Refused && AllLinesAnswered() && TrimCopy(line.Text, "\n") == Rest().ClosingLine()) {
    running_ = MachineRest::Running::Nothing;
  }
  if (line.Tag != CommandLine && line.Tag == job_.Tag()) {
    // Every line of the job before the one that waits has run: it may go.
    if (line.Number < 0 && !reply_.Refused && restTurn_ == RestTurn::ClosingLine) restTurn_ = RestTurn::Over;
  }
  if (line.Tag == CommandLine && (line.Number & ClosesMoves)) {
    // Refused only where nothing runs (in Alarm): the command may go either way, and is told.
    if (restTurn_ == RestTurn::ClosingLine) restTurn_ = RestTurn::Over;
    return;
  }
  if (line.Tag == CommandLine) {
    const bool homing = (line.Number & ConfirmsHoming) != 0;
    if (homing && homingsUnanswered_ > 0) --homingsUnanswered_;
    if (homing && homingsFailed_ > 0) {
      // Its alarm has been told.
      --homingsFailed_;
      return;
    }
    if (!reply_.Refused) {
      Confirm(line.Number);
      return;
    }
    const std::string text =
        fmt::format("The machine refused \"{}\": {}{}", TrimCopy(line.Text, "\n"), ExplainRefusal(reply_.Text),
                    homing ? " The machine was not homed, and its work origin was left as it was." : "");
    if (auto log = Log()) log->warn("{}", text);
    CommandRefused(text);
    return;
  }
  job_.Answered(reply_, reply_.Refused ? ExplainRefusal(reply_.Text) : std::string());
}

void BaseSerialCNCController::Confirm(int confirmations) {
  if (confirmations & ConfirmsWorkZeroXY) WorkZeroXYSet();
  if (confirmations & ConfirmsWorkZeroZ) WorkZeroZSet();
  if (confirmations & ConfirmsPositionXY) PositionXYSet();
  if (confirmations & ConfirmsPositionZ) PositionZSet();
  if (confirmations & ConfirmsHoming) HomingCompleted();
}

void BaseSerialCNCController::AbandonHoming(const std::string& description) {
  if (homingsFailed_ == homingsUnanswered_) return;
  homingsFailed_ = homingsUnanswered_;
  const std::string text =
      fmt::format("The machine raised an alarm while homing; its work origin was left as it was: {}", description);
  if (auto log = Log()) log->warn("{}", text);
  CommandRefused(text);
}

std::string BaseSerialCNCController::FeedWord() const {
  const double perMinute = GetJogFeedRate() * 60.0;
  const bool representable =
      perMinute > std::numeric_limits<int>::min() && perMinute < std::numeric_limits<int>::max();
  return "F" + std::to_string(representable ? static_cast<int>(perMinute) : 0);
}

void BaseSerialCNCController::OnStateReported(std::optional<int> movesHeld) {
  // Written after the answers to the lines before the one that waits, the report tells of the
  // moment after them. In Alarm nothing runs: the line goes, and is refused as the machine says.
  const MachineStateKind state = scratchState_.State;
  if (restTurn_ == RestTurn::ReportOfRest && AllLinesAnswered() &&
      (IsAtRest(state) || state == MachineStateKind::Alarm)) {
    restTurn_ = RestTurn::Over;
  }
  job_.Reported(scratchState_.State, movesHeld);
}

void BaseSerialCNCController::OnGreetingRead() {
  // Whatever the parser made of it (a restart it expected, or none at all). A job none of whose
  // lines was written yet, such as one queued while the machine was being reset, lost nothing; nor
  // did one whose own line asked for the restart: it goes on with the fresh machine.
  if (job_.Runs() && job_.Written() && !job_.TakesRestart(reply_)) OnMachineRestarted();
  // What was in flight is forgotten with the machine's buffer, and nothing of it runs; but after a
  // restart that a line asked for the machine runs what that line's turn said it would (its
  // start-up lines), and the lines held behind that line still go to it.
  ForgetLinesInFlight();
  if (!reply_.Restart) running_ = MachineRest::Running::Nothing;
  if (streamer_) streamer_->Release(reply_.Refusal);
}

bool BaseSerialCNCController::IsRunningToolpath() const { return job_.Runs(); }

void BaseSerialCNCController::ContinueToolpath(int question) { job_.Continue(question); }

void BaseSerialCNCController::StopToolpath(int question) { job_.Stop(question); }

void BaseSerialCNCController::HaltMachine() { EmergencyStop(); }

void BaseSerialCNCController::StopJobAndMachine() {
  StopJob("The job was stopped, and the machine with it.");
  HaltMachine();
}

void BaseSerialCNCController::AskForStatus() { RequestStatus(); }

void BaseSerialCNCController::ReleaseLines(int refusal) {
  if (streamer_) streamer_->Release(refusal);
}

void BaseSerialCNCController::DropLines(int tag, int refusal) {
  normalQueue_.erase(std::remove_if(normalQueue_.begin(), normalQueue_.end(),
                                    [tag](const QueuedLines& lines) { return lines.Tag == tag; }),
                     normalQueue_.end());
  restTurn_ = RestTurn::None;
  WrittenLines written;
  if (streamer_) {
    // The job first: a released refusal lets lines go out at once.
    written = streamer_->DropJob(tag);
    streamer_->Release(refusal);
  }
  // Its lines written until it stopped are listed; the rest are not.
  ListWrittenLines(written, tag);
}

void BaseSerialCNCController::WatchForSilence(double elapsedSeconds) {
  const bool jobRuns = job_.Runs();
  if (!open_ || !streamer_ || job_.Asking() || (!jobRuns && !currentState_.Connected)) return;
  SilenceWatch::Owed owed;
  owed.LineInFlight = streamer_->LinesInFlight() > 0;
  // An answer lost on the line matters only to a job, which waits for it.
  owed.AtRest = jobRuns && IsAtRest(currentState_.State);
  owed.AnswerDelay = answerDelay_;
  for (const double deafness : deafLines_) owed.Deafness = std::max(owed.Deafness, deafness);
  owed.Unread = [this] { return port_ && port_->HasUnreadInput(); };
  const SilenceWatch::Finding finding = silenceWatch_.Tick(elapsedSeconds, owed);
  if (finding == SilenceWatch::Finding::None) return;
  const int seconds = silenceWatch_.ToldSeconds();
  if (!jobRuns) {
    // Nothing to stop: the status line says so until the machine is heard again.
    silenceTold_ = true;
    NoticeConnection(fmt::format("No answer from the machine on {} for {} seconds", portName_, seconds));
    return;
  }
  job_.AskAboutSilence(finding, seconds, reply_);
}

std::string BaseSerialCNCController::WhereTheJobIs() const { return job_.Where(); }

void BaseSerialCNCController::StopJob(const std::string& reason) { job_.End(reason); }

void BaseSerialCNCController::OnMachineRestarted() {
  const std::string where = WhereTheJobIs();
  if (auto log = Log()) {
    log->warn("The machine on {} started again by itself; what was on its way to it is forgotten", portName_);
  }
  ClearQueues();
  if (streamer_) streamer_->Flush();
  StopJob(fmt::format("The machine on {} was reset; the job stopped {}.", portName_, where));
}

const RealtimeCommands& BaseSerialCNCController::GetRealtimeCommands() const { return TextRules().Realtime; }

std::optional<JobRefusal> BaseSerialCNCController::CheckToolpath(const JobSurvey& survey) const {
  return JobText(TextRules()).Check(survey);
}

ToolpathCheck BaseSerialCNCController::GetToolpathCheck() const {
  return [text = JobText(TextRules()), writes = SettingsWrites()](std::string_view program) {
    auto refusal = text.Check(program);
    return refusal ? refusal : writes(program);
  };
}

void BaseSerialCNCController::RunToolpath(std::shared_ptr<const JobFile> job) {
  if (job_.Runs()) {
    if (auto log = Log()) {
      log->warn("A toolpath is still running ({} of {} lines unanswered); the new one is refused", job_.Unanswered(),
                job_.Total());
    }
    return;
  }
  if (auto refusal = CheckToolpath(job->Survey())) {
    if (auto log = Log()) log->warn("The toolpath is refused: {}", refusal->Describe());
    return;
  }
  const JobSurvey& survey = job->Survey();
  const std::string_view closing = Rest().ClosingLine();
  const int tag = job_.Start(survey.CountedLines, !closing.empty());
  QueuedLines lines;
  lines.Tag = tag;
  // After a line that puts the machine to sleep, nothing is answered: the state it reports shows
  // the job's end (MachineRest::ShowsJobEnd). The reader judges the job's last line as it goes out.
  lines.More = std::make_unique<JobReader>(std::move(job), std::string(closing),
                                           [rest = &Rest()](std::string_view line) { return rest->PutsToSleep(line); });
  normalQueue_.push_back(std::move(lines));
  ToolpathStarted();
}

void BaseSerialCNCController::SetWorkZero(double, double, double) {
  WorkZeroXYSet();
  WorkZeroZSet();
}

void BaseSerialCNCController::SetWorkZeroXY(double, double) { WorkZeroXYSet(); }

void BaseSerialCNCController::SetWorkZeroZ(double) { WorkZeroZSet(); }

void BaseSerialCNCController::ZeroPosition() { SetPosition(0, 0, 0); }

void BaseSerialCNCController::ZeroPositionXY() { SetPositionXY(0, 0); }

void BaseSerialCNCController::ZeroPositionZ() { SetPositionZ(0); }

void BaseSerialCNCController::SetPosition(double, double, double) {
  PositionXYSet();
  PositionZSet();
}

void BaseSerialCNCController::SetPositionXY(double, double) { PositionXYSet(); }

void BaseSerialCNCController::SetPositionZ(double) { PositionZSet(); }

void BaseSerialCNCController::AdjustFeedOverride(double) {}

void BaseSerialCNCController::AdjustSpindleOverride(double) {}

std::string BaseSerialCNCController::GetFirmwareVersion() const {
  return fmt::format("{} V{}", firmwareName_, firmwareVersion_);
}
