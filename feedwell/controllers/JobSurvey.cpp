#include "feedwell/controllers/JobSurvey.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsWhite(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// Where a comment's body ends, or may hold what matters: its end, a comment inside it, the line's
// end, a NUL byte.
struct CommentStops {
  std::array<bool, 256> stops{};
  CommentStops() {
    for (const unsigned char byte : {')', '(', '\r', '\n', '\0'}) stops[byte] = true;
  }
};
const CommentStops kCommentStops;

// Where the rest of a line after ";" ends: the line's end, a NUL byte.
bool EndsTail(unsigned char byte) { return byte == '\r' || byte == '\n' || byte == '\0'; }

}  // namespace

void JobSurvey::Append(const JobSurvey& next) {
  const std::uint64_t base = Bytes;
  const int lines = Lines;
  Bytes += next.Bytes;
  Lines += next.Lines;
  if (WholeRefusal) return;
  if (next.WholeRefusal) {
    WholeRefusal = next.WholeRefusal;
    return;
  }
  Blank = Blank && next.Blank;
  // What follows a stop is never looked at.
  if (Stopped) return;
  const auto shifted = [&](const Place& place) {
    return place.Found() ? Place{place.Offset + base, place.Line + lines} : place;
  };
  for (std::size_t byte = 0; byte < First.size(); ++byte) {
    if (!First[byte].Found()) First[byte] = shifted(next.First[byte]);
  }
  if (!NestedComment.Found()) NestedComment = shifted(next.NestedComment);
  for (const LongLine& line : next.Longest) {
    if (line.Kept > (Longest.empty() ? 0 : Longest.back().Kept)) {
      Longest.push_back({line.Line + lines, line.Kept, line.End + base});
    }
  }
  CountedLines += next.CountedLines;
  SentLines += next.SentLines;
  if (next.SentLines > 0) {
    LastSentLine = next.LastSentLine + lines;
  }
  Stopped = next.Stopped;
}

JobScanner::JobScanner(bool textStart) : headPending_(textStart) {
  // Every byte is looked at the first time it stands outside a comment, so that its first place is
  // noted; spaces and tabs never (no firmware takes them as commands), and the bytes that shape a
  // line every time.
  kinds_.fill(kLook | 1);
  kinds_[' '] = kinds_['\t'] = 0;
  for (const unsigned char byte : {'\r', '\n', '\0', '(', ';', '/', '%'}) kinds_[byte] = kLook;
}

JobSurvey JobScanner::Survey(std::string_view text) {
  JobScanner scanner;
  scanner.Add(text);
  return scanner.Finish();
}

void JobScanner::Add(std::string_view block) {
  if (headPending_) {
    // The marks at the text's start are judged on its first four bytes.
    const std::size_t taken = std::min(head_.size() - headSize_, block.size());
    std::memcpy(head_.data() + headSize_, block.data(), taken);
    headSize_ += taken;
    block.remove_prefix(taken);
    if (headSize_ < head_.size()) return;
    ReadHead();
  }
  Read(block);
}

void JobScanner::ReadHead() {
  headPending_ = false;
  std::string_view head(head_.data(), headSize_);
  // UTF-32 first: its little-endian mark begins as UTF-16's does. Both hold NUL bytes as well.
  if (StartsWith(head, std::string_view("\xFF\xFE\0\0", 4)) || StartsWith(head, std::string_view("\0\0\xFE\xFF", 4))) {
    survey_.WholeRefusal = JobRefusal{0, "is UTF-32 text (it begins with a byte-order mark); save it as ASCII or UTF-8"};
  } else if (StartsWith(head, "\xFF\xFE") || StartsWith(head, "\xFE\xFF")) {
    survey_.WholeRefusal = JobRefusal{0, "is UTF-16 text (it begins with a byte-order mark); save it as ASCII or UTF-8"};
  } else if (StartsWith(head, kUtf8ByteOrderMark)) {
    // No part of the text's lines.
    survey_.Blank = false;
    survey_.Bytes += kUtf8ByteOrderMark.size();
    lineStart_ = survey_.Bytes;
    head.remove_prefix(kUtf8ByteOrderMark.size());
  }
  Read(head);
}

void JobScanner::Read(std::string_view block) {
  const auto* at = reinterpret_cast<const unsigned char*>(block.data());
  const auto* end = at + block.size();
  blockOffset_ = survey_.Bytes;
  blockStart_ = at;
  survey_.Bytes += block.size();
  if (survey_.WholeRefusal) return;
  if (survey_.Stopped) {
    ReadAfterStop(at, end);
    return;
  }
  if (afterReturn_ && at < end) {
    afterReturn_ = false;
    if (*at == '\n') {
      ++at;
      lineStart_ = OffsetOf(at);
    }
  }
  ReadBody(at, end);
}

