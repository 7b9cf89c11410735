#pragma once
// The one check and cleaning of G-code text on its way to a machine: every job (a file, a queue
// message, an upload) and every typed command passes here before anything is queued.
//
// A firmware acts on some bytes wherever they stand in the stream, inside comments too: Grbl's
// "!" holds the machine, its Ctrl-X resets it, Grbl 1.1 takes every byte from 0x80 as a command
// (a UTF-8 letter in a comment can open the safety door or switch coolant on). So comments, "( ... )"
// and ";" to the end of the line, are removed (LineCleaner); the firmware ignores them anyway. What
// stays must be plain G-code: no byte the firmware takes as a command, no control byte but tab,
// nothing outside ASCII, and no line longer than the firmware's line buffer. A comment inside a
// comment is refused: the machine would end both at the first ")" and take the rest as G-code. A
// line of the program delimiter "%" alone is dropped as a comment is (Grbl refuses it), unless the
// firmware takes "%" as a command, which is refused.
//
// A job is judged on its survey (JobSurvey), made once as it is loaded: the refusal is the one the
// machine would meet first, reading the text line by line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feedwell/controllers/JobRefusal.h"
#include "feedwell/controllers/JobSurvey.h"
#include "feedwell/controllers/LineCleaner.h"

// A job's lines as they go to the machine: cleaned, each ended by a line feed, a batch of them one
// after the other in one text (JobReader).
struct CleanJob {
  // The number of a closing line, which is no line of the job's text.
  static constexpr int ClosingLineNumber = 0;

  struct Line {
    // Where the line ends in its batch's text, its line feed included.
    std::uint32_t End;
    // Its number in the job's text, from 1.
    int Number;
    // How many of the job's lines are done once it is: every line that held anything counts
    // toward the job's progress, a line of comments only with the next line sent (the last
    // ones with the last).
    int Counted;
  };
};

class JobText {
 public:
  explicit JobText(FirmwareTextRules rules);

  // What no machine takes as a job: NUL bytes, a UTF-16 or UTF-32 byte-order mark, nothing but
  // white space. A machine that does not read G-code (the DE-3) refuses nothing more.
  static std::optional<JobRefusal> CheckAny(const JobSurvey& survey);

  // The refusal of the surveyed program as a job, or nothing when the machine may take it: the
  // refusals of CheckAny but the blank text, then the firmware's, at the first line that breaks
  // its rules, then a program with no line left to send. A leading UTF-8 byte-order mark is no
  // part of the text; lines end at a line feed, a carriage return and line feed, or a lone
  // carriage return.
  std::optional<JobRefusal> Check(const JobSurvey& survey) const;
  std::optional<JobRefusal> Check(std::string_view program) const { return Check(JobScanner::Survey(program)); }
  // A typed command, which may hold several lines: refused as a job line would be, or cleaned
  // into out, each of its lines (an empty one too) ended by a line feed.
  std::optional<JobRefusal> CleanCommand(std::string_view command, std::string& out) const;

  const FirmwareTextRules& Rules() const { return rules_; }

 private:
  FirmwareTextRules rules_;
};
