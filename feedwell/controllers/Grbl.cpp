#include "feedwell/controllers/Grbl.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <utility>

#include "feedwell/controllers/Grbl0Streamer.h"
#include "feedwell/controllers/GrblReplies.h"
#include "feedwell/controllers/GrblSystemCommand.h"
#include "feedwell/controllers/JobReader.h"
#include "foundation/logging/utLogging.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace {

constexpr double kProbeDepth = 50.0;
const std::string kLaserOff = "M05";
using Meaning = RealtimeCommands::Meaning;

std::string Number(double value) { return FormatDecimal(value, 3); }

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

Grbl::Grbl(BaudRate baudRate, PollInterval pollInterval, GrblDialect dialect)
    : BaseSerialCNCController(baudRate),
      pollInterval_(pollInterval.Seconds),
      rest_(dialect),
      exchange_(greetingWait_, {RestUnshown, QuestionWithdrawn}, PortName()) {}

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
  RestartRule restarts{[dialect = rest_.Dialect()](std::string_view line) { return GrblSystemCommand(line, dialect).What(); },
                       &grbl_replies::ReportsCheckMode};
  return std::make_unique<Grbl0Streamer>(port, GetRealtimeCommands(), std::move(answerOf), ReceiveBufferBytes(),
                                         std::move(restarts));
}

// Grbl 1.1's serial ring has one slot more than its nominal 128, so it holds 128 bytes.
int Grbl::ReceiveBufferBytes() const { return 128; }

bool Grbl::Connect(const std::string& port) {
  rest_.ForgetSettings();
  reportUnits_ = grbl_replies::ReportUnits();
  settingsChanged_ = false;
  alarmName_.clear();
  exchange_.Closed();
  if (!BaseSerialCNCController::Connect(port)) return false;
  exchange_.Opened();
  return true;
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
  exchange_.AlarmRaised();
  alarmName_ = name;
  if (auto log = utGetCategoryLogger("BaseSerialController")) log->warn("The machine raised an alarm: {}", description);
  AlarmRaised(name);
  AbandonHoming(description);
  StopJob(fmt::format("The machine raised an alarm; the job stopped {}: {}", WhereTheJobIs(), description));
}

void Grbl::AwaitReset() {
  scratchState_.State = MachineStateKind::Alarm;
  exchange_.AlarmRaised();
  const std::string reset = "press ABORT! to reset the machine";
  AlarmRaised(alarmName_.empty() ? reset : alarmName_ + "; " + reset);
}

void Grbl::AwaitUnlock() {
  scratchState_.State = MachineStateKind::Alarm;
  exchange_.AlarmRaised();
  // What remains of the alarm that led here is the lock; what it was is told until the machine
  // leaves Alarm (a failed homing, a limit).
  const std::string unlock = "home the machine or send $X to unlock it";
  AlarmRaised(alarmName_.empty() ? unlock : alarmName_ + "; " + unlock);
}

void Grbl::ProbeFailed(bool touchingAtStart, bool resetOnly) {
  if (!probing_) return;
  probing_ = false;
  const std::string what = touchingAtStart ? "The probe touched already before it moved (or its input reads the other "
                                             "way round)"
                           : resetOnly ? fmt::format("The probe did not touch within {} mm (or touched already before it "
                                                     "moved)",
                                                     kProbeDepth)
                                       : fmt::format("The probe did not touch within {} mm", kProbeDepth);
  const std::string text =
      resetOnly ? what + ": the machine stopped in Alarm, and the Z origin was not set. The machine takes nothing more "
                         "until it is reset: press ABORT! to reset it. It then starts afresh, with the modes it starts "
                         "with rather than those it had before the probe."
                : what + ": the machine stopped in Alarm, and the Z origin was not set. Unlock it ($X) or home it; the "
                         "modes it had before the probe come back then.";
  if (auto log = utGetCategoryLogger("BaseSerialController")) log->warn("{}", text);
  CommandRefused(text);
  if (resetOnly) AwaitReset();
}

void Grbl::SoftReset() {
  exchange_.ResetSent(currentState_.Connected ? GrblExchange::Reset::Stop : GrblExchange::Reset::Start);
  ClearQueues();
  SendResetByte();
}

void Grbl::SendResetByte() {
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
  // A machine not yet greeted has nothing of ours to halt, and one being reset is stopped already.
  if (!IsOpen() || !exchange_.HoldSent(rest_.StopSeconds())) return;
  Pause();
  rest_.HoldSent(GrblRest::Clock::now());
  // Not at rest until the reset: no job or move may start in between.
  scratchState_.State = MachineStateKind::Hold;
  UpdateMachineState(scratchState_);
  SendStatusQuery();
}

