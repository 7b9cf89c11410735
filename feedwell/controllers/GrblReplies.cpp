/*
 * Reads the text of Grbl's replies into machine state, settings and units, for the dialects of
 * Grbl 0 and Grbl 1. Patterns or fixed words recognise a reply, its numbers are parsed strictly,
 * and lengths from offset replies are converted to millimetres before they are stored. The
 * conversion depends on ReportUnits, which setting 13 changes, so that setting must be taken
 * before the offsets it applies to. The parsers return whether the reply was theirs, and a value
 * that cannot be read leaves its target as it was.
 */
#include "feedwell/controllers/GrblReplies.h"

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"

namespace grbl_replies {

namespace {

// Each number needs a decimal point. The pattern also matches names such as G28, which OffsetIndex
// then refuses.
const boost::regex kOffsetPattern(R"((G[0-9][0-9]):(-*\d+\.\d+),(-*\d+\.\d+),(-*\d+\.\d+))");
const boost::regex kToolLengthOffsetPattern(R"(TLO:(-?\d+\.\d+))");
// The set has no colon, comma or minus, which keeps offset replies such as
// "[G54:0.000,0.000,0.000]" from being taken for modal words.
const boost::regex kModalPattern(R"(\[([\s\w\.\d]+)\])");
const boost::regex kBannerPattern(R"(Grbl\s+(\d+)\.(\d+)[a-z]*([\w\s]*))");

// Relies on the offsets of G54 to G59 having consecutive indices: G56 gives OffsetG54 + 2. Another
// name gives -1, which must not be used as an index.
int OffsetIndex(const std::string& name) {
  if (name == "G92") return MachineState::OffsetG92;
  if (name.size() == 3 && name.compare(0, 2, "G5") == 0 && name[2] >= '4' && name[2] <= '9') {
    return MachineState::OffsetG54 + (name[2] - '4');
  }
  return -1;
}

bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

using StateWord = std::pair<const char*, MachineStateKind>;

// The words every dialect shares, then the dialect's own.
std::optional<MachineStateKind> StateOfWord(const std::string& word, std::initializer_list<StateWord> own) {
  // Words are compared whole, so a state with a suffix, such as "Hold:0", must be cut at the colon
  // before it comes here.
  static const StateWord kShared[] = {
      {"Idle", MachineStateKind::Idle}, {"Alarm", MachineStateKind::Alarm}, {"Run", MachineStateKind::Run},
      {"Hold", MachineStateKind::Hold}, {"Home", MachineStateKind::Home},   {"Door", MachineStateKind::Door},
      {"Check", MachineStateKind::Check}};
  for (const auto& [text, state] : kShared) {
    if (word == text) return state;
  }
  for (const auto& [text, state] : own) {
    if (word == text) return state;
  }
  return std::nullopt;
}

// The settings of a number: the travel (130 to 132) into the properties, those of the timings, and
// report inches (13), on unless its whole part is 0 as the firmware reads a switch.
void TakeNumber(int number, double value, MachineProperties& properties, TimingSettings& timings, ReportUnits& units) {
  if (number == 13) units.Inches = std::trunc(value) != 0;
  if (number >= 130 && number <= 132) {
    // The axis is the number less 130, so 131 is axis 1; the travel is kept in both places and
    // must stay equal in them.
    properties.Axes[number - 130].TravelMax = value;
    timings.Travel[number - 130] = value;
  }
  // The order of this table is the order of settings 24 to 27: 26 picks index 2, the debounce.
  std::optional<double>* const kHoming[] = {&timings.Feed, &timings.Seek, &timings.Debounce, &timings.PullOff};
  if (number >= 24 && number <= 27) *kHoming[number - 24] = value;
  if (number >= 110 && number <= 112) timings.Rate[number - 110] = value;
  if (number >= 120 && number <= 122) timings.Acceleration[number - 120] = value;
}

}  // namespace

double ReportUnits::Millimetres(double reported) const { return Inches ? reported * kMillimetresPerInch : reported; }

geVector3 ReportUnits::Millimetres(const geVector3& reported) const {
  return {Millimetres(reported.x), Millimetres(reported.y), Millimetres(reported.z)};
}

GcodeModesReport::FeedUnits ReportUnits::FeedUnits() const {
  return Inches ? GcodeModesReport::FeedUnits::Inches : GcodeModesReport::FeedUnits::Millimetres;
}

std::optional<MachineStateKind> Grbl0StateOfWord(const std::string& word) {
  return StateOfWord(word, {{"Queue", MachineStateKind::Queue}});
}

// A jog is reported as the kind that Grbl 0 uses for "Queue", so code that handles the kind cannot
// tell the two apart.
std::optional<MachineStateKind> Grbl1StateOfWord(const std::string& word) {
  return StateOfWord(word, {{"Jog", MachineStateKind::Queue}, {"Sleep", MachineStateKind::Sleep}});
}

// Refuses infinities and NaN as well as text that is no number, and writes value only on success.
bool ParseReplyNumber(const std::string& text, double& value) {
  double parsed = 0;
  if (!ParseNumber(text, parsed) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// All or nothing: the parts go into a local vector first, so "1.0,2.0" or one bad number leaves
// value untouched.
bool ParseTriple(const std::string& text, geVector3& value) {
  const std::vector<std::string> parts = SplitString(text, ",");
  geVector3 parsed(0, 0, 0);
  if (parts.size() != 3 || !ParseReplyNumber(parts[0], parsed.x) ||
      !ParseReplyNumber(parts[1], parsed.y) || !ParseReplyNumber(parts[2], parsed.z)) {
    return false;
  }
  value = parsed;
  return true;
}

// Reads three consecutive capture groups, starting at the number first; the pattern must have
// them.
bool ParseTriple(const boost::smatch& match, int first, geVector3& value) {
  geVector3 parsed(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    if (!ParseReplyNumber(match.str(first + i), parsed[i])) return false;
  }
  value = parsed;
  return true;
}

// The tool length is tried first and goes only into answer; without one the reply still counts as
// read. Other offsets go into state, and G92 into answer as well.
bool ParseOffset(const std::string& text, MachineState& state, const ReportUnits& units, ModesExchange::Answer* answer) {
  boost::smatch match;
  double length = 0;
  if (boost::regex_search(text, match, kToolLengthOffsetPattern) && ParseReplyNumber(match[1], length)) {
    if (answer) answer->ToolLength = units.Millimetres(length);
    return true;
  }
  if (!boost::regex_search(text, match, kOffsetPattern)) return false;
  const int index = OffsetIndex(match[1]);
  geVector3 offset;
  if (index < 0 || !ParseTriple(match, 2, offset)) return false;
  state.Offsets[index] = units.Millimetres(offset);
  if (answer && index == MachineState::OffsetG92) answer->G92 = state.Offsets[index];
  return true;
}

// Searches for substrings, hence the space after G1, G2 and G3: without it "G1" would be found in
// "G17". The space also means that such a word counts only when another follows it in the
// brackets.
bool ParseModalWords(const std::string& reply, MachineState& state, ModesExchange::Answer* answer) {
  boost::smatch match;
  if (!boost::regex_search(reply, match, kModalPattern)) return false;
  const std::string words = match[1];
  if (answer) answer->Modes.TakeWords(words);
  // In each group the first word found wins; a group with none keeps its value.
  if (Contains(words, "G0")) {
    state.MotionMode = 0;
  } else if (Contains(words, "G1 ")) {
    state.MotionMode = 1;
  } else if (Contains(words, "G2 ")) {
    state.MotionMode = 2;
  } else if (Contains(words, "G3 ")) {
    state.MotionMode = 3;
  }
  static const char* const kPlanes[] = {"G17", "G18", "G19"};
  for (int i = 0; i < 3; ++i) {
    if (Contains(words, kPlanes[i])) {
      state.Plane = i;
      break;
    }
  }
  if (Contains(words, "G20")) {
    state.Units = 0;
  } else if (Contains(words, "G21")) {
    state.Units = 1;
  }
  // The index is the stored value, so G53 gives 0 and G54 gives 1.
  static const char* const kSystems[] = {"G53", "G54", "G55", "G56", "G57", "G58", "G59"};
  for (int i = 0; i < 7; ++i) {
    if (Contains(words, kSystems[i])) {
      state.CoordinateSystem = i;
      break;
    }
  }
  return true;
}

bool IsBanner(const std::string& reply) { return boost::regex_search(reply, kBannerPattern); }

bool ReportsCheckMode(const std::string& reply) {
  constexpr std::string_view kStart = "<Check";
  if (reply.compare(0, kStart.size(), kStart) != 0 || reply.size() == kStart.size()) return false;
  const char next = reply[kStart.size()];
  // The word must end here, so a longer state word that merely begins with "Check" does not count.
  return next == ',' || next == '|' || next == '>';
}

// The pattern must capture the setting's number first and its value second. True means that the
// reply was a setting, even if its value could not be used.
bool ParseSetting(const std::string& reply, const boost::regex& pattern, MachineProperties& properties,
                  TimingSettings& timings, ReportUnits& units) {
  boost::smatch match;
  if (!boost::regex_search(reply, match, pattern)) return false;
  int number = 0;
  if (!ParseNumber(match.str(1), number)) return true;
  const std::string value = match[2];
  if (number == 22) {
    // Only the exact texts "0" and "1" are taken; "1.0" leaves the flag as it was.
    if (value == "0" || value == "1") properties.HomingEnabled = value == "1";
    return true;
  }
  double parsed = 0;
  if (ParseReplyNumber(value, parsed)) TakeNumber(number, parsed, properties, timings, units);
  return true;
}

void TakeWrittenSetting(int number, double value, MachineProperties& properties, TimingSettings& timings,
                        ReportUnits& units) {
  if (number == 22) {
    // Only the whole part counts, so 0.5 switches homing off and 1.5 switches it on.
    properties.HomingEnabled = std::trunc(value) != 0;
    return;
  }
  if (std::isfinite(value)) TakeNumber(number, value, properties, timings, units);
}

}  // namespace grbl_replies
