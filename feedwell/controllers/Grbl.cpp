#include "feedwell/controllers/Grbl.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <utility>

#include "feedwell/controllers/Grbl0Streamer.h"
#include "feedwell/controllers/GrblReplies.h"
#include "foundation/logging/utLogging.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace {

constexpr double kProbeDepth = 50.0;
const std::string kLaserOff = "M05";
using Meaning = RealtimeCommands::Meaning;

std::string Number(double value) { return FormatDecimal(value, 3); }

// "$<number>=<value>" of a setting that the controls follow, and "$RST=$" and "$RST=*", which
// restore the default settings; as the firmware reads them, without spaces and in upper case.
bool ChangesFollowedSettings(std::string_view line) {
  // Asked of every line answered: most go no further.
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '$') return false;
  std::string read;
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') read += AsciiUpper(c);
  }
  if (read == "$RST=$" || read == "$RST=*") return true;
  const size_t equals = read.find('=');
  int number = 0;
  return equals != std::string::npos && ParseNumber(read.substr(1, equals - 1), number) &&
         grbl_replies::IsFollowedSetting(number);
}

// What a status report tells of a machine that owes a greeting: at rest, so that it may be reset
// (true); in motion, never to be reset (false); nothing, for a state that is not of this firmware.
std::optional<bool> MayBeReset(MachineStateKind state) {
  switch (state) {
    case MachineStateKind::Idle:
    case MachineStateKind::Alarm:
    case MachineStateKind::Check:
    case MachineStateKind::Sleep:
      return true;
    case MachineStateKind::Queue:
    case MachineStateKind::Run:
    case MachineStateKind::Hold:
    case MachineStateKind::Home:
    case MachineStateKind::Door:
      return false;
    default:
      return std::nullopt;
  }
}

}  // namespace

Grbl::Grbl(BaudRate baudRate, PollInterval pollInterval, HoldEnd holdEnd)
    : BaseSerialCNCController(baudRate), pollInterval_(pollInterval.Seconds), rest_(holdEnd == HoldEnd::Reported) {}

Answer Grbl::AnswerOf(const std::string& reply) {
  if (reply == "ok") return Answer::Accepted;
  return reply.compare(0, 5, "error") == 0 ? Answer::Refused : Answer::None;
}

Grbl::GreetingTest Grbl::Greeting() const { return &grbl_replies::IsBanner; }

std::unique_ptr<IAsioStreamer> Grbl::CreateStreamer(IAsioConnector* port) {
  const GreetingTest isGreeting = Greeting();
  auto answerOf = [isGreeting](const std::string& reply) {
    const Answer answer = AnswerOf(reply);
    if (answer != Answer::None) return answer;
    if (isGreeting(reply)) return Answer::Greeting;
    return StartsWith(reply, "<") ? Answer::Report : Answer::None;
  };
  return std::make_unique<Grbl0Streamer>(port, GetRealtimeCommands(), std::move(answerOf), ReceiveBufferBytes(), &GrblRest::RestartsMachine);
}

// Grbl 1.1's serial ring has one slot more than its nominal 128, so it holds 128 bytes.
int Grbl::ReceiveBufferBytes() const { return 128; }

bool Grbl::Connect(const std::string& port) {
  rest_.ForgetHoming();
  settingsChanged_ = false;
  positionToTell_ = false;
  return BaseSerialCNCController::Connect(port);
}

void Grbl::SetOptionFlag(bool) {}

void Grbl::SendCommand(const std::string& line) {
  std::string cleaned;
  if (SendRealtimeCommand(line) || !CleanCommand(line, cleaned)) return;
  QueueLine(cleaned);
}

