#include "feedwell/controllers/JobText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "support/text/StringHelpers.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The byte as a reason names it: a printable one in quotation marks, any other by its value.
std::string ByteName(unsigned char byte) {
  if (byte > 0x20 && byte < 0x7F) return fmt::format("\"{}\"", static_cast<char>(byte));
  return fmt::format("the byte 0x{:02X}", byte);
}

JobRefusal Refused(std::string reason) { return JobRefusal{0, std::move(reason)}; }

// Calls take(line, next line's start) for each line of the text; stops at the first refusal.
template <typename Take>
std::optional<JobRefusal> ForEachLine(std::string_view text, Take take) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    // CR LF ends one line.
    const size_t next = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    if (auto refusal = take(text.substr(start, end - start))) return refusal;
    start = next;
  }
  return std::nullopt;
}

}  // namespace

std::string JobRefusal::Describe() const {
  return Line > 0 ? fmt::format("line {} {}", Line, Reason) : "it " + Reason;
}

JobText::JobText(FirmwareTextRules rules) : rules_(std::move(rules)) {}

std::optional<JobRefusal> JobText::CheckFile(std::string_view text) {
  // UTF-32 first: its little-endian mark begins as UTF-16's does. Both hold NUL bytes as well.
  if (StartsWith(text, std::string_view("\xFF\xFE\0\0", 4)) || StartsWith(text, std::string_view("\0\0\xFE\xFF", 4))) {
    return Refused("is UTF-32 text (it begins with a byte-order mark); save it as ASCII or UTF-8");
  }
  if (StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF")) {
    return Refused("is UTF-16 text (it begins with a byte-order mark); save it as ASCII or UTF-8");
  }
  if (text.find('\0') != std::string_view::npos) return Refused("holds NUL bytes: it is not a G-code text");
  return std::nullopt;
}

bool JobText::IsBlank(std::string_view text) { return Trim(text).empty(); }

std::optional<JobRefusal> JobText::Check(std::string_view program) const { return Scan(program, nullptr, {}); }

std::optional<JobRefusal> JobText::Clean(std::string_view program, CleanJob& job, std::string_view closingLine) const {
  return Scan(program, &job, closingLine);
}

std::optional<JobRefusal> JobText::Scan(std::string_view program, CleanJob* job, std::string_view closingLine) const {
  if (auto refusal = CheckFile(program)) return refusal;
  if (StartsWith(program, kUtf8ByteOrderMark)) program.remove_prefix(kUtf8ByteOrderMark.size());
  // Checking alone cleans each line into a scratch text that is emptied again.
  std::string scratch;
  std::string& out = job ? job->Text : scratch;
  // A cleaned job keeps its line ends in 32 bits.
  if (program.size() >= std::numeric_limits<std::uint32_t>::max() - closingLine.size() - 2) {
    return Refused("is larger than 4 GiB");
  }
  const bool closes = !closingLine.empty();
  if (job) {
    *job = CleanJob();
    // Cleaning never lengthens a line; at most one line feed more than the program holds, and the
    // closing line with its own.
    job->Text.reserve(program.size() + 1 + (closes ? closingLine.size() + 1 : 0));
    job->Lines.reserve(static_cast<size_t>(std::count(program.begin(), program.end(), '\n')) + 1 + (closes ? 1 : 0));
  }
  int number = 0;
  int counted = 0;
  bool sent = false;
  auto refusal = ForEachLine(program, [&](std::string_view line) -> std::optional<JobRefusal> {
    ++number;
    if (!job) scratch.clear();
    const size_t before = out.size();
    if (auto refused = CleanLine(line, out)) {
      refused->Line = number;
      return refused;
    }
    if (!IsBlank(line)) ++counted;
    if (out.size() == before) return std::nullopt;
    out += '\n';
    sent = true;
    if (job) job->Lines.push_back({static_cast<std::uint32_t>(out.size()), number, counted});
    return std::nullopt;
  });
  if (refusal) return refusal;
  if (!sent) return Refused("holds no G-code line to send");
  if (job) {
    job->Lines.back().Counted = counted;
    job->CountedLines = counted;
  }
  if (job && closes) {
    job->Text.append(closingLine).push_back('\n');
    job->Lines.push_back({static_cast<std::uint32_t>(job->Text.size()), CleanJob::ClosingLineNumber, counted});
  }
  return std::nullopt;
}

std::optional<JobRefusal> JobText::CleanCommand(std::string_view command, std::string& out) const {
  out.clear();
  auto refusal = ForEachLine(command, [&](std::string_view line) {
    const size_t before = out.size();
    auto refused = CleanLine(line, out);
    // A line that held only a comment goes with it, so that it never reads as a line break in
    // front of the command; a line typed empty stays.
    if (out.size() > before || line.empty()) out += '\n';
    return refused;
  });
  if (refusal) out.clear();
  return refusal;
}

std::optional<JobRefusal> JobText::CleanLine(std::string_view line, std::string& out) const {
  const size_t start = out.size();
  const auto refuse = [&](std::string reason) {
    out.resize(start);
    return std::optional<JobRefusal>(Refused(std::move(reason)));
  };
  bool inComment = false;
  size_t kept = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // A comment runs to its closing parenthesis or to the end of the line.
    if (inComment) {
      if (c == '(') return refuse("holds a comment inside a comment; the machine would end it at the first \")\"");
      inComment = c != ')';
      continue;
    }
    if (c == '(') {
      inComment = true;
      continue;
    }
    if (c == ';') break;
    if (c == ' ' || c == '\t') {
      // White space at the start is dropped, and a space after a space.
      if (out.size() > start && !(c == ' ' && out.back() == ' ')) out += c;
      continue;
    }
    if (byte >= 0x80) return refuse(fmt::format("holds {}, which is not ASCII, outside a comment", ByteName(byte)));
    if (rules_.Realtime.Takes(byte)) {
      return refuse(fmt::format("holds {} outside a comment, which the machine takes as a command wherever it stands",
                                ByteName(byte)));
    }
    if (byte < 0x20 || byte == 0x7F) return refuse(fmt::format("holds the control byte 0x{:02X}", byte));
    out += c;
    if (c != '/') ++kept;
  }
  while (out.size() > start && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  // The program delimiter: nothing to send.
  if (out.size() == start + 1 && out.back() == '%') out.resize(start);
  if (rules_.LineLimit > 0 && kept > rules_.LineLimit) {
    return refuse(fmt::format("is {} characters long without spaces and comments; the machine takes at most {}", kept,
                              rules_.LineLimit));
  }
  return std::nullopt;
}
