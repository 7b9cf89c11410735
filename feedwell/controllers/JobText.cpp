#include "feedwell/controllers/JobText.h"

#include <fmt/format.h>

#include <utility>

namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Calls take(line) for each line of the text; stops at the first refusal.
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

std::optional<JobRefusal> JobText::CheckAny(const JobSurvey& survey) {
  if (survey.WholeRefusal) return survey.WholeRefusal;
  if (survey.Blank) return JobRefusal{0, "holds nothing to send"};
  return std::nullopt;
}

std::optional<JobRefusal> JobText::Check(const JobSurvey& survey) const {
  if (survey.WholeRefusal) return survey.WholeRefusal;
  // The machine meets the first of the places that break its rules; a line's length is known at
  // its end, after every byte of it.
  JobSurvey::Place first;
  std::string reason;
  const auto consider = [&](const JobSurvey::Place& place, auto why) {
    if (place.Found() && place.Offset < first.Offset) {
      first = place;
      reason = why();
    }
  };
  for (size_t byte = 0; byte < survey.First.size(); ++byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (LineCleaner::Refuses(rules_, value)) {
      consider(survey.First[byte], [&] { return LineCleaner::RefusedByte(rules_, value); });
    }
  }
  consider(survey.NestedComment, [] { return LineCleaner::NestedComment(); });
  for (const JobSurvey::LongLine& line : survey.Longest) {
    if (line.Kept <= rules_.Limit()) continue;
    consider({line.End, line.Line}, [&] { return LineCleaner::TooLong(line.Kept, rules_.Limit()); });
    break;
  }
  if (first.Found()) return JobRefusal{first.Line, std::move(reason)};
  if (survey.SentLines == 0) return JobRefusal{0, "holds no G-code line to send"};
  return std::nullopt;
}

std::optional<JobRefusal> JobText::CleanCommand(std::string_view command, std::string& out) const {
  out.clear();
  LineCleaner cleaner(rules_);
  auto refusal = ForEachLine(command, [&](std::string_view line) {
    const size_t before = out.size();
    cleaner.Begin(out);
    auto refused = cleaner.Add(line);
    if (!refused) refused = cleaner.End();
    // A line that held only a comment goes with it, so that it never reads as a line break in
    // front of the command; a line typed empty stays.
    if (out.size() > before || line.empty()) out += '\n';
    return refused;
  });
  if (refusal) out.clear();
  return refusal;
}
