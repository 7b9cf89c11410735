#pragma once
// The lines of a loaded job as the machine gets them, cleaned from its copy (JobFile) a block at a
// time as they go out: a job of any size costs a block and the lines of one batch while it runs.
// Each line carries its number in the job's text and the count of the job's lines done once it
// is (CleanJob::Line); a closing line of the sender's own follows the last. The job was checked
// whole as it was loaded, and its copy cannot change: its lines are cleaned here without the
// firmware's rules, cut as every reading of a job's lines cuts them (LineCutter).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/JobText.h"
#include "feedwell/controllers/LineCutter.h"

class JobReader {
 public:
  // At most so many lines, or about so many bytes of them, a batch.
  static constexpr std::size_t kBatchLines = 1000;
  static constexpr std::size_t kBatchBytes = 32 * 1024;

  enum class Batch {
    Lines,
    // The copy is not written that far yet: no line now, more later.
    NotYet,
    End,
  };

  // After the line, as it goes out, the machine answers nothing more (it sleeps).
  using EndRule = std::function<bool(std::string_view line)>;

  // closingLine: the sender's own line after the job's (none when empty), numbered
  // CleanJob::ClosingLineNumber, counting toward nothing; left out when the job's last line is one
  // that endsAnswers takes.
  JobReader(std::shared_ptr<const JobFile> job, std::string closingLine, EndRule endsAnswers = {});

  // Replaces text and lines with the next batch (line i is text from lines[i - 1].End, or 0, to
  // lines[i].End). Throws std::runtime_error (std::system_error when the copy cannot be read), the
  // reason as its message.
  Batch Next(std::string& text, std::vector<CleanJob::Line>& lines);
  // The job's lines have all been read, and its last one left the closing line out.
  bool LeftOutClosingLine() const { return leftOut_; }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  // The next block of the copy; false when nothing more is written yet, or at its end.
  bool ReadBlock();
  // The line the cutter ended joins the batch, unless nothing of it goes out.
  void TakeLine(std::string& text, std::vector<CleanJob::Line>& lines);

  std::shared_ptr<const JobFile> job_;
  std::string closingLine_;
  EndRule endsAnswers_;
  // The last line that went out so far, as it went.
  std::string lastLine_;
  bool leftOut_ = false;
  LineCutter cutter_;
  std::string block_;
  std::size_t blockSize_ = 0;
  std::size_t blockAt_ = 0;
  std::uint64_t offset_ = 0;
  // The lines done once the next one is sent.
  int counted_ = 0;
  bool closed_ = false;
};
