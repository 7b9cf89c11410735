/*
 * Reads the replies of a Grbl 1.1 board into the controller's scratch state and turns feed and
 * spindle override steps into real-time bytes. A parser returns false for a reply it does not
 * recognise, and otherwise leaves what it found in scratchState_ and the reported values beside
 * it. Lengths in status and probe reports pass through reportUnits_ before they are stored. The
 * work offset outlives the report that brought it, so later reports with a single position still
 * yield both machine and work coordinates.
 */
#include "feedwell/controllers/Grbl1.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <cmath>
#include <optional>
#include <vector>

#include "feedwell/controllers/Grbl1Codes.h"
#include "feedwell/controllers/GrblReplies.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace {

// The code may be empty, so a bare "error:" matches too.
const boost::regex kErrorPattern(R"(error:\s*(\w*))");
// Captures number and value, as 110 and 500.000 from "$110=500.000"; a value with a minus sign
// does not match.
const boost::regex kSettingPattern(R"(\$(\d+)=(\d+\.?\d*))");

// Hold and Door carry a sub-state ("Hold:0" complete, "Hold:1" in progress), given in subState.
std::optional<MachineStateKind> StateOfField(const std::string& field, std::optional<int>& subState) {
  if (auto state = grbl_replies::Grbl1StateOfWord(field)) return state;
  // Both prefixes are five characters long, which the fixed cuts below rely on: "Hold:1" gives
  // sub-state 1 and the word "Hold". A sub-state that does not convert leaves subState alone, and
  // the state still counts.
  for (const char* word : {"Hold:", "Door:"}) {
    if (!StartsWith(field, word)) continue;
    int number = 0;
    if (ParseNumber(field.substr(5), number)) subState = number;
    return grbl_replies::Grbl1StateOfWord(field.substr(0, 4));
  }
  return std::nullopt;
}

}  // namespace

Grbl1::Grbl1() : Grbl1(BaudRate(115200), PollInterval(1.0)) {}

Grbl1::Grbl1(BaudRate baudRate, PollInterval pollInterval)
    : Grbl(baudRate, pollInterval, GrblDialect::Grbl11) {}

std::string Grbl1::GetName() const { return "Grbl 1.1"; }

ICNCController::Capabilities Grbl1::GetCapabilities() const {
  Capabilities capabilities = Grbl::GetCapabilities();
  capabilities.QueueMeansHeld = false;
  return capabilities;
}

std::string Grbl1::GetPostProcessorName() const { return "Grbl0_mm.pp"; }

FirmwareTextRules Grbl1::TextRules() const { return {RealtimeCommands::Grbl1(), 79}; }

// "error:20" is looked up as code 20; a reply without the prefix, or whose code is no number,
// comes back unchanged.
std::string Grbl1::ExplainRefusal(const std::string& reply) const {
  int code = 0;
  if (!StartsWith(reply, "error:") || !ParseNumber(reply.substr(6), code)) return reply;
  return grbl1_codes::ErrorText(code);
}

void Grbl1::AdjustFeedOverride(double step) { SendOverride(RealtimeCommands::Meaning::FeedOverride, step); }

void Grbl1::AdjustSpindleOverride(double step) { SendOverride(RealtimeCommands::Meaning::SpindleOverride, step); }

// The step only selects one of the fixed increments, it is not sent as an amount: 25 sends +10 %
// once, and 5 sends +1 %. A step of 0 keeps offset 0 and so sends the reset byte itself.
void Grbl1::SendOverride(RealtimeCommands::Meaning which, double step) {
  // NaN fails every comparison below and would go out as a reset.
  if (std::isnan(step)) return;
  // After the reset byte come +10 %, -10 %, +1 % and -1 %, for feed and spindle alike.
  int offset = 0;
  if (step >= 10) {
    offset = 1;
  } else if (step > 0) {
    offset = 3;
  } else if (step <= -10) {
    offset = 2;
  } else if (step < 0) {
    offset = 4;
  }
  // A real-time byte: it must not wait behind the lines queued for the machine.
  const auto resetByte = static_cast<unsigned char>(GetRealtimeCommands().Command(which).at(0));
  SendRealtime(std::string(1, static_cast<char>(resetByte + offset)), false);
  // The new percentage is not worked out here; it is stored when a status report carries it in its
  // "Ov" field.
  RequestStatus();
}

