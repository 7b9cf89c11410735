#include "feedwell/controllers/GrblSystemCommand.h"

#include <cstdint>

#include "feedwell/controllers/RealtimeCommands.h"
#include "support/text/StringHelpers.h"

namespace {

// Grbl's line buffer holds 80 bytes, one of them the line's end; a longer line is refused whole.
constexpr size_t kLineBuffer = 79;
// The digits the number reader takes; those after them before the point count as zeros.
constexpr int kMaxDigits = 8;

// The firmware's number reader at the line's position at: the number, at moved to the first byte
// after it; none without a digit.
std::optional<float> ReadNumber(std::string_view line, size_t& at) {
  size_t i = at;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  std::uint32_t whole = 0;
  int exponent = 0;
  int digits = 0;
  bool decimal = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      if (++digits <= kMaxDigits) {
        if (decimal) --exponent;
        whole = whole * 10 + static_cast<std::uint32_t>(c - '0');
      } else if (!decimal) {
        ++exponent;
      }
    } else if (c == '.' && !decimal) {
      decimal = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  // In single precision, with the firmware's steps.
  float number = static_cast<float>(whole);
  if (number != 0) {
    for (; exponent <= -2; exponent += 2) number *= 0.01f;
    if (exponent < 0) number *= 0.1f;
    for (; exponent > 0; --exponent) number *= 10.0f;
  }
  at = i;
  return negative ? -number : number;
}

}  // namespace

bool GrblSystemCommand::Drops(char c, GrblDialect dialect) {
  const auto byte = static_cast<unsigned char>(c);
  const RealtimeCommands& realtime = dialect == GrblDialect::Grbl09 ? RealtimeCommands::Grbl0() : RealtimeCommands::Grbl1();
  return byte <= ' ' || c == '/' || realtime.Takes(byte);
}

GrblSystemCommand::GrblSystemCommand(std::string_view text, GrblDialect dialect) {
  char kept[kLineBuffer];
  size_t length = 0;
  for (const char c : text) {
    if (Drops(c, dialect)) continue;
    // Asked of every line the streamer sends: a line that is no system command is known at its
    // first byte.
    if (length == 0 && c != '$') return;
    if (length == kLineBuffer) {
      kind_ = Kind::Refused;
      return;
    }
    kept[length++] = AsciiUpper(c);
  }
  if (length == 0) return;
  const std::string_view line(kept, length);
  const char letter = length > 1 ? line[1] : '\0';
  kind_ = Kind::Refused;
  switch (letter) {
    case '\0':
      kind_ = Kind::Help;
      return;
    case '$':
    case 'G':
    case 'C':
    case 'X':
      taken_ = letter == '$' || letter == 'C' ? Taken::AtRest : Taken::AnyTime;
      if (length != 2) return;
      kind_ = letter == '$'   ? Kind::ViewSettings
              : letter == 'G' ? Kind::ViewParserState
              : letter == 'C' ? Kind::CheckMode
                              : Kind::Unlock;
      return;
    case 'J':
      if (dialect == GrblDialect::Grbl09) break;
      taken_ = Taken::IdleOrJogging;
      if (length > 2 && line[2] == '=') kind_ = Kind::Jog;
      return;
    default:
      break;
  }
  // Every other letter only Idle or in Alarm.
  taken_ = Taken::AtRest;
  switch (letter) {
    case '#':
      if (length == 2) kind_ = Kind::ViewParameters;
      return;
    case 'H':
      if (dialect == GrblDialect::Grbl09 || length == 2 ||
          (length == 3 && (line[2] == 'X' || line[2] == 'Y' || line[2] == 'Z'))) {
        kind_ = Kind::Home;
      }
      return;
    case 'S':
      if (dialect == GrblDialect::Grbl11 && line == "$SLP") kind_ = Kind::Sleep;
      return;
    case 'I':
      if (length == 2) kind_ = Kind::ViewBuildInformation;
      if (length > 2 && line[2] == '=') kind_ = Kind::WriteBuildInformation;
      return;
    case 'R':
      if (length == 6 && line.substr(0, 5) == "$RST=" && (line[5] == '$' || line[5] == '#' || line[5] == '*')) {
        kind_ = Kind::Restore;
        restored_ = line[5];
      }
      return;
    case 'N': {
      if (length == 2) {
        kind_ = Kind::ViewStartupLines;
        return;
      }
      size_t at = 2;
      if (ReadNumber(line, at) && at < length && line[at] == '=') kind_ = Kind::WriteStartupLine;
      return;
    }
    default:
      break;
  }
  size_t at = 1;
  const std::optional<float> number = ReadNumber(line, at);
  if (!number || at >= length || line[at] != '=') return;
  ++at;
  const std::optional<float> value = ReadNumber(line, at);
  if (!value || at != length || *number > 255) return;
  kind_ = Kind::WriteSetting;
  value_ = *value;
  // -0 is setting 0.
  if (*number >= 0) setting_ = static_cast<int>(*number);
}

bool GrblSystemCommand::OnlyReadsOrActs() const {
  switch (kind_) {
    case Kind::Help:
    case Kind::ViewSettings:
    case Kind::ViewParameters:
    case Kind::ViewParserState:
    case Kind::ViewBuildInformation:
    case Kind::ViewStartupLines:
    case Kind::CheckMode:
    case Kind::Unlock:
    case Kind::Home:
    case Kind::Jog:
    case Kind::Sleep:
      return true;
    default:
      return false;
  }
}

bool GrblSystemCommand::WritesSettings() const {
  return kind_ == Kind::WriteSetting || (kind_ == Kind::Restore && restored_ != '#');
}
