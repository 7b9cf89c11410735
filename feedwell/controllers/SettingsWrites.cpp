#include "feedwell/controllers/SettingsWrites.h"

#include <string>

#include "feedwell/controllers/LineCutter.h"
#include "support/text/StringHelpers.h"

namespace {

// What a reason shows of its line: up to its first "=", or this many bytes.
constexpr std::size_t kShownBytes = 24;

// The first line of the program that the judge refuses (judge(line) gives why, or nothing), each
// line exactly as it goes out.
template <typename Judge>
std::optional<JobRefusal> FindInLines(std::string_view program, Judge judge) {
  LineCutter cutter;
  for (;;) {
    const bool atEnd = program.empty();
    if (atEnd) {
      if (!cutter.Finish()) return std::nullopt;
    } else {
      program.remove_prefix(cutter.Cut(program));
      if (!cutter.Ended()) continue;
    }
    // A line that cannot go out writes nothing.
    if (!cutter.Refusal() && !cutter.Text().empty()) {
      if (auto reason = judge(std::string_view(cutter.Text()))) return JobRefusal{cutter.Number(), std::move(*reason)};
    }
    if (atEnd) return std::nullopt;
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Grbl

std::string_view ReadOrActForms(GrblDialect dialect) {
  return dialect == GrblDialect::Grbl09 ? "$, $$, $#, $G, $I, $N, $C, $X, $H" : "$, $$, $#, $G, $I, $N, $C, $X, $H, $J=, $SLP";
}

std::optional<std::string> GrblRefusal(std::string_view line, GrblDialect dialect) {
  const GrblSystemCommand command(line, dialect);
  using Kind = GrblSystemCommand::Kind;
  if (command.What() == Kind::None || command.OnlyReadsOrActs()) return std::nullopt;
  // As the firmware keeps it.
  std::string kept;
  for (const char c : line) {
    if (!GrblSystemCommand::Drops(c, dialect) && kept.size() < kShownBytes) kept += AsciiUpper(c);
  }
  if (command.What() != Kind::Refused) return Writes(Shown(kept));
  return "is a system command (\"" + kept + "\") other than those that only read or act (" +
         std::string(ReadOrActForms(dialect)) + "), which a job sent over the network may not hold";
}

// Smoothie

// The console's commands that write or replace the board's files or settings. Its shell takes a
// line whose first word begins with one of these names, in any case.
constexpr std::string_view kShellWrites[] = {"rm", "mv", "mkdir", "upload", "save", "load"};
// Its configuration's commands that write the configuration file or its cache.
constexpr std::string_view kConfigurationWrites[] = {"config-set", "config-load"};

bool IsWritingConsoleCommand(std::string_view command) {
  const std::size_t start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  command.remove_prefix(start);
  const std::string_view word = command.substr(0, command.find_first_of(" \t"));
  for (const std::string_view name : kShellWrites) {
    if (StartsWithNoCase(word, name)) return true;
  }
  for (const std::string_view name : kConfigurationWrites) {
    if (StartsWithNoCase(word, name)) return true;
  }
  return false;
}

// The number after the M at letter, as Smoothie reads it (strtol: white space, a sign, decimal
// digits), and at moved past it; none without digits.
std::optional<long> MCode(std::string_view line, std::size_t letter, std::size_t& at) {
  at = letter + 1;
  while (at < line.size() && (IsBlank(line[at]) || line[at] == '\v' || line[at] == '\f')) ++at;
  if (at < line.size() && line[at] == '+') ++at;
  long value = 0;
  const std::size_t digits = at;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    if (value < 100000) value = value * 10 + (line[at] - '0');
  }
  if (at == digits) return std::nullopt;
  return value;
}

// What follows the code as its arguments: the rest of its command (up to the next G or M word, as
// Smoothie cuts a line into commands) after a blank.
bool HasArguments(std::string_view line, std::size_t letter, std::size_t after) {
  const std::size_t next = line.find_first_of("GM", std::max(after, letter + 2));
  const std::string_view rest = line.substr(after, next == std::string_view::npos ? std::string_view::npos : next - after);
  return !rest.empty() && IsBlank(rest[0]) && rest.find_first_not_of(" \t") != std::string_view::npos;
}

bool IsWritingMCode(std::string_view line, std::size_t letter) {
  std::size_t after = 0;
  const std::optional<long> code = MCode(line, letter, after);
  if (!code) return false;
  switch (*code) {
    case 28:
    case 500:
    case 501:
    case 502:
    case 504:
      return true;
    case 30:
      return HasArguments(line, letter, after);
    case 1000:
      return IsWritingConsoleCommand(line.substr(after));
    default:
      return false;
  }
}

std::optional<std::string> SmoothieRefusal(std::string_view line) {
  bool writes = IsWritingConsoleCommand(line);
  for (std::size_t i = 0; i < line.size() && !writes; ++i) {
    writes = AsciiUpper(line[i]) == 'M' && IsWritingMCode(line, i);
  }
  if (!writes) return std::nullopt;
  return Writes(Shown(line));
}

// TinyG

// TinyG's relaxed JSON: names quoted or bare, values null ("n", "null"), strings, numbers, "t",
// "f", objects. Reads whether a line gives no member a value (every value null or "", at any
// depth; G-code in "gc" aside); false also for what it cannot read.
class TinyGJson {
 public:
  explicit TinyGJson(std::string_view text) : text_(text) {}

  bool OnlyReads() {
    if (!Object()) return false;
    SkipBlanks();
    return at_ == text_.size();
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }
  bool Take(char c) {
    SkipBlanks();
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A quoted string (at its opening quote) or a bare word; false when it does not end.
  bool Token(std::string_view& token, bool& quoted) {
    SkipBlanks();
    if (at_ == text_.size()) return false;
    quoted = text_[at_] == '"';
    if (quoted) {
      const std::size_t start = ++at_;
      while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
      if (at_ >= text_.size()) return false;
      token = text_.substr(start, at_++ - start);
      return true;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view(":,{}[]\" \t").find(text_[at_]) == std::string_view::npos) ++at_;
    token = text_.substr(start, at_ - start);
    return !token.empty();
  }
  bool Object() {
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      std::string_view name;
      bool quoted = false;
      if (!Token(name, quoted) || !Take(':')) return false;
      SkipBlanks();
      if (at_ < text_.size() && text_[at_] == '{') {
        if (!Object()) return false;
        continue;
      }
      std::string_view value;
      if (!Token(value, quoted)) return false;
      const bool reads = quoted ? value.empty() || EqualsNoCase(name, "gc") : EqualsNoCase(value, "n") || EqualsNoCase(value, "null");
      if (!reads) return false;
    } while (Take(','));
    return Take('}');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<std::string> TinyGRefusal(std::string_view line) {
  if (line.empty()) return std::nullopt;
  if (line[0] == '{') {
    if (TinyGJson(line).OnlyReads()) return std::nullopt;
    return Writes(Shown(line));
  }
  if (line[0] != '$') return std::nullopt;
  constexpr std::string_view kSeparators = " =:|\t";
  const std::size_t separator = line.find_first_of(kSeparators, 1);
  if (separator == std::string_view::npos || line.find_first_not_of(kSeparators, separator) == std::string_view::npos) {
    return std::nullopt;
  }
  return Writes(Shown(line));
}

}  // namespace

std::optional<JobRefusal> FindGrblSettingsWrite(std::string_view program, GrblDialect dialect) {
  return FindInLines(program, [dialect](std::string_view line) { return GrblRefusal(line, dialect); });
}

std::optional<JobRefusal> FindSmoothieSettingsWrite(std::string_view program) {
  return FindInLines(program, &SmoothieRefusal);
}

std::optional<JobRefusal> FindTinyGSettingsWrite(std::string_view program) {
  return FindInLines(program, &TinyGRefusal);
}

std::optional<JobRefusal> FindAnySettingsWrite(std::string_view program) {
  return FindInLines(program, [](std::string_view line) -> std::optional<std::string> {
    if (auto reason = GrblRefusal(line, GrblDialect::Grbl11)) return reason;
    if (auto reason = SmoothieRefusal(line)) return reason;
    return TinyGRefusal(line);
  });
}