void JobScanner::ReadBody(const unsigned char* at, const unsigned char* end) {
  while (at < end) {
    if (inComment_) {
      while (at < end && !kCommentStops.stops[*at]) ++at;
      if (at == end) return;
      if (*at == ')') {
        inComment_ = false;
        ++at;
        continue;
      }
      if (*at == '(') {
        Note(survey_.NestedComment, at);
        Stop();
        ReadAfterStop(at, end);
        return;
      }
    } else if (inTail_) {
      while (at < end && !EndsTail(*at)) ++at;
      if (at == end) return;
    } else {
      // The plain bytes of G-code and their line feeds, the most of every job.
      for (;;) {
        std::uint64_t kept = kept_;
        while (at < end) {
          const std::uint8_t kind = kinds_[*at];
          if (kind & kLook) break;
          kept += kind;
          ++at;
        }
        kept_ = kept;
        if (at == end) return;
        if (*at != '\n') break;
        EndLine(OffsetOf(at));
        lineStart_ = OffsetOf(++at);
      }
    }
    at = Look(at, end);
    if (survey_.WholeRefusal) return;
    if (survey_.Stopped) {
      ReadAfterStop(at, end);
      return;
    }
  }
}

const unsigned char* JobScanner::Look(const unsigned char* at, const unsigned char* end) {
  const unsigned char byte = *at;
  switch (byte) {
    case '\n':
      EndLine(OffsetOf(at));
      lineStart_ = OffsetOf(at + 1);
      return at + 1;
    case '\r':
      EndLine(OffsetOf(at));
      // A line feed after it is part of the same line end; a block may end between them.
      if (at + 1 == end) {
        afterReturn_ = true;
      } else if (at[1] == '\n') {
        ++at;
      }
      lineStart_ = OffsetOf(at + 1);
      return at + 1;
    case '\0':
      survey_.WholeRefusal = JobRefusal{0, "holds NUL bytes: it is not a G-code text"};
      return end;
    default:
      break;
  }
  switch (byte) {
    case '(':
      nonBlank_ = inComment_ = true;
      return at + 1;
    case ';':
      nonBlank_ = inTail_ = true;
      return at + 1;
    case '/':
      // The block delete is sent, and does not count toward the line's length.
      slashed_ = true;
      break;
    case '%':
      percent_ = true;
      ++kept_;
      break;
    default:
      if (byte < 0x20 || byte >= 0x7F) {
        // A control byte or one outside ASCII: no machine takes it here.
        if (!IsWhite(byte)) nonBlank_ = true;
        Note(survey_.First[byte], at);
        Stop();
        return at + 1;
      }
      // Its first place is noted; from now on it is a plain byte.
      kinds_[byte] = 1;
      ++kept_;
      break;
  }
  if (!survey_.First[byte].Found()) Note(survey_.First[byte], at);
  return at + 1;
}

void JobScanner::ReadAfterStop(const unsigned char* at, const unsigned char* end) {
  if (survey_.WholeRefusal || at >= end) return;
  if (std::memchr(at, '\0', static_cast<std::size_t>(end - at)) != nullptr) {
    survey_.WholeRefusal = JobRefusal{0, "holds NUL bytes: it is not a G-code text"};
    return;
  }
  if (survey_.Blank) survey_.Blank = std::all_of(at, end, IsWhite);
}

void JobScanner::EndLine(std::uint64_t end) {
  JobSurvey& survey = survey_;
  ++survey.Lines;
  const bool holds = nonBlank_ || kept_ > 0 || slashed_;
  if (holds) {
    ++survey.CountedLines;
    survey.Blank = false;
  }
  // Once cleaned, the line sends what stands outside its comments, unless that is the program
  // delimiter "%" alone.
  const bool sends = (kept_ > 0 || slashed_) && !(kept_ == 1 && !slashed_ && percent_);
  if (sends) {
    ++survey.SentLines;
    survey.LastSentLine = survey.Lines;
  }
  if (kept_ > (survey.Longest.empty() ? 0 : survey.Longest.back().Kept)) {
    survey.Longest.push_back({survey.Lines, kept_, end});
  }
  kept_ = 0;
  slashed_ = percent_ = nonBlank_ = inComment_ = inTail_ = false;
}

void JobScanner::Note(JobSurvey::Place& place, const unsigned char* at) {
  place = {OffsetOf(at), survey_.Lines + 1};
}

void JobScanner::Stop() {
  // What the line held so far tells whether the text is blank.
  if (nonBlank_ || kept_ > 0 || slashed_) survey_.Blank = false;
  survey_.Stopped = true;
}

JobSurvey JobScanner::Finish() {
  if (headPending_) ReadHead();
  if (!survey_.WholeRefusal && !survey_.Stopped && survey_.Bytes > lineStart_) EndLine(survey_.Bytes);
  return std::move(survey_);
}