void Grbl::ApplyMachineProperties(const MachineProperties& p) {
  // Grbl 0.9's and 1.1's numbers: $100-$102 steps per unit, $3 the direction invert mask (bit 0
  // X), $110-$112 the maximum rates. ($24 and $25 are the homing feed and seek there.)
  static const char* const kStepsPerUnit[] = {"$100=", "$101=", "$102="};
  static const char* const kMaximumRate[] = {"$110=", "$111=", "$112="};
  static const int kDirectionBit[] = {1, 2, 4};
  int invertMask = 0;
  for (const MachineProperties::MotorBlock& motor : p.Motors) {
    const int axis = motor.MotorMapping;
    if (axis < 0 || axis >= MachineProperties::AxisCount) continue;
    const double steps = motor.Microsteps * (360.0 / motor.StepAngle) / motor.TravelPerRevolution;
    QueueLine(kStepsPerUnit[axis] + Number(steps));
    if (motor.Polarity == 1) invertMask |= kDirectionBit[axis];
  }
  QueueLine("$3=" + std::to_string(invertMask));
  for (int axis = 0; axis < MachineProperties::AxisCount; ++axis) {
    QueueLine(kMaximumRate[axis] + FormatRoundTrip(p.Axes[axis].VelocityMax));
  }
  AdoptTravelLimits(p);
}

void Grbl::EmergencyStop() { Reset(); }

void Grbl::Reset() {
  const std::string where = WhereTheJobIs();
  SoftReset();
  StopJob(fmt::format("The job was stopped by an emergency stop {}.", where));
}

void Grbl::RaiseAlarm(const std::string& name, const std::string& description) {
  scratchState_.State = MachineStateKind::Alarm;
  NoteAlarm();
  alarmName_ = name;
  if (auto log = utGetCategoryLogger("BaseSerialController")) log->warn("The machine raised an alarm: {}", description);
  AlarmRaised(name);
  AbandonHoming(description);
  StopJob(fmt::format("The machine raised an alarm; the job stopped {}: {}", WhereTheJobIs(), description));
}

void Grbl::AwaitReset() {
  scratchState_.State = MachineStateKind::Alarm;
  NoteAlarm();
  const std::string reset = "press ABORT! to reset the machine";
  AlarmRaised(alarmName_.empty() ? reset : alarmName_ + "; " + reset);
}

void Grbl::AwaitUnlock() {
  scratchState_.State = MachineStateKind::Alarm;
  NoteAlarm();
  // The alarm that led here is over; what remains is the lock.
  alarmName_.clear();
  AlarmRaised("home the machine or send $X to unlock it");
}

void Grbl::SoftReset() {
  holding_ = false;
  // An emergency stop is no halt: what it did to the position is not the halt's to tell.
  positionToTell_ = false;
  ClearQueues();
  SendReset();
}

void Grbl::SendReset() {
  greetingWait_.ResetSent();
  statusPollOutstanding_ = false;
  pollsAwaitingReport_ = 0;
  elapsedSinceStatus_ = 0.0;
  scratchState_.State = MachineStateKind::Initializing;
  ForgetUnwrittenLines();
  if (Streamer()) Streamer()->Flush();
  SendRealtime(GetRealtimeCommands().Command(Meaning::Reset), false);
}

void Grbl::StopLaser() {
  Reset();
  QueueLine(kLaserOff);
}

void Grbl::ResetLaserAfterHold() {
  Grbl::ResetAfterHold();
  QueueLine(kLaserOff);
}

void Grbl::HaltMachine() {
  if (!IsOpen()) return;
  Pause();
  holding_ = true;
  rest_.HoldSent(GrblRest::Clock::now());
  positionToTell_ = false;
  alarmSinceHold_ = false;
  // Not at rest until the reset: no job or move may start in between.
  scratchState_.State = MachineStateKind::Hold;
  UpdateMachineState(scratchState_);
  SendStatusQuery();
}

// What was queued since the stop goes out once the machine has greeted and answered (GreetingWait).
void Grbl::ResetAfterHold() {
  holding_ = false;
  positionToTell_ = true;
  SendReset();
}

