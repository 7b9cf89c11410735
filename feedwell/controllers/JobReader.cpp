#include "feedwell/controllers/JobReader.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

JobReader::JobReader(std::shared_ptr<const JobFile> job, std::string closingLine)
    : job_(std::move(job)), closingLine_(std::move(closingLine)), cleaner_({RealtimeCommands::None(), 0}) {}

bool JobReader::ReadBlock() {
  if (block_.empty()) block_.resize(kBlockBytes);
  const std::uint64_t start = offset_;
  blockSize_ = blockAt_ = 0;
  while (blockSize_ < block_.size()) {
    const std::size_t count = job_->Read(offset_, block_.data() + blockSize_, block_.size() - blockSize_);
    if (count == 0) break;
    blockSize_ += count;
    offset_ += count;
  }
  // The mark at the text's start is no part of its first line; it is whole in the first block.
  if (start == 0 && std::string_view(block_.data(), blockSize_).substr(0, 3) == kUtf8ByteOrderMark) {
    blockAt_ = kUtf8ByteOrderMark.size();
  }
  return blockSize_ > blockAt_;
}

JobReader::Batch JobReader::Next(std::string& text, std::vector<CleanJob::Line>& lines) {
  text.clear();
  lines.clear();
  if (closed_) return Batch::End;
  while (lines.size() < kBatchLines && text.size() < kBatchBytes) {
    if (blockAt_ == blockSize_ && !ReadBlock()) {
      // A line cut by what is written so far goes on once more is.
      if (offset_ < job_->Size()) return lines.empty() ? Batch::NotYet : Batch::Lines;
      if (begun_) EndLine(text, lines);
      if (!closingLine_.empty()) {
        text.append(closingLine_).push_back('\n');
        lines.push_back({static_cast<std::uint32_t>(text.size()), CleanJob::ClosingLineNumber,
                         job_->Survey().CountedLines});
      }
      closed_ = true;
      break;
    }
    const std::string_view block(block_.data(), blockSize_);
    if (afterReturn_) {
      afterReturn_ = false;
      if (block[blockAt_] == '\n') {
        ++blockAt_;
        continue;
      }
    }
    const auto end = std::find_if(block.begin() + blockAt_, block.end(), IsLineBreak);
    const auto breakAt = static_cast<std::size_t>(end - block.begin());
    AddPart(block.substr(blockAt_, breakAt - blockAt_));
    if (breakAt == blockSize_) {
      blockAt_ = blockSize_;
      continue;
    }
    EndLine(text, lines);
    // CR LF ends one line.
    blockAt_ = breakAt + 1;
    if (block[breakAt] == '\r') {
      if (blockAt_ == blockSize_) {
        afterReturn_ = true;
      } else if (block[blockAt_] == '\n') {
        ++blockAt_;
      }
    }
  }
  return lines.empty() ? Batch::End : Batch::Lines;
}

void JobReader::AddPart(std::string_view part) {
  if (!begun_) {
    line_.clear();
    cleaner_.Begin(line_);
    begun_ = true;
    holds_ = false;
  }
  if (!holds_) holds_ = part.find_first_not_of(" \t\v\f") != std::string_view::npos;
  if (auto refusal = cleaner_.Add(part)) {
    refusal->Line = number_;
    throw std::runtime_error(refusal->Describe());
  }
}

void JobReader::EndLine(std::string& text, std::vector<CleanJob::Line>& lines) {
  if (!begun_) AddPart({});
  begun_ = false;
  if (auto refusal = cleaner_.End()) {
    refusal->Line = number_;
    throw std::runtime_error(refusal->Describe());
  }
  if (holds_) ++counted_;
  if (!line_.empty()) {
    text.append(line_).push_back('\n');
    // The lines of comments after the last one sent count with it.
    const JobSurvey& survey = job_->Survey();
    lines.push_back({static_cast<std::uint32_t>(text.size()), number_,
                     number_ == survey.LastSentLine ? survey.CountedLines : counted_});
  }
  ++number_;
}
