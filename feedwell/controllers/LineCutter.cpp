#include "feedwell/controllers/LineCutter.h"

#include <utility>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

LineCutter::LineCutter() : cleaner_({RealtimeCommands::None(), 0}) { cleaner_.Begin(text_); }

void LineCutter::BeginIfEnded() {
  if (!ended_) return;
  ended_ = false;
  ++number_;
  text_.clear();
  refusal_.reset();
  holds_ = false;
  cleaner_.Begin(text_);
}

size_t LineCutter::Cut(std::string_view part) {
  BeginIfEnded();
  size_t at = 0;
  if (!markDone_) {
    while (at < part.size() && markMatched_ < kUtf8ByteOrderMark.size() && part[at] == kUtf8ByteOrderMark[markMatched_]) {
      ++at;
      ++markMatched_;
    }
    if (markMatched_ < kUtf8ByteOrderMark.size() && at == part.size()) return at;
    markDone_ = true;
    // Bytes that began like the mark and then were none are the line's.
    if (markMatched_ < kUtf8ByteOrderMark.size()) Add(kUtf8ByteOrderMark.substr(0, markMatched_));
  }
  if (afterReturn_ && at < part.size()) {
    afterReturn_ = false;
    // CR LF ends one line.
    if (part[at] == '\n') return at + 1;
  }
  const size_t lineBreak = part.find_first_of("\r\n", at);
  if (lineBreak == std::string_view::npos) {
    Add(part.substr(at));
    return part.size();
  }
  Add(part.substr(at, lineBreak - at));
  End();
  afterReturn_ = part[lineBreak] == '\r';
  return lineBreak + 1;
}

bool LineCutter::Finish() {
  BeginIfEnded();
  if (!markDone_) {
    markDone_ = true;
    Add(kUtf8ByteOrderMark.substr(0, markMatched_));
  }
  afterReturn_ = false;
  if (!begun_) return false;
  End();
  return true;
}

void LineCutter::Add(std::string_view part) {
  if (part.empty()) return;
  begun_ = true;
  // The rest of a refused line is not read.
  if (refusal_) return;
  if (!holds_) holds_ = part.find_first_not_of(" \t\v\f") != std::string_view::npos;
  if (auto refusal = cleaner_.Add(part)) {
    refusal->Line = number_;
    refusal_ = std::move(refusal);
  }
}

void LineCutter::End() {
  if (!refusal_) {
    if (auto refusal = cleaner_.End()) {
      refusal->Line = number_;
      refusal_ = std::move(refusal);
    }
  }
  ended_ = true;
  begun_ = false;
}
