#include "feedwell/controllers/BaseSerialController.h"

#include <fmt/format.h>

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

// Appends the line trimmed at both ends, every run of spaces collapsed into one (tabs stay), and
// a line feed. False, appending nothing, when the line is blank.
bool AppendCleanJobLine(std::string_view line, std::string& out) {
  line = Trim(line);
  if (line.empty()) return false;
  // line[0] is no space, so line[i - 1] is only read inside the line.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' && line[i - 1] == ' ') continue;
    out += line[i];
  }
  out += '\n';
  return true;
}

}  // namespace

BaseSerialCNCController::BaseSerialCNCController(BaudRate baudRate)
    : baudRate_(baudRate.Value), lastUpdate_(std::chrono::steady_clock::now()) {}

BaseSerialCNCController::~BaseSerialCNCController() { Close(); }

bool BaseSerialCNCController::Connect(const std::string& port) {
  Disconnect();
  portName_ = port;
  reconnect_ = false;
  return Open();
}

bool BaseSerialCNCController::Open() {
  scratchState_ = MachineState();
  scratchProperties_ = MachineProperties();
  greetingWait_.Restart();
  lastNotice_.clear();
  port_ = std::make_unique<SerialPort>();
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
}

void BaseSerialCNCController::ClearQueues() {
  normalQueue_.clear();
  priorityQueue_.clear();
  remainingLines_ = 0;
  totalLines_ = 0;
}

bool BaseSerialCNCController::Update() {
  ProcessReplies();
  PumpQueues();
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - lastUpdate_).count();
  lastUpdate_ = now;
  Tick(elapsed);
  return true;
}

void BaseSerialCNCController::ProcessReplies() {
  if (!open_) return;
  if (reconnect_ && port_->TakeWriteIdle()) {
    reconnect_ = false;
    if (auto log = Log()) log->info("Reconnect requested");
    const MachineProperties properties = scratchProperties_;
    Connect(portName_);
    scratchProperties_ = properties;
    return;
  }
  if (port_->HasError()) {
    scratchState_.State = MachineStateKind::ConnectionLost;
    scratchState_.Connected = false;
    Close();
    StateChanged(currentState_);
  } else {
    bool recognised = false;
    // A slot may disconnect or reconnect the controller: look at the streamer each time.
    while (open_ && streamer_ && streamer_->PopResponse(reply_)) {
      if (reply_.Acknowledges && reply_.Line->Tag == JobLine) OnLineAcknowledged();
      bool suppressEcho = false;
      try {
        recognised = ProcessLine(reply_.Text, suppressEcho) || recognised;
      } catch (const std::exception& e) {
        if (auto log = Log()) log->error("Reply \"{}\" not understood: {}", reply_.Text, e.what());
      }
      if (!suppressEcho) LineReceived(reply_.Text);
    }
    if (!recognised) return;
  }
  UpdateMachineState(scratchState_);
  UpdateMachineProperties(scratchProperties_);
}

void BaseSerialCNCController::PumpQueues() {
  while (open_ && streamer_ && !priorityQueue_.empty() &&
         streamer_->PushPriorityLine(priorityQueue_.front().Line)) {
    const PriorityEntry entry = std::move(priorityQueue_.front());
    priorityQueue_.pop_front();
    if (!entry.Silent) LineSent(entry.Line);
  }
  while (open_ && streamer_ && !normalQueue_.empty()) {
    QueuedLines& front = normalQueue_.front();
    const size_t begin = front.Sent == 0 ? 0 : front.Ends[front.Sent - 1];
    const StreamerLine line{front.Text.substr(begin, front.Ends[front.Sent] - begin), front.Tag};
    if (!streamer_->PushLine(line)) break;
    // Done with the queue before the signal: a slot may queue lines or clear the queues.
    if (++front.Sent == front.Ends.size()) normalQueue_.pop_front();
    LineSent(line.Text);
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

void BaseSerialCNCController::QueuePriorityLine(const std::string& line, bool silent) {
  if (!line.empty()) priorityQueue_.push_back({line, silent});
}

void BaseSerialCNCController::SendRealtime(const std::string& bytes, bool reconnectAfter,
                                           bool silent) {
  if (!open_) return;
  if (reconnectAfter) {
    port_->TakeWriteIdle();
    reconnect_ = true;
  }
  streamer_->WriteRealtime(bytes);
  if (!silent) LineSent(bytes);
}

void BaseSerialCNCController::NoticeConnection(const std::string& text) {
  if (text == lastNotice_) return;
  lastNotice_ = text;
  if (auto log = Log()) log->warn("{}", text);
  ConnectionNotice(text);
}

void BaseSerialCNCController::PushLineLast(const StreamerLine& entry) {
  normalQueue_.push_back({entry.Text, {entry.Text.size()}, 0, entry.Tag});
}

void BaseSerialCNCController::PushLineFirst(const StreamerLine& entry) {
  normalQueue_.push_front({entry.Text, {entry.Text.size()}, 0, entry.Tag});
}

void BaseSerialCNCController::AdoptTravelLimits(const MachineProperties& properties) {
  for (MachineProperties* record : {&currentProperties_, &scratchProperties_}) {
    for (int axis = 0; axis < MachineProperties::AxisCount; ++axis) {
      record->Axes[axis].TravelMax = properties.Axes[axis].TravelMax;
      record->Axes[axis].TravelMin = properties.Axes[axis].TravelMin;
    }
  }
}

std::string BaseSerialCNCController::FeedWord() const {
  const double perMinute = GetJogFeedRate() * 60.0;
  const bool representable =
      perMinute > std::numeric_limits<int>::min() && perMinute < std::numeric_limits<int>::max();
  return "F" + std::to_string(representable ? static_cast<int>(perMinute) : 0);
}

bool BaseSerialCNCController::OnLineAcknowledged() {
  if (remainingLines_ < 1) return false;
  ProgressChanged(remainingLines_, totalLines_);
  --remainingLines_;
  return true;
}

void BaseSerialCNCController::RunToolpath(const std::string& program) {
  if (remainingLines_ > 0) {
    if (auto log = Log()) {
      log->warn("A toolpath is still running ({} of {} lines unanswered); the new one is refused",
                remainingLines_, totalLines_);
    }
    return;
  }
  QueuedLines job;
  job.Tag = JobLine;
  // Cleaning never lengthens a line, and each line ends in a line break but perhaps the last.
  job.Text.reserve(program.size() + 1);
  const std::string_view text(program);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    // A CR LF pair ends one line: the empty line between its halves is dropped as blank.
    if (AppendCleanJobLine(text.substr(start, end - start), job.Text)) {
      job.Ends.push_back(job.Text.size());
    }
    start = end + 1;
  }
  totalLines_ = remainingLines_ = static_cast<int>(job.Ends.size());
  if (!job.Ends.empty()) normalQueue_.push_back(std::move(job));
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