bool Grbl1::ParseStatusReport(const std::string& reply) {
  if (!StartsWith(reply, "<")) return false;
  // A report without a known state word ends as Initializing instead of keeping the previous
  // state.
  scratchState_.State = MachineStateKind::Initializing;
  reportedSubState_.reset();
  reportedMovesHeld_.reset();
  // Collected first and applied after the loop, since the offset may follow the position in the
  // same report and must be in place before the other position is derived.
  std::optional<geVector3> machine, work, offset;
  std::optional<int> free;
  for (const std::string& field : SplitString(TrimCopy(reply, "<,>"), "|")) {
    if (auto state = StateOfField(field, reportedSubState_)) {
      scratchState_.State = *state;
      continue;
    }
    const size_t colon = field.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = field.substr(0, colon);
    const std::string value = field.substr(colon + 1);
    // "Bf:15,128" gives 15, the free planner blocks; what follows the comma is not used.
    if (double blocks = 0; key == "Bf" && grbl_replies::ParseReplyNumber(value.substr(0, value.find(',')), blocks)) {
      free = static_cast<int>(blocks);
      continue;
    }
    geVector3 triple;
    if (!grbl_replies::ParseTriple(value, triple)) continue;
    if (key == "MPos") {
      machine = reportUnits_.Millimetres(triple);
    } else if (key == "WPos") {
      work = reportUnits_.Millimetres(triple);
    } else if (key == "WCO") {
      offset = reportUnits_.Millimetres(triple);
    } else if (key == "Ov") {
      scratchState_.FeedOverride = triple.x;
      scratchState_.RapidOverride = triple.y;
      scratchState_.SpindleOverride = triple.z;
    }
  }
  // At rest the planner holds nothing, or the moves of lines it has not started yet: the most it
  // has shown free then is its size, and the moves held are those it lacks.
  if (free && IsAtRest(scratchState_.State)) plannerBlocks_ = std::max(plannerBlocks_, *free);
  // With 15 blocks seen free at rest, a later "Bf:12" means 3 moves held. While plannerBlocks_ is
  // 0 the count stays unset, and a report of more free blocks than seen at rest counts as 0 held.
  if (free && plannerBlocks_ > 0) reportedMovesHeld_ = std::max(0, plannerBlocks_ - *free);
  if (offset) scratchState_.WorkCoordinateOffset = *offset;
  // The position as reported, not as derived with an offset that may be old.
  reportedPosition_ = machine ? machine : work;
  // A machine position of 10 with an offset of 4 gives a work position of 6. If both positions
  // come, the machine's wins; if neither does, both keep their values, even when a new offset has
  // arrived.
  if (machine) {
    scratchState_.MachinePosition = *machine;
    scratchState_.WorkPosition = *machine - scratchState_.WorkCoordinateOffset;
  } else if (work) {
    scratchState_.WorkPosition = *work;
    scratchState_.MachinePosition = *work + scratchState_.WorkCoordinateOffset;
  }
  return true;
}

bool Grbl1::ParseOffsetReport(const std::string& reply) {
  if (!StartsWith(reply, "[")) return false;
  bool recognised = false;
  // Several bracket groups on one line are taken one by one.
  for (const std::string& field : SplitString(TrimCopy(reply, "[,]"), "[]")) {
    if (StartsWith(field, "GC:")) {
      ParseModalField(field.substr(3));
      recognised = true;
    } else if (StartsWith(field, "PRB:")) {
      // The parse stands left of the "||" so that it runs even when an earlier group was
      // recognised, and its failure does not undo that.
      recognised = ParseProbeField(field.substr(4)) || recognised;
    } else if (grbl_replies::ParseOffset(field, scratchState_, reportUnits_, ModesAnswered())) {
      recognised = true;
    }
  }
  return recognised;
}

