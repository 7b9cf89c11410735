#pragma once
// The one check and cleaning of G-code text on its way to a machine: every job (a file, a queue
// message, an upload) and every typed command passes here, once, before anything is queued.
//
// A firmware acts on some bytes wherever they stand in the stream, inside comments too: Grbl's
// "!" holds the machine, its Ctrl-X resets it, Grbl 1.1 takes every byte from 0x80 as a command
// (a UTF-8 letter in a comment can open the safety door or switch coolant on). So comments, "( ... )"
// and ";" to the end of the line, are removed here; the firmware ignores them anyway. What stays
// must be plain G-code: no byte the firmware takes as a command, no control byte but tab, nothing
// outside ASCII, and no line longer than the firmware's line buffer. A comment inside a comment is
// refused: the machine would end both at the first ")" and take the rest as G-code. A line of
// the program delimiter "%" alone is dropped as a comment is (Grbl refuses it), unless the
// firmware takes "%" as a command, which is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/controllers/RealtimeCommands.h"

// What a machine's firmware makes of the bytes it is sent.
struct FirmwareTextRules {
  // The bytes it takes out of the stream as commands wherever they stand.
  const RealtimeCommands& Realtime;
  // The longest line it takes, counted as Grbl counts its line buffer: without spaces, comments
  // and the block delete "/", which it drops unread; 0 for no limit.
  size_t LineLimit = 0;
};

struct JobRefusal {
  // The line of the text (from 1), or 0 when the text as a whole is refused.
  int Line = 0;
  // Says what is wrong, as the predicate of a sentence: "holds NUL bytes", "is 313 characters
  // long ...".
  std::string Reason;

  // "line 12 holds ...", or "it holds ..." for the whole text.
  std::string Describe() const;
};

// A job as it goes to the machine: its lines cleaned, each ended by a line feed, one after the
// other in one text.
struct CleanJob {
  // The number of a closing line, which is no line of the job's text.
  static constexpr int ClosingLineNumber = 0;

  // 12 bytes a line: a job of millions of lines keeps one of these for each.
  struct Line {
    // Where the line ends in Text, its line feed included.
    std::uint32_t End;
    // Its number in the job's text, from 1.
    int Number;
    // How many of the job's lines are done once it is: every line that held anything counts
    // toward the job's progress, a line of comments only with the next line sent (the last
    // ones with the last).
    int Counted;
  };

  std::string Text;
  std::vector<Line> Lines;
  // The lines that count toward the job's progress.
  int CountedLines = 0;
};

class JobText {
 public:
  explicit JobText(FirmwareTextRules rules);

  // What no machine takes as a job: NUL bytes, a UTF-16 or UTF-32 byte-order mark.
  static std::optional<JobRefusal> CheckFile(std::string_view text);
  // True when the text holds nothing but white space.
  static bool IsBlank(std::string_view text);

  // The refusal of the program as a job, or nothing when the machine may take it.
  std::optional<JobRefusal> Check(std::string_view program) const;
  // The same check, making the job as the machine gets it. Lines end at a line feed, a carriage
  // return and line feed, or a lone carriage return; each is stripped of comments and white space
  // at both ends, with runs of spaces made one (tabs stay). A leading UTF-8 byte-order mark is no
  // part of the text. A program with no line left to send is refused. closingLine: a line of the
  // sender's own that ends the job (none when empty), numbered ClosingLineNumber, counting toward
  // nothing; it is not checked.
  std::optional<JobRefusal> Clean(std::string_view program, CleanJob& job, std::string_view closingLine = {}) const;
  // A typed command, which may hold several lines: refused as a job line would be, or cleaned
  // into out, each of its lines (an empty one too) ended by a line feed.
  std::optional<JobRefusal> CleanCommand(std::string_view command, std::string& out) const;

 private:
  std::optional<JobRefusal> Scan(std::string_view program, CleanJob* job, std::string_view closingLine) const;
  // Appends the cleaned line to out (nothing for a line of comments only); the refusal's Line is
  // left for the caller.
  std::optional<JobRefusal> CleanLine(std::string_view line, std::string& out) const;

  FirmwareTextRules rules_;
};
