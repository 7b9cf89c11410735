#include "feedwell/controllers/SettingsWrites.h"

#include <string>

#include "feedwell/controllers/GrblSystemCommand.h"
#include "feedwell/controllers/LineCleaner.h"
#include "support/text/StringHelpers.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// What a reason shows of its line: up to its first "=", or this many bytes.
constexpr std::size_t kShownBytes = 24;

// Why a line, without its comments, may not be in a job from the network; nothing when it may.
using Judge = std::optional<std::string> (*)(std::string_view line);

// The first line of the program that the judge refuses, each line as Feedwell sends it: without its
// comments, and no longer than the longest line that Feedwell sends.
std::optional<JobRefusal> FindInLines(std::string_view program, Judge judge) {
  if (program.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    program.remove_prefix(kUtf8ByteOrderMark.size());
  }
  int number = 1;
  std::string line;
  bool inComment = false;
  bool lineComment = false;
  for (std::size_t i = 0;; ++i) {
    if (i == program.size() || program[i] == '\n' || program[i] == '\r') {
      if (auto reason = judge(line)) return JobRefusal{number, std::move(*reason)};
      if (i == program.size()) return std::nullopt;
      // CR LF ends one line.
      if (program[i] == '\r' && i + 1 < program.size() && program[i + 1] == '\n') ++i;
      ++number;
      line.clear();
      inComment = lineComment = false;
      continue;
    }
    const char c = program[i];
    if (lineComment) continue;
    if (inComment) {
      inComment = c != ')';
    } else if (c == '(') {
      inComment = true;
    } else if (c == ';') {
      lineComment = true;
    } else if (line.size() < FirmwareTextRules::kLongestLine) {
      line += c;
    }
  }
}

std::string_view Shown(std::string_view text) {
  const std::size_t equals = text.find('=');
  return text.substr(0, equals < kShownBytes ? equals + 1 : kShownBytes);
}

std::string Writes(std::string_view shown) {
  return "writes or restores the machine's settings (\"" + std::string(shown) +
         "\"), which a job sent over the network may not do";
}

std::optional<std::string> GrblRefusal(std::string_view line) {
  const GrblSystemCommand command(line, GrblDialect::Grbl11);
  using Kind = GrblSystemCommand::Kind;
  if (command.What() == Kind::None || command.OnlyReadsOrActs()) return std::nullopt;
  // As the firmware keeps it.
  std::string kept;
  for (const char c : line) {
    if (!GrblSystemCommand::Drops(c, GrblDialect::Grbl11) && kept.size() < kShownBytes) kept += AsciiUpper(c);
  }
  if (command.What() != Kind::Refused) return Writes(Shown(kept));
  return "is a system command (\"" + kept +
         "\") other than those that only read or act ($, $$, $#, $G, $I, $N, $C, $X, $H, $J=, $SLP), which a job "
         "sent over the network may not hold";
}

// Smoothie reads the number after the M as strtol does: white space, a sign, decimal digits.
bool IsSaveSettings(std::string_view line, std::size_t letter) {
  std::size_t at = line.find_first_not_of(" \t\v\f", letter + 1);
  if (at == std::string_view::npos) return false;
  if (line[at] == '+') ++at;
  long value = 0;
  const std::size_t digits = at;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    if (value < 1000) value = value * 10 + (line[at] - '0');
  }
  return at > digits && value == 500;
}

std::optional<std::string> SmoothieRefusal(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (StartsWithNoCase(trimmed, "config-set")) return Writes(Shown(trimmed));
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (AsciiUpper(line[i]) == 'M' && IsSaveSettings(line, i)) return Writes(Shown(trimmed));
  }
  return std::nullopt;
}

std::optional<std::string> TinyGRefusal(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] != '$') return std::nullopt;
  constexpr std::string_view kSeparators = " =:|\t";
  const std::size_t separator = trimmed.find_first_of(kSeparators, 1);
  if (separator == std::string_view::npos || trimmed.find_first_not_of(kSeparators, separator) == std::string_view::npos) {
    return std::nullopt;
  }
  return Writes(Shown(trimmed));
}

}  // namespace

std::optional<JobRefusal> FindGrblSettingsWrite(std::string_view program) { return FindInLines(program, &GrblRefusal); }

std::optional<JobRefusal> FindSmoothieSettingsWrite(std::string_view program) {
  return FindInLines(program, &SmoothieRefusal);
}

std::optional<JobRefusal> FindTinyGSettingsWrite(std::string_view program) {
  return FindInLines(program, &TinyGRefusal);
}

std::optional<JobRefusal> FindAnySettingsWrite(std::string_view program) {
  return FindInLines(program, [](std::string_view line) -> std::optional<std::string> {
    for (const Judge judge : {&GrblRefusal, &SmoothieRefusal, &TinyGRefusal}) {
      if (auto reason = judge(line)) return reason;
    }
    return std::nullopt;
  });
}
