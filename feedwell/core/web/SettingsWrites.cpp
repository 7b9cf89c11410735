/*
 * Scans a job once, byte by byte, for the first line that would change the board's settings. Bytes
 * that Grbl drops are skipped, the others drive a small state machine that restarts at each line
 * end, and the scan stops at the "=" that completes a form. What follows the "=" is not looked at.
 */
#include "feedwell/core/web/SettingsWrites.h"

#include <string>

#include "support/text/StringHelpers.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How far a line has matched one of the forms; each step takes the next byte Grbl keeps.
enum class Match { Start, Dollar, Setting, N, StartupLine, R, RS, RST, I, Write, None };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects upper-case letters; Write and None are final. "$N1=" goes through Dollar, N and
// StartupLine to Write, while "$N=" ends in None because a digit must follow the N.
Match Next(Match match, char c) {
  switch (match) {
    case Match::Start: return c == '$' ? Match::Dollar : Match::None;
    case Match::Dollar:
      if (IsDigit(c)) return Match::Setting;
      if (c == 'N') return Match::N;
      if (c == 'R') return Match::R;
      if (c == 'I') return Match::I;
      return Match::None;
    case Match::Setting:
    case Match::StartupLine:
      if (IsDigit(c)) return match;
      return c == '=' ? Match::Write : Match::None;
    case Match::N: return IsDigit(c) ? Match::StartupLine : Match::None;
    case Match::R: return c == 'S' ? Match::RS : Match::None;
    case Match::RS: return c == 'T' ? Match::RST : Match::None;
    case Match::RST:
    case Match::I: return c == '=' ? Match::Write : Match::None;
    case Match::Write:
    case Match::None: return match;
  }
  return Match::None;
}

// A byte Grbl never keeps in a line.
bool LeftOut(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' || byte >= 0x7F || c == '/' || c == '?' || c == '!' || c == '~';
}

// What the line begins with as Grbl keeps it, for the reason: "$130=", "$RST=".
constexpr std::size_t kShownBytes = 24;

}  // namespace

std::optional<JobRefusal> FindSettingsWrite(std::string_view program) {
  if (program.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    program.remove_prefix(kUtf8ByteOrderMark.size());
  }
  int line = 1;
  Match match = Match::Start;
  bool inComment = false;
  bool lineComment = false;
  std::string kept;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const char c = program[i];
    // Tested before anything is skipped, so lines are counted inside comments and ruled-out lines
    // too, and an unclosed "(" ends with its line.
    if (c == '\n' || c == '\r') {
      // CR LF ends one line.
      if (c == '\r' && i + 1 < program.size() && program[i + 1] == '\n') ++i;
      ++line;
      match = Match::Start;
      inComment = lineComment = false;
      kept.clear();
      continue;
    }
    if (lineComment || match == Match::None) continue;
    // Comes before the test for ";", which therefore means nothing inside parentheses: in
    // "(;)$20=0" the setting is still found.
    if (inComment) {
      inComment = c != ')';
      continue;
    }
    if (c == '(') {
      inComment = true;
      continue;
    }
    if (c == ';') {
      lineComment = true;
      continue;
    }
    if (LeftOut(c)) continue;
    const char upper = AsciiUpper(c);
    match = Next(match, upper);
    // The cap bounds the reason's length, since a setting may have any number of digits; matching
    // goes on past it.
    if (kept.size() < kShownBytes) kept += upper;
    if (match == Match::Write) {
      return JobRefusal{line, "writes or restores the machine's settings (\"" + kept +
                                  "\"), which a job sent over the network may not do"};
    }
  }
  return std::nullopt;
}