bool Grbl::IsWithholdingLines() const {
  // Nor ahead of the reset that a machine not yet greeted is about to get, nor until the machine
  // has shown that it took a reset of ours.
  return holding_ || greetingWait_.AwaitsReset() ||
         (!currentState_.Connected && greetingWait_.AnsweredAtRest());
}

void Grbl::ContinueHalt(bool atRest) {
  scratchState_.State = MachineStateKind::Hold;
  if (!atRest) return;
  if (auto log = utGetCategoryLogger("BaseSerialController")) {
    log->info("The machine on {} is at rest after the hold; it is reset", PortName());
  }
  ResetAfterHold();
}

void Grbl::NoteAlarm() {
  if (holding_ || positionToTell_) alarmSinceHold_ = true;
}

void Grbl::TellPositionAfterHalt() {
  positionToTell_ = false;
  if (scratchState_.State == MachineStateKind::Alarm) alarmSinceHold_ = true;
  auto log = utGetCategoryLogger("BaseSerialController");
  if (!alarmSinceHold_) {
    if (log) log->info("The machine on {} was reset after the hold, keeping its position", PortName());
    return;
  }
  if (log) {
    log->warn("The machine on {} was reset after the hold and lost its position: home the machine or send $X to "
              "unlock it",
              PortName());
  }
  AlarmRaised("the stop lost the position; home the machine or send $X to unlock it");
}

void Grbl::Pause() { SendRealtime(GetRealtimeCommands().Command(Meaning::FeedHold), false); }

void Grbl::Resume() { SendRealtime(GetRealtimeCommands().Command(Meaning::CycleStart), false); }

bool Grbl::IsPaused() const { return currentState_.State == MachineStateKind::Hold; }

void Grbl::MoveTo(const geVector3& target) {
  QueueLine("G54");
  QueueLine("G0 X" + Number(target.x) + " Y" + Number(target.y) + " Z" + Number(target.z) + " " +
            FeedWord());
}

void Grbl::MoveToXY(const geVector2& target) {
  QueueLine("G54");
  QueueLine("G0 X" + Number(target.x) + " Y" + Number(target.y) + " " + FeedWord());
}

void Grbl::Jog(const geVector3& delta) {
  QueueLine("G91");
  QueueLine("G0 X" + Number(delta.x) + " Y" + Number(delta.y) + " Z" + Number(delta.z) + " " +
            FeedWord());
  QueueLine("G90");
}

void Grbl::JogXY(const geVector3& delta) {
  QueueLine("G91");
  QueueLine("G0 X" + Number(delta.x) + " Y" + Number(delta.y) + " " + FeedWord());
  QueueLine("G90");
}

void Grbl::JogZ(double) {}

void Grbl::Home() { QueueConfirmedLine("$H", ConfirmsHoming); }

void Grbl::ProbeZ() {
  QueueLine("G38.2 Z" + Number(currentState_.WorkPosition.z - kProbeDepth) + " F100");
  probing_ = true;
}

void Grbl::RequestSettings() {
  QueueLine("$$");
  QueueLine("$G");
  QueueLine("$#");
}

void Grbl::RequestStatus() {
  // Polling goes on in Hold, so that the end of the hold is seen.
  if (statusPollOutstanding_ || !currentState_.Connected || !IsOpen()) return;
  if (holding_ && !rest_.WorthAsking(GrblRest::Clock::now())) return;
  SendStatusQuery();
}

void Grbl::SendRealtime(const std::string& bytes, bool silent) {
  if (IsOpen() && bytes == GetRealtimeCommands().Command(Meaning::StatusQuery)) rest_.QuerySent(GrblRest::Clock::now());
  BaseSerialCNCController::SendRealtime(bytes, silent);
}

void Grbl::SendStatusQuery() {
  statusPollOutstanding_ = true;
  ++pollsAwaitingReport_;
  SendRealtime(GetRealtimeCommands().Command(Meaning::StatusQuery), true);
}

void Grbl::UseWorkCoordinates() {
  QueueLine("G54");
  QueueLine("$G");
}

