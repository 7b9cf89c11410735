/*
 * Reads a line once, in the constructor, into a kind and, for a written setting, its number and
 * value; the other answers are looked up by that kind in a constant table. The constructor
 * rebuilds the line as the firmware stores it, then branches on the byte after "$", with bytes
 * that have no case of their own going on to the reading of a setting. A "$" line counts as
 * Refused until its form is recognised, so an early return leaves it refused.
 */
#include "feedwell/controllers/GrblSystemCommand.h"

#include <cstdint>
#include <iterator>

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
  // The caller's position moves only on success. Any byte that cannot continue the number ends it
  // without an error, so "1.2.3" reads as 1.2 with at on the second point, and the caller has to
  // judge what follows.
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
      // Leading zeros use up digits too: "0000000130" keeps 00000001 and counts two more places,
      // which makes 100. Eight digits also keep whole well inside 32 bits.
      if (++digits <= kMaxDigits) {
        // The point is kept as a power of ten: "12.5" becomes 125 with exponent -1. Digits past
        // the eighth behind the point change nothing.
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
    // The order of these multiplications decides how the float rounds, so they must not be merged
    // into one. For "0.125" it is 125 times 0.01, then times 0.1.
    for (; exponent <= -2; exponent += 2) number *= 0.01f;
    if (exponent < 0) number *= 0.1f;
    for (; exponent > 0; --exponent) number *= 10.0f;
  }
  at = i;
  return negative ? -number : number;
}

using Kind = GrblSystemCommand::Kind;
using Taken = GrblSystemCommand::Taken;
using Then = GrblSystemCommand::Then;
using Writes = GrblSystemCommand::Writes;

// What each kind of line does, as the firmware runs it: a row for each kind, in the order of Kind.
struct Row {
  Kind kind;
  Taken taken;
  Then then;
  Writes writes;
};
// RowOf indexes by the value of Kind, so a row's place matters as much as its content.
constexpr Row kTable[] = {
    {Kind::None, Taken::AnyTime, Then::Nothing, Writes::Nothing},
    {Kind::Help, Taken::AnyTime, Then::Nothing, Writes::Nothing},
    {Kind::ViewSettings, Taken::AtRest, Then::Nothing, Writes::Nothing},
    {Kind::ViewParameters, Taken::AtRest, Then::Nothing, Writes::Nothing},
    {Kind::ViewParserState, Taken::AnyTime, Then::Nothing, Writes::Nothing},
    {Kind::ViewBuildInformation, Taken::AtRest, Then::Nothing, Writes::Nothing},
    {Kind::ViewStartupLines, Taken::AtRest, Then::Nothing, Writes::Nothing},
    {Kind::CheckMode, Taken::AtRest, Then::Restart, Writes::Nothing},
    {Kind::Unlock, Taken::AnyTime, Then::Nothing, Writes::Nothing},
    {Kind::Home, Taken::AtRest, Then::StartupLines, Writes::Nothing},
    {Kind::HomeAxis, Taken::AtRest, Then::Nothing, Writes::Nothing},
    {Kind::Jog, Taken::IdleOrJogging, Then::Jog, Writes::Nothing},
    {Kind::Sleep, Taken::AtRest, Then::Sleep, Writes::Nothing},
    {Kind::RestoreSettings, Taken::AtRest, Then::Restart, Writes::Settings},
    {Kind::ClearParameters, Taken::AtRest, Then::Restart, Writes::Parameters},
    {Kind::RestoreAll, Taken::AtRest, Then::Restart, Writes::Everything},
    {Kind::WriteSetting, Taken::AtRest, Then::Nothing, Writes::Settings},
    {Kind::WriteStartupLine, Taken::AtRest, Then::StoredBlock, Writes::StartupLine},
    {Kind::WriteBuildInformation, Taken::AtRest, Then::Nothing, Writes::BuildInformation},
    {Kind::Refused, Taken::AtRest, Then::Nothing, Writes::Nothing},
};