void Grbl1::ParseModalField(const std::string& words) {
  // The modes exchange, when there is an answer to fill, gets the whole text, including words that
  // the loop below passes over.
  if (ModesExchange::Answer* answer = ModesAnswered()) answer->Modes.TakeWords(words);
  for (const std::string& word : SplitString(words, " ")) {
    // G54 to G59 become 1 to 6. The length check keeps "G59.1" from being taken for G59.
    if (word.size() == 3 && StartsWith(word, "G5") && word[2] >= '4' && word[2] <= '9') {
      scratchState_.CoordinateSystem = 1 + (word[2] - '4');
    } else if (word == "G17" || word == "G18" || word == "G19") {
      // G17, G18 and G19 become 0, 1 and 2.
      scratchState_.Plane = word[2] - '7';
    } else if (word == "G20" || word == "G21") {
      scratchState_.Units = word[2] - '0';
    } else if (word == "G93") {
      scratchState_.FeedRateMode = 1;
    } else if (word == "G94") {
      scratchState_.FeedRateMode = 0;
    } else if (word.size() == 2 && word[0] == 'G' && word[1] >= '0' && word[1] <= '3') {
      // Only G0 to G3 are stored; after another motion word, such as "G38.2", the previous mode
      // stays.
      scratchState_.MotionMode = word[1] - '0';
    }
  }
}

// Returns true for a well-formed result even when no probe is under way; only malformed text is
// refused.
bool Grbl1::ParseProbeField(const std::string& result) {
  // "x,y,z:1": the coordinates and whether the probe touched.
  const std::vector<std::string> parts = SplitString(result, ":");
  if (parts.size() != 2) return false;
  const std::vector<std::string> values = SplitString(parts[0], ",");
  geVector3 position(0, 0, 0);
  if (values.size() < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!grbl_replies::ParseReplyNumber(values[i], position[i])) return false;
  }
  position = reportUnits_.Millimetres(position);
  // The "$#" report ends with the last probe's result too; only the probe line's own counts.
  const bool answersProbe = reply_.Line && reply_.Line->Text.find("G38.") != std::string::npos;
  // probing_ is cleared before ProbeCompleted, so that a probe started from within that call would
  // not have its flag wiped afterwards.
  if (parts[1] == "1" && probing_ && answersProbe) {
    probing_ = false;
    ProbeCompleted(position.x, position.y, position.z);
  }
  return true;
}

bool Grbl1::ParseModalState(const std::string& reply) {
  return grbl_replies::ParseModalWords(reply, scratchState_, ModesAnswered());
}

bool Grbl1::ParseAlarmMessage(const std::string& reply) {
  int code = 0;
  // A code that does not convert falls through to the end, where the state still becomes Alarm but
  // RaiseAlarm is not called.
  if (StartsWith(reply, "ALARM:") && ParseNumber(reply.substr(6), code)) {
    const grbl1_codes::Alarm alarm = grbl1_codes::AlarmText(code);
    RaiseAlarm(alarm.Name, alarm.Description);
    // 4: the probe touched before it moved; 5: it touched nothing in its travel. "$X" clears them.
    if (code == 4 || code == 5) ProbeFailed(code == 4, false);
    return true;
  }
  if (reply == "[MSG:Reset to continue]") {
    AwaitReset();
    return true;
  }
  if (reply.find("'$H'|'$X' to unlock") != std::string::npos) {
    AwaitUnlock();
    return true;
  }
  if (!StartsWith(reply, "ALARM:")) return false;
  scratchState_.State = MachineStateKind::Alarm;
  return true;
}

bool Grbl1::ParseError(const std::string& reply) {
  return boost::regex_search(reply, kErrorPattern);
}

bool Grbl1::ParseSetting(const std::string& reply) {
  return grbl_replies::ParseSetting(reply, kSettingPattern, scratchProperties_, rest_.Settings(), reportUnits_);
}
