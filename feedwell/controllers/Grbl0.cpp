/*
 * Reads the replies of a Grbl 0.9 board and gives the base class the constants of that dialect. A
 * parser returns true when it recognised the reply and false to leave it unclaimed. What a status
 * report carries goes into the scratch state and the two reported values, which are renewed with
 * each report; alarms go to the base class's alarm methods instead. Lengths pass through the
 * report units the board last told, so positions are kept in millimetres.
 */
#include "feedwell/controllers/Grbl0.h"

#include <boost/regex.hpp>

#include "feedwell/controllers/GrblReplies.h"
#include "support/text/StringHelpers.h"

namespace {

// Splits a report into its state word and the rest: "<Idle,MPos:1.000,2.000,3.000>" gives "Idle"
// and ",MPos:1.000,2.000,3.000".
const boost::regex kStatusPattern(R"(<([a-zA-Z]*)([^<>]*)>)");
const boost::regex kMachinePositionPattern(R"(MPos:(-*\d+\.\d+),(-*\d+\.\d+),(-*\d+\.\d+))");
const boost::regex kWorkPositionPattern(R"(WPos:(-*\d+\.\d+),(-*\d+\.\d+),(-*\d+\.\d+))");
// The planner blocks held, where the status report mask asks for them.
const boost::regex kPlannerPattern(R"(Buf:(\d+))");
const boost::regex kErrorPattern(R"(error: ([\w\s]*))");
const boost::regex kSettingPattern(R"(\$(\d+)=(\d+))");

// True when the fields carry the position, with numbers that convert; in millimetres.
bool FindPosition(const std::string& fields, const boost::regex& pattern, const grbl_replies::ReportUnits& units,
                  geVector3& position) {
  boost::smatch match;
  geVector3 reported;
  // The position is written only after all three numbers have converted, so a missing or malformed
  // field leaves the caller's earlier value in place.
  if (!boost::regex_search(fields, match, pattern) || !grbl_replies::ParseTriple(match, 1, reported)) return false;
  position = units.Millimetres(reported);
  return true;
}

}  // namespace

Grbl0::Grbl0() : Grbl0(BaudRate(115200), PollInterval(2.0)) {}

Grbl0::Grbl0(BaudRate baudRate, PollInterval pollInterval)
    : Grbl(baudRate, pollInterval, GrblDialect::Grbl09) {}

std::string Grbl0::GetName() const { return "Grbl 0.x"; }

std::string Grbl0::GetPostProcessorName() const { return "Grbl0_mm.pp"; }

int Grbl0::ReceiveBufferBytes() const { return 127; }

FirmwareTextRules Grbl0::TextRules() const { return {RealtimeCommands::Grbl0(), 79}; }

bool Grbl0::ParseStatusReport(const std::string& reply) {
  boost::smatch match;
  if (!boost::regex_search(reply, match, kStatusPattern)) return false;
  // A state word that is not known reads as Initializing, and the report still counts as
  // recognised.
  scratchState_.State = grbl_replies::Grbl0StateOfWord(match[1]).value_or(MachineStateKind::Initializing);
  const std::string fields = match[2];
  const bool machine = FindPosition(fields, kMachinePositionPattern, reportUnits_, scratchState_.MachinePosition);
  const bool work = FindPosition(fields, kWorkPositionPattern, reportUnits_, scratchState_.WorkPosition);
  // Cleared first, so that a report without these fields does not pass off the previous report's
  // values as its own.
  reportedPosition_.reset();
  reportedMovesHeld_.reset();
  boost::smatch held;
  double blocks = 0;
  if (boost::regex_search(fields, held, kPlannerPattern) && grbl_replies::ParseReplyNumber(held.str(1), blocks)) {
    reportedMovesHeld_ = static_cast<int>(blocks);
  }
  // The machine position is preferred; the work position stands in only when the report has no
  // usable MPos.
  if (machine) {
    reportedPosition_ = scratchState_.MachinePosition;
  } else if (work) {
    reportedPosition_ = scratchState_.WorkPosition;
  }
  return true;
}

bool Grbl0::ParseOffsetReport(const std::string& reply) {
  return grbl_replies::ParseOffset(reply, scratchState_, reportUnits_, ModesAnswered());
}

bool Grbl0::ParseModalState(const std::string& reply) {
  return grbl_replies::ParseModalWords(reply, scratchState_, ModesAnswered());
}

bool Grbl0::ParseAlarmMessage(const std::string& reply) {
  if (StartsWith(reply, "ALARM:")) {
    // The firmware names the alarm itself.
    const std::string text = TrimCopy(reply.substr(6), " ");
    // The alarm is raised before the probe's failure is told, because ProbeFailed refers to the
    // alarm just raised.
    RaiseAlarm(text, text);
    // Not told whether the probe touched before it moved or never did; only a reset clears it.
    if (text == "Probe fail") ProbeFailed(false, true);
    return true;
  }
  if (reply == "[Reset to continue]") {
    AwaitReset();
    return true;
  }
  if (reply != "['$H'|'$X' to unlock]") return false;
  AwaitUnlock();
  return true;
}

bool Grbl0::ParseError(const std::string& reply) {
  // Only recognises the reply and records nothing; the space after the colon is required.
  return boost::regex_search(reply, kErrorPattern);
}

bool Grbl0::ParseSetting(const std::string& reply) {
  return grbl_replies::ParseSetting(reply, kSettingPattern, scratchProperties_, rest_.Settings(), reportUnits_);
}
