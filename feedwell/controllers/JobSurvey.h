#pragma once
// What one reading of a job's text finds in it, whatever machine it goes to: where each byte first
// stands outside comments, the lines longer than every line before them, what no machine takes,
// and the counts of its lines. JobText judges a survey by a firmware's rules at once, so a job is
// read once, as it is loaded, however often the controller changes before it runs.
//
// The reading is the one pass over every byte of a job before its first line goes out, so it is
// built for speed: the bytes of plain G-code (letters, digits, spaces) cost a table look-up each;
// a byte is looked at more closely only the first time it stands outside a comment, and at the
// few bytes that shape a line (line ends, comments, "/", "%"). Texts surveyed one after the other
// join into the survey of the whole (Append), so the parts of a large file can be read on several
// threads, each part beginning a line.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "feedwell/controllers/JobRefusal.h"

struct JobSurvey {
  static constexpr std::uint64_t kNowhere = UINT64_MAX;

  // A place in the text: its byte offset (for the order of places) and its line, from 1.
  struct Place {
    std::uint64_t Offset = kNowhere;
    int Line = 0;

    bool Found() const { return Offset != kNowhere; }
  };
  // A line that is longer, counted as Grbl counts it (without spaces, comments and "/"), than every
  // line before it; End is the place of its line end.
  struct LongLine {
    int Line;
    std::uint64_t Kept;
    std::uint64_t End;
  };

  // What refuses the whole text on every machine, before anything else: a UTF-16 or UTF-32
  // byte-order mark, NUL bytes.
  std::optional<JobRefusal> WholeRefusal;
  // Nothing but white space (a UTF-8 byte-order mark is no white space).
  bool Blank = true;
  // A byte that no machine takes outside a comment (a control byte, one outside ASCII), or a
  // comment inside a comment, was found; nothing more is noted after it but the two above.
  bool Stopped = false;
  // Outside comments, where each byte first stands (up to where the survey stopped).
  std::array<Place, 256> First;
  Place NestedComment;
  std::vector<LongLine> Longest;
  // The bytes read, the lines, those that count toward the job's progress (every line that holds
  // anything but white space), those that send something once cleaned, and the last of these.
  std::uint64_t Bytes = 0;
  int Lines = 0;
  int CountedLines = 0;
  int SentLines = 0;
  int LastSentLine = 0;

  // The survey of this text followed by the one next surveys, which begins a line.
  void Append(const JobSurvey& next);
};

// Surveys a text given in blocks, in order.
class JobScanner {
 public:
  // textStart: the blocks begin the job's text, where its byte-order mark would be; else they
  // continue a text at the start of a line.
  explicit JobScanner(bool textStart = true);

  void Add(std::string_view block);
  // The survey of every block added; the scanner is done with.
  JobSurvey Finish();

  // The survey of a whole text in one block.
  static JobSurvey Survey(std::string_view text);

 private:
  // How each byte is read outside comments: a plain byte counts toward the line's length (1) or
  // does not (0, spaces and tabs); one with kLook is looked at closely. Each scanner keeps its own
  // table, since a byte loses kLook once its first place is noted.
  static constexpr std::uint8_t kLook = 0x80;

  // The first bytes of the text, once known: its marks, then the bytes as any block's.
  void ReadHead();
  void Read(std::string_view block);
  void ReadBody(const unsigned char* at, const unsigned char* end);
  // Closely at one byte outside comments, or at a comment's or a line's end; the next byte to read.
  const unsigned char* Look(const unsigned char* at, const unsigned char* end);
  // After the survey stopped: NUL bytes, and whether the text is blank.
  void ReadAfterStop(const unsigned char* at, const unsigned char* end);
  // The line that ends at this offset is done.
  void EndLine(std::uint64_t end);
  void Note(JobSurvey::Place& place, const unsigned char* at);
  void Stop();
  std::uint64_t OffsetOf(const unsigned char* at) const { return blockOffset_ + (at - blockStart_); }

  JobSurvey survey_;
  std::array<std::uint8_t, 256> kinds_;
  // Until the first bytes of the text are known: those seen so far, at most 4.
  bool headPending_;
  std::array<char, 4> head_{};
  std::size_t headSize_ = 0;
  // Where the block being read begins in the text.
  std::uint64_t blockOffset_ = 0;
  const unsigned char* blockStart_ = nullptr;
  // The line being read.
  std::uint64_t lineStart_ = 0;
  std::uint64_t kept_ = 0;
  bool slashed_ = false;
  bool percent_ = false;
  bool nonBlank_ = false;
  bool inComment_ = false;
  bool inTail_ = false;
  // The last block ended with a carriage return: a line feed that begins the next is part of it.
  bool afterReturn_ = false;
};
