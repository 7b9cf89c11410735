/*
 * Runs a Smoothie board over a serial port by turning moves, origins and settings into text lines
 * and reading the replies back into machine state. Outgoing lines pass through the queue, and
 * those that depend on the board's modes go through QueueKeepingModes, while the status query and
 * reset go out as realtime commands. Tick keeps asking for status. ProcessLine tries each reply
 * against the parsers in turn, and these write to scratchState_ and scratchProperties_, whereas
 * decisions such as IsPaused read currentState_.
 */
#include "feedwell/controllers/Smoothie.h"

#include <boost/regex.hpp>
#include <fmt/format.h>
#include <spdlog/logger.h>

#include <utility>

#include "feedwell/controllers/Grbl.h"
#include "feedwell/controllers/Grbl0Streamer.h"
#include "feedwell/controllers/GrblReplies.h"
#include "foundation/logging/utLogging.h"
#include "support/text/NumberText.h"

namespace {

// A number group of a reply; 0.0 when it does not convert.
double ReplyNumber(const std::string& text) {
  double value = 0.0;
  return ParseNumber(text, value) ? value : 0.0;
}

std::string Mm(double value) { return FormatDecimal(value, 3); }

// The board greets with this line alone when it starts.
bool IsGreeting(const std::string& reply) { return reply == "Smoothie"; }

}  // namespace

Smoothie::Smoothie() : Smoothie(PollInterval(0.5), BaudRate(9600)) {}

Smoothie::Smoothie(PollInterval pollInterval, BaudRate baudRate)
    : BaseSerialCNCController(baudRate), pollInterval_(pollInterval.Seconds) {}

std::unique_ptr<IAsioStreamer> Smoothie::CreateStreamer(IAsioConnector* port) {
  // The board answers each line as Grbl does; its greeting, read there, holds the job at once.
  auto answerOf = [](const std::string& reply) {
    // Grbl's reading comes first; only a reply that it makes nothing of, and that is exactly the
    // greeting, becomes Greeting.
    const Answer answer = Grbl::AnswerOf(reply);
    return answer == Answer::None && IsGreeting(reply) ? Answer::Greeting : answer;
  };
  return std::make_unique<Grbl0Streamer>(port, GetRealtimeCommands(), std::move(answerOf));
}

FirmwareTextRules Smoothie::TextRules() const { return {RealtimeCommands::Smoothie(), 0}; }

// The greeting wait advances only while the port is open and the board is not yet connected,
// because the conditions before it short-circuit.
bool Smoothie::Tick(double elapsedSeconds) {
  // The board is asked for its status all along; until something answers, the user is told.
  if (IsOpen() && !currentState_.Connected &&
      greetingWait_.Tick(elapsedSeconds) == GreetingWait::Step::AskAfterSilence) {
    NoticeConnection("No answer from the machine on " + PortName());
  }
  elapsedSinceStatus_ += elapsedSeconds;
  // The time must exceed the interval: at 0.5 s with updates of 0.2 s, the query goes on the third
  // update, at 0.6 s. The counter then restarts from zero instead of keeping the remainder, so one
  // long update causes one query and not a burst.
  if (elapsedSinceStatus_ > pollInterval_) {
    RequestStatus();
    elapsedSinceStatus_ = 0.0;
  }
  return true;
}

void Smoothie::RequestStatus() {
  if (!IsPaused()) SendRealtime(GetRealtimeCommands().Command(RealtimeCommands::Meaning::StatusQuery), true);
}

// The place in the job is taken first, while the queues still stand, because the closing message
// quotes it. Waiting lines are dropped before the reset goes out, so that they do not follow it to
// the board. The status counter restarts too, which puts the next poll a full interval after the
// stop.
void Smoothie::EmergencyStop() {
  const std::string where = WhereTheJobIs();
  ClearQueues();
  if (Streamer()) Streamer()->Flush();
  elapsedSinceStatus_ = 0.0;
  scratchState_.State = MachineStateKind::Initializing;
  SendRealtime(GetRealtimeCommands().Command(RealtimeCommands::Meaning::Reset), false);
  StopJob(fmt::format("The job was stopped by an emergency stop {}.", where));
}

bool Smoothie::IsPaused() const { return currentState_.State == MachineStateKind::Hold; }

// A realtime command is tried first and bypasses the queue. Any other line is queued in its
// cleaned form, and not at all when CleanCommand returns false.
void Smoothie::SendCommand(const std::string& line) {
  std::string cleaned;
  if (!SendRealtimeCommand(line) && CleanCommand(line, cleaned)) QueueLine(cleaned);
}

void Smoothie::MoveTo(const geVector3& target) {
  QueueKeepingModes(motion_.Move(MotionLines::Distance::Absolute, {target.x, target.y, target.z}, FeedWord()));
}

// Z stays empty rather than 0, since 0 would be a real target for that axis.
void Smoothie::MoveToXY(const geVector2& target) {
  QueueKeepingModes(motion_.Move(MotionLines::Distance::Absolute, {target.x, target.y, {}}, FeedWord()));
}