void Grbl::UseMachineCoordinates() {
  QueueLine("G53");
  QueueLine("$G");
}

void Grbl::SetWorkZero(double x, double y, double z) {
  QueueConfirmedLine("G10 L2 P1 X" + Number(x) + " Y" + Number(y) + " Z" + Number(z),
                     ConfirmsWorkZeroXY | ConfirmsWorkZeroZ);
  QueueLine("$#");
}

void Grbl::SetWorkZeroXY(double x, double y) {
  QueueConfirmedLine("G10 L2 P1 X" + Number(x) + " Y" + Number(y), ConfirmsWorkZeroXY);
  QueueLine("$#");
}

void Grbl::SetWorkZeroZ(double z) {
  QueueConfirmedLine("G10 L2 P1 Z" + Number(z), ConfirmsWorkZeroZ);
  QueueLine("$#");
}

void Grbl::SelectCoordinateSystem(int) {}

void Grbl::SetPosition(double x, double y, double z) {
  QueueConfirmedLine("G92 X" + Number(x) + " Y" + Number(y) + " Z" + Number(z),
                     ConfirmsPositionXY | ConfirmsPositionZ);
  QueueLine("$#");
}

void Grbl::SetPositionXY(double x, double y) {
  QueueConfirmedLine("G92 X" + Number(x) + " Y" + Number(y), ConfirmsPositionXY);
  QueueLine("$#");
}

void Grbl::SetPositionZ(double z) {
  QueueConfirmedLine("G92 Z" + Number(z), ConfirmsPositionZ);
  QueueLine("$#");
}

void Grbl::SetTravelLimits() {
  SetTravelLimitsXY();
  SetTravelLimitsZ();
}

void Grbl::SetTravelLimitsXY() {}

void Grbl::SetTravelLimitsZ() {}

std::string Grbl::GetPostProcessorName() const { return "Grbl_mm.pp"; }

void Grbl::RequestMachineProperties() {}

bool Grbl::ProcessLine(const std::string& reply, bool& suppressEcho) {
  suppressEcho = false;
  if (reply == "ok") {
    if (!reply_.Acknowledges || !reply_.Line) return true;
    // Whether the machine starts afresh after this line shows in what it says next: the streamer
    // sends nothing more until then.
    if (rest_.Restarts(reply_.Line->Text)) {
      restartAsked_ = true;
      RequestStatus();
    }
    // The firmware answers a changed setting with "ok" alone.
    if (ChangesFollowedSettings(reply_.Line->Text)) settingsChanged_ = true;
    return true;
  }
  const MachineState beforeReport = scratchState_;
  if (ParseStatusReport(reply)) {
    const bool atRest =
        rest_.Reported({scratchState_.State, reportedSubState_, reportedPosition_}, reply_.Received);
    // The firmware resets before it reports: a report now comes from a machine that did not.
    restartAsked_ = false;
    // The report that answers our own poll is not echoed.
    suppressEcho = pollsAwaitingReport_ > 0;
    if (suppressEcho) --pollsAwaitingReport_;
    statusPollOutstanding_ = false;
    if (!scratchState_.Connected) {
      // Nothing of a machine that has not greeted is published: a run or a homing cycle must not
      // start on it.
      const MachineStateKind state = scratchState_.State;
      scratchState_ = beforeReport;
      AnsweredBeforeGreeting(state);
    } else {
      // First, so that a reset that this report sets off is not answered by it. At rest: as a reset
      // leaves the machine, or held at rest (a reset byte that the board did not take).
      if (greetingWait_.AwaitsReset()) AnsweredAfterReset(MayBeReset(scratchState_.State).value_or(false) || atRest);
      OnStateReported();
      if (holding_) ContinueHalt(atRest);
      if (positionToTell_ && !greetingWait_.AwaitsReset()) TellPositionAfterHalt();
    }
    return true;
  }
  // The alarm messages come first: Grbl 0.9's "[Reset to continue]" reads as a modal state too.
  if (ParseAlarmMessage(reply)) return true;
  // A refused line is told where its answer is taken (the serial base).
  if (ParseOffsetReport(reply) || ParseModalState(reply) || ParseError(reply)) return true;
  const bool greeted = scratchState_.Connected;
  if (ParseBanner(reply)) {
    // The machine has (re)started: no question asked before will be answered.
    statusPollOutstanding_ = false;
    pollsAwaitingReport_ = 0;
    rest_.Restarted();
    holding_ = false;
    const bool afterOurReset = greetingWait_.Greeted();
    if (greeted && !afterOurReset && !restartAsked_) OnMachineRestarted();
    restartAsked_ = false;
    // Its answer shows that the machine has taken the reset; what waits for that goes out then.
    if (afterOurReset) SendStatusQuery();
    return true;
  }
  return ParseSetting(reply);
}

