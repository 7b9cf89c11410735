#include "feedwell/controllers/LineCleaner.h"

#include <fmt/format.h>

#include <utility>

namespace {

// The byte as a reason names it: a printable one in quotation marks, any other by its value.
std::string ByteName(unsigned char byte) {
  if (byte > 0x20 && byte < 0x7F) return fmt::format("\"{}\"", static_cast<char>(byte));
  return fmt::format("the byte 0x{:02X}", byte);
}

}  // namespace

LineCleaner::LineCleaner(FirmwareTextRules rules) : rules_(std::move(rules)) {}

std::string LineCleaner::RefusedByte(const FirmwareTextRules& rules, unsigned char byte) {
  if (byte >= 0x80) return fmt::format("holds {}, which is not ASCII, outside a comment", ByteName(byte));
  if (rules.Realtime.Takes(byte)) {
    return fmt::format("holds {} outside a comment, which the machine takes as a command wherever it stands",
                       ByteName(byte));
  }
  return fmt::format("holds the control byte 0x{:02X}", byte);
}

std::string LineCleaner::NestedComment() {
  return "holds a comment inside a comment; the machine would end it at the first \")\"";
}

std::string LineCleaner::TooLong(size_t kept, size_t limit) {
  return fmt::format("is {} characters long without spaces and comments; the machine takes at most {}", kept, limit);
}

void LineCleaner::Begin(std::string& out) {
  out_ = &out;
  start_ = out.size();
  kept_ = 0;
  inComment_ = inTail_ = false;
}

std::optional<JobRefusal> LineCleaner::Refuse(std::string reason) {
  out_->resize(start_);
  return JobRefusal{0, std::move(reason)};
}

std::optional<JobRefusal> LineCleaner::Add(std::string_view part) {
  std::string& out = *out_;
  for (const char c : part) {
    if (inTail_) break;
    const auto byte = static_cast<unsigned char>(c);
    // A comment runs to its closing parenthesis or to the end of the line.
    if (inComment_) {
      if (c == '(') return Refuse(NestedComment());
      inComment_ = c != ')';
      continue;
    }
    if (c == '(') {
      inComment_ = true;
      continue;
    }
    if (c == ';') {
      inTail_ = true;
      break;
    }
    if (c == ' ' || c == '\t') {
      // White space at the start is dropped, and a space after a space.
      if (out.size() > start_ && !(c == ' ' && out.back() == ' ')) out += c;
      continue;
    }
    if (Refuses(rules_, byte)) return Refuse(RefusedByte(rules_, byte));
    out += c;
    if (c != '/') ++kept_;
  }
  return std::nullopt;
}

std::optional<JobRefusal> LineCleaner::End() {
  std::string& out = *out_;
  while (out.size() > start_ && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  // The program delimiter: nothing to send.
  if (out.size() == start_ + 1 && out.back() == '%') out.resize(start_);
  if (kept_ > rules_.Limit()) return Refuse(TooLong(kept_, rules_.Limit()));
  return std::nullopt;
}