// What was queued since the stop goes out once the machine has greeted and answered.
void Grbl::ResetAfterHold() {
  exchange_.ResetSent(GrblExchange::Reset::Halt);
  SendResetByte();
}

bool Grbl::IsWithholdingLines() const { return exchange_.WithholdsLines(); }

bool Grbl::IsStopping() const { return IsOpen() && exchange_.Halting(); }

void Grbl::ContinueToolpath(int question) {
  if (!exchange_.WaitOn(question)) BaseSerialCNCController::ContinueToolpath(question);
}

void Grbl::StopToolpath(int question) {
  if (!exchange_.ResetNow(question)) {
    BaseSerialCNCController::StopToolpath(question);
    return;
  }
  ResetAfterHold();
}

void Grbl::Pause() { SendRealtime(GetRealtimeCommands().Command(Meaning::FeedHold), false); }

void Grbl::Resume() { SendRealtime(GetRealtimeCommands().Command(Meaning::CycleStart), false); }

bool Grbl::IsPaused() const { return currentState_.State == MachineStateKind::Hold; }

MotionVerdict Grbl::QueueMove(MotionLines::Distance distance, const MotionLines::Axes& axes, bool laserOff) {
  if (rest_.Dialect() == GrblDialect::Grbl11) {
    if (laserOff) QueueLine(kLaserOff);
    return QueueMotion(motion_.GrblJog(distance, axes, FeedWord()));
  }
  // The laser's off with the move's lines: neither goes without the other.
  std::vector<OwnLine> lines;
  if (laserOff) lines.push_back({kLaserOff});
  lines.push_back({motion_.Move(distance, axes, FeedWord())});
  return QueueKeepingModes(std::move(lines));
}

std::vector<std::string> Grbl::ModesQuery() const { return {"$G"}; }

MotionLines::Around Grbl::ModesAround(const GcodeModes& modes) const { return motion_.KeepModes(modes); }

void Grbl::MoveTo(const geVector3& target) {
  QueueMove(MotionLines::Distance::Absolute, {target.x, target.y, target.z});
}

void Grbl::MoveToXY(const geVector2& target) { QueueMove(MotionLines::Distance::Absolute, {target.x, target.y, {}}); }

MotionVerdict Grbl::Jog(const geVector3& delta) {
  return QueueMove(MotionLines::Distance::Incremental, {delta.x, delta.y, delta.z});
}

MotionVerdict Grbl::LaserJogXY(const geVector3& delta) {
  return QueueMove(MotionLines::Distance::Incremental, {delta.x, delta.y, {}}, true);
}

void Grbl::LaserMoveToXY(const geVector2& target) {
  QueueMove(MotionLines::Distance::Absolute, {target.x, target.y, {}}, true);
}

void Grbl::JogZ(double) {}

MotionVerdict Grbl::Home() { return QueueMotion("$H", ConfirmsHoming); }

void Grbl::ProbeZ() {
  QueueKeepingModes(motion_.ProbeDown(kProbeDepth));
  probing_ = true;
}

void Grbl::RequestSettings() {
  QueueLine("$$");
  QueueLine("$G");
  QueueLine("$#");
}

void Grbl::RequestStatus() {
  // Polling goes on in Hold, so that the end of the hold is seen.
  if (exchange_.QueryOutstanding() || !currentState_.Connected || !IsOpen()) return;
  if (exchange_.Halting() && !rest_.WorthAsking(GrblRest::Clock::now())) return;
  SendStatusQuery();
}

void Grbl::SendRealtime(const std::string& bytes, bool silent) {
  if (IsOpen() && bytes == GetRealtimeCommands().Command(Meaning::StatusQuery)) rest_.QuerySent(GrblRest::Clock::now());
  BaseSerialCNCController::SendRealtime(bytes, silent);
}

void Grbl::SendStatusQuery() {
  exchange_.QuerySent();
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
  QueueOrigin({x, y, z}, ConfirmsWorkZeroXY | ConfirmsWorkZeroZ);
}

void Grbl::SetWorkZeroXY(double x, double y) { QueueOrigin({x, y, {}}, ConfirmsWorkZeroXY); }

void Grbl::SetWorkZeroZ(double z) { QueueOrigin({{}, {}, z}, ConfirmsWorkZeroZ); }

