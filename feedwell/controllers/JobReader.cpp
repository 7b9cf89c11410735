/*
 * Turns the stored copy into batches of cleaned lines. Next feeds the current block to the cutter,
 * which keeps an unfinished line across blocks and calls, and fetches another block only once this
 * one is used up. When the whole job is read, the closing line is added unless the job's last line
 * rules it out, and later calls give End.
 */
#include "feedwell/controllers/JobReader.h"

#include <stdexcept>
#include <utility>

JobReader::JobReader(std::shared_ptr<const JobFile> job, std::string closingLine, EndRule endsAnswers)
    : job_(std::move(job)), closingLine_(std::move(closingLine)), endsAnswers_(std::move(endsAnswers)) {}

bool JobReader::ReadBlock() {
  if (block_.empty()) block_.resize(kBlockBytes);
  blockSize_ = blockAt_ = 0;
  // Read stops at the end of a part, so it is asked again until the block is full or nothing more
  // is there yet.
  while (blockSize_ < block_.size()) {
    const std::size_t count = job_->Read(offset_, block_.data() + blockSize_, block_.size() - blockSize_);
    if (count == 0) break;
    blockSize_ += count;
    offset_ += count;
  }
  return blockSize_ > 0;
}

JobReader::Batch JobReader::Next(std::string& text, std::vector<CleanJob::Line>& lines) {
  text.clear();
  lines.clear();
  if (closed_) return Batch::End;
  while (lines.size() < kBatchLines && text.size() < kBatchBytes) {
    if (blockAt_ == blockSize_ && !ReadBlock()) {
      // A line cut by what is written so far goes on once more is.
      if (offset_ < job_->Size()) return lines.empty() ? Batch::NotYet : Batch::Lines;
      if (cutter_.Finish()) TakeLine(text, lines);
      // Judged on the last line exactly as it went out, however long it was in the text.
      leftOut_ = !closingLine_.empty() && endsAnswers_ && endsAnswers_(lastLine_);
      if (!closingLine_.empty() && !leftOut_) {
        text.append(closingLine_).push_back('\n');
        lines.push_back({static_cast<std::uint32_t>(text.size()), CleanJob::ClosingLineNumber,
                         job_->Survey().CountedLines});
      }
      closed_ = true;
      break;
    }
    blockAt_ += cutter_.Cut(std::string_view(block_.data() + blockAt_, blockSize_ - blockAt_));
    if (cutter_.Ended()) TakeLine(text, lines);
  }
  return lines.empty() ? Batch::End : Batch::Lines;
}

void JobReader::TakeLine(std::string& text, std::vector<CleanJob::Line>& lines) {
  if (const std::optional<JobRefusal>& refusal = cutter_.Refusal()) throw std::runtime_error(refusal->Describe());
  // Counted before the return for lines that send nothing, so that these count with the next line
  // sent: in a job of a comment, G0, a comment and G1, G0 carries 2 and G1 carries 4.
  if (cutter_.Holds()) ++counted_;
  const std::string& line = cutter_.Text();
  if (line.empty()) return;
  text.append(line).push_back('\n');
  lastLine_.assign(line);
  // The lines of comments after the last one sent count with it.
  const JobSurvey& survey = job_->Survey();
  const int number = cutter_.Number();
  lines.push_back({static_cast<std::uint32_t>(text.size()), number,
                   number == survey.LastSentLine ? survey.CountedLines : counted_});
}