// Sends the distances as an incremental move, and returns the verdict that MoveTo and MoveToXY
// drop.
MotionVerdict Smoothie::Jog(const geVector3& delta) {
  return QueueKeepingModes(motion_.Move(MotionLines::Distance::Incremental, {delta.x, delta.y, delta.z}, FeedWord()));
}

std::vector<std::string> Smoothie::ModesQuery() const { return {"$G"}; }

MotionLines::Around Smoothie::ModesAround(const GcodeModes& modes) const { return motion_.KeepModes(modes); }

MotionVerdict Smoothie::Home() { return QueueMotion("$H", ConfirmsHoming); }

void Smoothie::ProbeZ() { QueueKeepingModes(motion_.ProbeDown(50)); }

void Smoothie::RequestSettings() {
  QueueLine("$$");
  QueueLine("$G");
  QueueLine("$#");
}

void Smoothie::UseWorkCoordinates() {
  QueueLine("G54");
  QueueLine("$G");
}

void Smoothie::UseMachineCoordinates() {
  QueueLine("G53");
  QueueLine("$G");
}

void Smoothie::SetWorkZero(double x, double y, double z) {
  QueueOrigin({x, y, z}, ConfirmsWorkZeroXY | ConfirmsWorkZeroZ);
}

void Smoothie::SetWorkZeroXY(double x, double y) { QueueOrigin({x, y, {}}, ConfirmsWorkZeroXY); }

void Smoothie::SetWorkZeroZ(double z) { QueueOrigin({{}, {}, z}, ConfirmsWorkZeroZ); }

// Works in two stages: "$#" is asked first, and the origin line is made only from its answer. Axes
// left empty in machine are passed on empty, so setting XY does not name a Z value.
void Smoothie::QueueOrigin(const MotionLines::Axes& machine, int confirmations) {
  // The board puts its G92 offset on top of the origin: a job or the console may have set it since
  // it was last read.
  ModesExchange::Making origin;
  origin.Asking = {"$#"};
  origin.Asked = "its G92 offset";
  // Runs after this method has returned, so the axes and confirmations are captured by value; a
  // reference to them would dangle. Without a G92 offset in the answer it makes no line and gives
  // the reason instead, because an origin computed without the offset could be wrong.
  origin.Make = [this, machine, confirmations](const GcodeModes&, const ModesExchange::Answer& answer) {
    if (!answer.G92) return ModesExchange::Made{{}, "the machine did not tell its G92 offset"};
    return ModesExchange::Made{{{motion_.Origin(machine, *answer.G92), confirmations}}, {}};
  };
  origin.Withdrawn = "The origin was not set";
  QueueKeepingModes(std::move(origin));
  // Queued after the exchange so that the board reports its offsets again once the origin has been
  // dealt with; ParseOffsetReport reads them.
  QueueLine("$#");
}

void Smoothie::SetPosition(double x, double y, double z) {
  QueueKeepingModes(motion_.Position({x, y, z}), ConfirmsPositionXY | ConfirmsPositionZ);
  QueueLine("$#");
}

void Smoothie::SetPositionXY(double x, double y) {
  QueueKeepingModes(motion_.Position({x, y, {}}), ConfirmsPositionXY);
  QueueLine("$#");
}

void Smoothie::SetPositionZ(double z) {
  QueueKeepingModes(motion_.Position({{}, {}, z}), ConfirmsPositionZ);
  QueueLine("$#");
}

void Smoothie::SetTravelLimits() {
  SetTravelLimitsXY();
  SetTravelLimitsZ();
}

// Queues steps per unit for each mapped motor, then one polarity mask, then the X axis's maximum
// velocity for both $24 and $25. The properties' travel is not queued as a setting here but handed
// to AdoptTravelLimits.
void Smoothie::ApplyMachineProperties(const MachineProperties& properties) {
  int polarityMask = 0;
  for (const MachineProperties::MotorBlock& motor : properties.Motors) {
    // Steps per turn divided by travel per turn: 16 microsteps, a 1.8 degree step and 40 units of
    // travel give 16 * 200 / 40 = 80. StepAngle and TravelPerRevolution must not be zero.
    const double stepsPerUnit =
        motor.Microsteps * (360.0 / motor.StepAngle) / motor.TravelPerRevolution;
    // A motor mapped outside 0 to 2 gets neither a steps setting nor a polarity bit.
    if (motor.MotorMapping >= 0 && motor.MotorMapping <= 2) {
      QueueLine(fmt::format("${}={}", motor.MotorMapping, Mm(stepsPerUnit)));
      // Mappings 0, 1 and 2 add 32, 64 and 128, so polarity 1 on motors 0 and 2 gives "$6=160".
      if (motor.Polarity == 1) polarityMask += 0x20 << motor.MotorMapping;
    }
  }
  QueueLine(fmt::format("$6={}", polarityMask));
  const double velocity = properties.Axes[MachineProperties::AxisX].VelocityMax;
  QueueLine(fmt::format("$24={:g}", velocity));
  QueueLine(fmt::format("$25={:g}", velocity));
  AdoptTravelLimits(properties);
}