void Grbl::QueueOrigin(const MotionLines::Axes& machine, int confirmations) {
  // The firmware puts the G92 and tool length offsets on top of the origin: a job or the console
  // may have set them since they were last read.
  ModesExchange::Making origin;
  origin.Asking = {"$#"};
  origin.Asked = "its G92 and tool length offsets";
  origin.Make = [this, machine, confirmations](const GcodeModes&, const ModesExchange::Answer& answer) {
    if (!answer.G92 || !answer.ToolLength) return ModesExchange::Made{{}, "the machine did not tell its G92 and tool length offsets"};
    const geVector3 offsets = *answer.G92 + geVector3(0, 0, *answer.ToolLength);
    return ModesExchange::Made{{{motion_.Origin(machine, offsets), confirmations}}, {}};
  };
  origin.Withdrawn = "The origin was not set";
  QueueKeepingModes(std::move(origin));
  QueueLine("$#");
}

void Grbl::SelectCoordinateSystem(int) {}

void Grbl::SetPosition(double x, double y, double z) {
  QueueKeepingModes(motion_.Position({x, y, z}), ConfirmsPositionXY | ConfirmsPositionZ);
  QueueLine("$#");
}

void Grbl::SetPositionXY(double x, double y) {
  QueueKeepingModes(motion_.Position({x, y, {}}), ConfirmsPositionXY);
  QueueLine("$#");
}