bool Grbl::ParseBanner(const std::string& reply) {
  if (!Greeting()(reply)) return false;
  scratchState_.Connected = true;
  return true;
}

void Grbl::AnsweredBeforeGreeting(MachineStateKind state) {
  const std::optional<bool> atRest = MayBeReset(state);
  // Not a state of this firmware: as good as no answer.
  if (!atRest) return;
  greetingWait_.Answered(*atRest);
  if (!*atRest) NoticeConnection("The machine on " + PortName() + " is busy; it is connected once it is idle");
}

void Grbl::AnsweredAfterReset(bool atRest) {
  greetingWait_.Answered(atRest);
  // The machine has taken the reset: what was told of its missing greeting is over.
  if (!greetingWait_.AwaitsReset()) EndNotice();
}

void Grbl::AwaitGreeting(double elapsedSeconds) {
  const GreetingWait::Step step = greetingWait_.Tick(elapsedSeconds);
  // Once connected, the status poll asks, and the silence watch tells a silence.
  if (currentState_.Connected && step != GreetingWait::Step::ResetAgain) return;
  switch (step) {
    case GreetingWait::Step::Wait:
      return;
    case GreetingWait::Step::Reset:
      if (auto log = utGetCategoryLogger("BaseSerialController")) {
        log->info("The machine on {} answers without having greeted; it is at rest and is reset so that it greets",
                  PortName());
      }
      SoftReset();
      return;
    case GreetingWait::Step::ResetAgain:
      NoticeConnection(fmt::format(
          "The machine on {} answers, but sent no welcome line within {} seconds of its reset; it is reset again",
          PortName(), static_cast<int>(GreetingWait::GreetingAfterResetSeconds)));
      // The same reset again: what waits for it (a halt's end, lines queued since) still does.
      SendReset();
      return;
    case GreetingWait::Step::AskAfterSilence:
      NoticeConnection("No answer from the machine on " + PortName());
      [[fallthrough]];
    case GreetingWait::Step::Ask:
      SendStatusQuery();
  }
}

bool Grbl::Tick(double elapsedSeconds) {
  if (IsOpen() && !currentState_.Connected) {
    // A machine not yet greeted has nothing of ours to halt.
    holding_ = false;
    AwaitGreeting(elapsedSeconds);
    return true;
  }
  if (IsOpen() && greetingWait_.AwaitsReset()) AwaitGreeting(elapsedSeconds);
  // The reset follows the hold as soon as the machine is at rest.
  if (holding_) RequestStatus();
  // Read behind a restart that the change asked for: the streamer holds it until the board has
  // started afresh.
  if (settingsChanged_ && IsOpen() && !IsRunningToolpath()) {
    settingsChanged_ = false;
    QueueLine("$$");
  }
  elapsedSinceStatus_ += elapsedSeconds;
  if (pollInterval_ < elapsedSinceStatus_) {
    elapsedSinceStatus_ = 0.0;
    statusPollOutstanding_ = false;
    RequestStatus();
  }
  return true;
}