// Returns whether the reply was recognised; the first parser that accepts it ends the search.
bool Smoothie::ProcessLine(const std::string& reply, bool& suppressEcho) {
  suppressEcho = false;
  // Read before ParseBanner, which sets Connected itself; read afterwards, even the first greeting
  // would count as a restart. A longer line that merely contains the board's name connects but
  // never reports a restart.
  const bool greeted = scratchState_.Connected;
  if (ParseBanner(reply)) {
    if (greeted && IsGreeting(reply)) OnMachineRestarted();
    return true;
  }
  if (reply == "['$H'|'$X' to unlock]") {
    scratchState_.State = MachineStateKind::Alarm;
    AbandonHoming("the machine is locked until it is homed or unlocked");
    return true;
  }
  if (ParseStatusReport(reply)) {
    // A board that was running before its port opened does not greet; its status report in this
    // firmware's own form identifies it as well, and resetting it would halt it.
    if (!scratchState_.Connected) {
      if (auto log = utGetCategoryLogger("BaseSerialController")) {
        log->info("The board on {} answers without having greeted; its status report confirms it", PortName());
      }
      scratchState_.Connected = true;
    }
    OnStateReported();
    return true;
  }
  return ParseOffsetReport(reply) || ParseModalState(reply) || ParseError(reply) || ParseSetting(reply) ||
         reply == "ok";
}

bool Smoothie::ParseBanner(const std::string& reply) {
  static const boost::regex banner("Smoothie");
  if (!boost::regex_search(reply, banner)) return false;
  scratchState_.Connected = true;
  return true;
}

// The search is not anchored, so text around the report is ignored, but all six coordinates need a
// decimal point. "Idle,MPos:1.0,2.0,0.0,WPos:0.0,0.0,0.0" fits. On a mismatch nothing in the state
// is touched.
bool Smoothie::ParseStatusReport(const std::string& reply) {
  static const boost::regex status(
      R"(([a-zA-Z]+),MPos:(-*\d+\.\d+),(-*\d+\.\d+),(-*\d+\.\d+),)"
      R"(WPos:(-*\d+\.\d+),(-*\d+\.\d+),(-*\d+\.\d+))");
  boost::smatch match;
  if (!boost::regex_search(reply, match, status)) return false;
  // A state word that the Grbl table does not know becomes Initializing, and the positions are
  // still taken.
  scratchState_.State = grbl_replies::Grbl0StateOfWord(match[1]).value_or(MachineStateKind::Initializing);
  scratchState_.MachinePosition = {ReplyNumber(match[2]), ReplyNumber(match[3]), ReplyNumber(match[4])};
  scratchState_.WorkPosition = {ReplyNumber(match[5]), ReplyNumber(match[6]), ReplyNumber(match[7])};
  return true;
}

// The board writes offsets and modal words as Grbl does.
bool Smoothie::ParseOffsetReport(const std::string& reply) {
  return grbl_replies::ParseOffset(reply, scratchState_, grbl_replies::ReportUnits(), ModesAnswered());
}

bool Smoothie::ParseModalState(const std::string& reply) {
  return grbl_replies::ParseModalWords(reply, scratchState_, ModesAnswered());
}

// Only claims the reply as known; the error's text is not stored here.
bool Smoothie::ParseError(const std::string& reply) {
  static const boost::regex error(R"(error: ([\w\s]*))");
  return boost::regex_search(reply, error);
}

bool Smoothie::ParseSetting(const std::string& reply) {
  static const boost::regex setting(R"(\$(\d+)=(\d+))");
  boost::smatch match;
  if (!boost::regex_search(reply, match, setting)) return false;
  int number = 0;
  double value = 0.0;
  // Settings 130 to 132 map to axes 0 to 2: "$131=300" sets the travel of axis 1 to 300. The range
  // check also keeps the index within those three. Other numbered settings are claimed as
  // recognised but not kept.
  if (ParseNumber(std::string(match[1]), number) && ParseNumber(std::string(match[2]), value) &&
      number >= 130 && number <= 132) {
    scratchProperties_.Axes[number - 130].TravelMax = value;
  }
  return true;
}

// The board has no use for these.
void Smoothie::SetOptionFlag(bool) {}
void Smoothie::Pause() {}
void Smoothie::Resume() {}
void Smoothie::JogZ(double) {}
void Smoothie::SelectCoordinateSystem(int) {}
void Smoothie::SetTravelLimitsXY() {}
void Smoothie::SetTravelLimitsZ() {}
void Smoothie::RequestMachineProperties() {}
std::string Smoothie::GetPostProcessorName() const { return "Smoothie_mm.pp"; }
std::string Smoothie::GetName() const { return "Smoothie"; }