// Checked while compiling: each row must stand at its kind's own index, and the number of rows is
// measured from Refused, which therefore has to stay the last kind.
constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<std::size_t>(kTable[i].kind) != i) return false;
  }
  return static_cast<std::size_t>(Kind::Refused) + 1 == std::size(kTable);
}
static_assert(InKindOrder(), "a row for each kind, in the order of Kind");

const Row& RowOf(Kind kind) { return kTable[static_cast<std::size_t>(kind)]; }

}  // namespace

bool GrblSystemCommand::Drops(char c, GrblDialect dialect) {
  // Where char is signed, bytes from 128 up would be negative without this cast, and would pass
  // the test against the space.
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
    // Tested before the byte is stored, so kept cannot overrun: 79 kept bytes fit and the 80th
    // refuses the line. Dropped bytes do not count towards the limit.
    if (length == kLineBuffer) {
      kind_ = Kind::Refused;
      return;
    }
    kept[length++] = AsciiUpper(c);
  }
  if (length == 0) return;
  const std::string_view line(kept, length);
  // The zero byte can stand for "$" alone because Drops removes a real one from the text.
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
      if (length != 2) return;
      kind_ = letter == '$'   ? Kind::ViewSettings
              : letter == 'G' ? Kind::ViewParserState
              : letter == 'C' ? Kind::CheckMode
                              : Kind::Unlock;
      return;
    case 'J':
      // Leaves the switch for the number reader, which finds no digit at the "J", so the line
      // stays Refused.
      if (dialect == GrblDialect::Grbl09) break;
      if (length > 2 && line[2] == '=') kind_ = Kind::Jog;
      return;
    case '#':
      if (length == 2) kind_ = Kind::ViewParameters;
      return;
    case 'H':
      if (dialect == GrblDialect::Grbl09 || length == 2) {
        kind_ = Kind::Home;
      } else if (length == 3 && (line[2] == 'X' || line[2] == 'Y' || line[2] == 'Z')) {
        kind_ = Kind::HomeAxis;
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
      // Exactly one byte may follow the "="; one other than the three below leaves the line
      // Refused.
      if (length == 6 && line.substr(0, 5) == "$RST=") {
        if (line[5] == '$') kind_ = Kind::RestoreSettings;
        if (line[5] == '#') kind_ = Kind::ClearParameters;
        if (line[5] == '*') kind_ = Kind::RestoreAll;
      }
      return;
    case 'N': {
      if (length == 2) {
        kind_ = Kind::ViewStartupLines;
        return;
      }
      size_t at = 2;
      // Only the number and the "=" are checked. The block behind them is not examined, so
      // whatever it holds, the line counts as one that may move the machine.
      if (ReadNumber(line, at) && at < length && line[at] == '=') kind_ = Kind::WriteStartupLine;
      return;
    }
    default:
      break;
  }
  // For "$130=200.5", the first reading stops at the "=" and the second at the line's end, giving
  // setting 130 and value 200.5.
  size_t at = 1;
  const std::optional<float> number = ReadNumber(line, at);
  if (!number || at >= length || line[at] != '=') return;
  ++at;
  const std::optional<float> value = ReadNumber(line, at);
  // The value must reach the end of the line, so "$13=1X" is refused, as is "$256=1". A negative
  // number passes here and leaves a WriteSetting without a setting number.
  if (!value || at != length || *number > 255) return;
  kind_ = Kind::WriteSetting;
  value_ = *value;
  // -0 is setting 0.
  if (*number >= 0) setting_ = static_cast<int>(*number);
}

GrblSystemCommand::Taken GrblSystemCommand::WhenTaken() const { return RowOf(kind_).taken; }

GrblSystemCommand::Then GrblSystemCommand::Afterwards() const { return RowOf(kind_).then; }

GrblSystemCommand::Writes GrblSystemCommand::Written() const { return RowOf(kind_).writes; }

bool GrblSystemCommand::MayMoveAfterwards() const {
  const Then then = Afterwards();
  // Then::Jog is left out because GrblRest::TurnOf tracks a jog as a running state of its own,
  // with a different wait.
  return then == Then::StoredBlock || then == Then::StartupLines || then == Then::Restart;
}