void Grbl::SetPositionZ(double z) {
  QueueKeepingModes(motion_.Position({{}, {}, z}), ConfirmsPositionZ);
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

std::optional<JobRefusal> Grbl::CheckStart(const std::shared_ptr<const JobFile>& job) const {
  const JobSurvey& survey = job->Survey();
  const JobSurvey::Place& first = survey.First[static_cast<unsigned char>('$')];
  if (currentState_.State != MachineStateKind::Check || !first.Found() || first.Line >= survey.LastSentLine) {
    return std::nullopt;
  }
  // That line, as it goes out; a copy not read that far yet, or not at all, is judged as it runs.
  try {
    JobReader reader(job, std::string());
    std::string text;
    std::vector<CleanJob::Line> lines;
    while (reader.Next(text, lines) == JobReader::Batch::Lines) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Number < first.Line) continue;
        const size_t begin = i == 0 ? 0 : lines[i - 1].End;
        const std::string_view line(text.data() + begin, lines[i].End - begin);
        if (lines[i].Number > first.Line || GrblSystemCommand(line, rest_.Dialect()).What() != GrblSystemCommand::Kind::CheckMode) {
          return std::nullopt;
        }
        return JobRefusal{first.Line,
                          "takes the machine out of check mode, which it is in and which the job did not put it into, "
                          "and the job's lines after it would run for real. To check the job, leave that line out; to "
                          "run it, take the machine out of check mode first (send $C)"};
      }
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool Grbl::ProcessLine(const std::string& reply, bool& suppressEcho) {
  suppressEcho = false;
  if (reply == "ok") {
    if (!reply_.Acknowledges || !reply_.Line) return true;
    const std::string& line = reply_.Line->Text;
    // What the machine does after this line shows in what it says next (LineRestart): the streamer
    // sends nothing more until then, and a report tells, should it not start afresh.
    if (reply_.Restart) RequestStatus();
    // The firmware answers a setting written with "ok" alone: what was written counts now, and the
    // settings are read back as the board keeps them.
    const GrblSystemCommand command(line, rest_.Dialect());
    if (!command.WritesSettings()) return true;
    settingsChanged_ = true;
    if (command.Setting()) {
      grbl_replies::TakeWrittenSetting(*command.Setting(), command.Value(), scratchProperties_, rest_.Settings(),
                                       reportUnits_);
    } else {
      // Restored to the firmware's defaults, which report in millimetres, until "$$" tells again.
      reportUnits_ = grbl_replies::ReportUnits();
    }
    return true;
  }
  const MachineState beforeReport = scratchState_;
  if (ParseStatusReport(reply)) {
    const MachineStateKind state = scratchState_.State;
    // An alarm is over once the machine reports another state.
    if (scratchState_.Connected && state != MachineStateKind::Alarm) alarmName_.clear();
    const bool restShown = rest_.Reported({state, reportedSubState_, reportedPosition_}, reply_.Received);
    // The report that answers our own poll is not echoed.
    suppressEcho = exchange_.ReportCame();
    if (scratchState_.Connected) {
      OnStateReported(reportedMovesHeld_);
    } else {
      // Nothing of a machine that has not greeted is published: a run or a homing cycle must not
      // start on it.
      scratchState_ = beforeReport;
    }
    OnReport(exchange_.Reported(MayBeReset(state), restShown, state == MachineStateKind::Alarm));
    // Not at rest until the reset: no job or move may start in between.
    if (exchange_.Halting()) scratchState_.State = MachineStateKind::Hold;
    return true;
  }
  // The alarm messages come first: Grbl 0.9's "[Reset to continue]" reads as a modal state too.
  if (ParseAlarmMessage(reply)) return true;
  // A refused line is told where its answer is taken (the serial base).
  if (ParseOffsetReport(reply) || ParseModalState(reply) || ParseError(reply)) return true;
  if (ParseBanner(reply)) {
    // The machine has (re)started: no question asked before will be answered.
    rest_.Restarted();
    // After a line that restarts it, the restart that line asked for (LineRestart).
    switch (exchange_.Greeted(reply_.Restart.has_value())) {
      case GrblExchange::Greeting::First:
      case GrblExchange::Greeting::AskedRestart:
        break;
      case GrblExchange::Greeting::OfOurReset:
        // Its answer shows that the machine has taken the reset; what waits for that goes out then.
        SendStatusQuery();
        break;
      case GrblExchange::Greeting::OwnRestart:
        OnMachineRestarted();
        break;
    }
    return true;
  }
  return ParseSetting(reply);
}

bool Grbl::ParseBanner(const std::string& reply) {
  if (!Greeting()(reply)) return false;
  scratchState_.Connected = true;
  return true;
}

void Grbl::OnReport(GrblExchange::Report report) {
  switch (report) {
    case GrblExchange::Report::Nothing:
      return;
    case GrblExchange::Report::Busy:
      NoticeConnection("The machine on " + PortName() + " is busy; it is connected once it is idle");
      return;
    case GrblExchange::Report::ResetTaken:
      // What was told of its missing greeting is over.
      EndNotice();
      return;
    case GrblExchange::Report::PositionKept:
      EndNotice();
      if (auto log = utGetCategoryLogger("BaseSerialController")) {
        log->info("The machine on {} was reset after the hold, keeping its position", PortName());
      }
      return;
    case GrblExchange::Report::PositionLost:
      EndNotice();
      if (auto log = utGetCategoryLogger("BaseSerialController")) {
        log->warn("The machine on {} was reset after the hold and lost its position: home the machine or send $X to "
                  "unlock it",
                  PortName());
      }
      AlarmRaised("the stop lost the position; home the machine or send $X to unlock it");
      return;
    case GrblExchange::Report::RestShown:
      if (auto log = utGetCategoryLogger("BaseSerialController")) {
        log->info("The machine on {} is at rest after the hold; it is reset", PortName());
      }
      ResetAfterHold();
      return;
  }
}

void Grbl::TakeStep(GrblExchange::Step step) {
  switch (step) {
    case GrblExchange::Step::Wait:
      return;
    case GrblExchange::Step::Reset:
      if (auto log = utGetCategoryLogger("BaseSerialController")) {
        log->info("The machine on {} answers without having greeted; it is at rest and is reset so that it greets",
                  PortName());
      }
      ClearQueues();
      SendResetByte();
      return;
    case GrblExchange::Step::ResetAgain:
      NoticeConnection(fmt::format(
          "The machine on {} answers, but sent no welcome line within {} seconds of its reset; it is reset again",
          PortName(), static_cast<int>(GrblExchange::GreetingAfterResetSeconds)));
      SendResetByte();
      return;
    case GrblExchange::Step::AskAfterSilence:
      NoticeConnection("No answer from the machine on " + PortName());
      SendStatusQuery();
      return;
    case GrblExchange::Step::Ask:
      SendStatusQuery();
      return;
    case GrblExchange::Step::AskForRest:
      RequestStatus();
      return;
  }
}

bool Grbl::Tick(double elapsedSeconds) {
  // A port closed meanwhile ends whatever the exchange owed.
  if (!IsOpen()) {
    exchange_.Closed();
    return true;
  }
  TakeStep(exchange_.Tick(elapsedSeconds));
  // Until the machine greets, the exchange asks; the status poll starts with the connection.
  if (!currentState_.Connected) return true;
  // Read behind a restart that the change asked for: the streamer holds it until the board has
  // started afresh.
  if (settingsChanged_ && !IsRunningToolpath()) {
    settingsChanged_ = false;
    QueueLine("$$");
  }
  elapsedSinceStatus_ += elapsedSeconds;
  if (pollInterval_ < elapsedSinceStatus_) {
    elapsedSinceStatus_ = 0.0;
    exchange_.PollDue();
    RequestStatus();
  }
  return true;
}
