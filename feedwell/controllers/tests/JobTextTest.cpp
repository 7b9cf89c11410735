// The one check and cleaning of job text, with the rules of the firmwares it is sent to.
#include "feedwell/controllers/JobText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/Smoothie.h"
#include "feedwell/controllers/TinyG.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  // The lines the machine gets, or the refusal: its line (0 for the whole text) and the start of
  // its reason.
  std::vector<std::string> lines;
  int refusedLine = -1;
  std::string reason;
};

const std::string kLongLine = "G1 X" + std::string(100, '1') + " (a comment does not count)";
const std::string k79 = "G1X" + std::string(76, '1');

// Grbl 1.1's rules: "?", "!", "~" and Ctrl-X wherever they stand; 79 characters a line.
const std::vector<Case> kGrbl1Cases = {
    {"each real-time character in comments", "G0 X1 (careful!)\n(resume~)\n(status?)\n(\x18)\nG0 X2 ; ?!~\n",
     {"G0 X1", "G0 X2"}},
    {"UTF-8 comments", "(\xC4\x84ngle)\nG0 X1 (\xC3\xA0 faire \xE2\x80\x93 1)\n", {"G0 X1"}},
    {"comment between words, spaces collapsed", "  G0   X1 (a) Y2  \t\n", {"G0 X1 Y2"}},
    {"unclosed comment runs to the line's end", "G0 X1 (note\nG0 X2\n", {"G0 X1", "G0 X2"}},
    {"semicolon inside a parenthesis", "G0 X1 (a;b) Y2\n", {"G0 X1 Y2"}},
    {"a UTF-8 byte-order mark is no part of the text", "\xEF\xBB\xBFG0 X1\n", {"G0 X1"}},
    {"line ends", "G0 X1\r\nG0 X2\rG0 X3\nG0\tX4", {"G0 X1", "G0 X2", "G0 X3", "G0\tX4"}},
    {"79 characters without spaces and comments", k79 + " " + std::string(40, ' ') + "(c)\n", {k79}},
    {"feed hold outside a comment", "G0 X1\nG0 X2!\n", {}, 2, "holds \"!\" outside a comment, which the machine"},
    {"status query outside a comment", "G0 X1?\n", {}, 1, "holds \"?\" outside a comment"},
    {"cycle start after a comment", "(c) ~\n", {}, 1, "holds \"~\" outside a comment"},
    {"soft reset outside a comment", "G0\x18 X1\n", {}, 1, "holds the byte 0x18 outside a comment"},
    {"control byte", "G0 X1\nG0\x07 X1\n", {}, 2, "holds the control byte 0x07"},
    {"form feed", "G0 X1\f\n", {}, 1, "holds the control byte 0x0C"},
    {"UTF-8 outside a comment", "G0 X1\n\n\nG0 \xC3\xA0\n", {}, 4, "holds the byte 0xC3, which is not ASCII"},
    {"Latin-1 outside a comment", "G0 X1 \xB0\n", {}, 1, "holds the byte 0xB0, which is not ASCII"},
    {"a line too long", "G0 X1\n" + kLongLine + "\n", {}, 2,
     "is 103 characters long without spaces and comments; the machine takes at most 79"},
    {"program delimiters are no lines to send", "%\nG0 X1\n % (end)\n", {"G0 X1"}},
    {"block delete does not count toward the limit", "/" + k79 + "\n", {"/" + k79}},
    {"a comment inside a comment", "G0 X1\nG0 X2 (a (b) c)\n", {}, 2, "holds a comment inside a comment"},
    {"a comment inside an unclosed comment", "G0 X2 (a (b\n", {}, 1, "holds a comment inside a comment"},
    {"NUL bytes", std::string("G0 X1\n\0G0 X2\n", 13), {}, 0, "holds NUL bytes"},
    {"UTF-16 little-endian", std::string("\xFF\xFEG\0 \0", 6), {}, 0, "is UTF-16 text"},
    {"UTF-16 big-endian", std::string("\xFE\xFF\0G", 4), {}, 0, "is UTF-16 text"},
    {"UTF-32 little-endian", std::string("\xFF\xFE\0\0G\0\0\0", 8), {}, 0, "is UTF-32 text"},
    {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0G", 8), {}, 0, "is UTF-32 text"},
    {"an empty job", "", {}, 0, "holds no G-code line to send"},
    {"a job of blank lines", "\r\n  \n\t\n", {}, 0, "holds no G-code line to send"},
    {"a job of comments only", "(one)\n; two\n", {}, 0, "holds no G-code line to send"},
};

std::vector<std::string> LinesOf(const CleanJob& job) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (const CleanJob::Line& line : job.Lines) {
    lines.push_back(job.Text.substr(begin, line.End - begin - 1));
    begin = line.End;
  }
  return lines;
}

TEST(JobText, Grbl1Table) {
  const JobText text({RealtimeCommands::Grbl1(), 79});
  for (const Case& c : kGrbl1Cases) {
    CleanJob job;
    const std::optional<JobRefusal> refusal = text.Clean(c.text, job);
    EXPECT_EQ(text.Check(c.text).has_value(), refusal.has_value()) << c.name << ": checking alone decides the same";
    if (c.refusedLine < 0) {
      ASSERT_FALSE(refusal) << c.name << ": " << refusal->Describe();
      EXPECT_EQ(LinesOf(job), c.lines) << c.name;
      continue;
    }
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal->Line, c.refusedLine) << c.name;
    EXPECT_EQ(refusal->Reason.rfind(c.reason, 0), 0u) << c.name << ": " << refusal->Reason;
  }
}

TEST(JobText, EachFirmwareRefusesItsOwnRealtimeBytes) {
  // The controllers' own rules, through their check.
  EXPECT_TRUE(Grbl0().CheckToolpath("G0 X1 @\n").has_value()) << "Grbl 0.9's safety door";
  EXPECT_FALSE(Grbl1().CheckToolpath("G0 X1 @\n").has_value()) << "no command on Grbl 1.1";
  EXPECT_TRUE(Grbl1().CheckToolpath("G0 X1 ~\n").has_value());
  EXPECT_TRUE(Smoothie().CheckToolpath("G0 X1 !\n").has_value());
  EXPECT_FALSE(Smoothie().CheckToolpath("G0 X1 %\n").has_value());
  EXPECT_TRUE(TinyG().CheckToolpath("G0 X1 %\n").has_value()) << "TinyG's queue flush";
  EXPECT_FALSE(Smoothie().CheckToolpath(kLongLine).has_value()) << "no line limit known for Smoothie";
  EXPECT_TRUE(Grbl0().CheckToolpath(kLongLine).has_value());
  EXPECT_FALSE(Grbl1().CheckToolpath("G0 X1 (" + std::string(500, 'c') + ")\n").has_value()) << "comments do not count";
}

TEST(JobText, ProgressCountsEveryLineThatHeldAnything) {
  const JobText text({RealtimeCommands::Grbl1(), 79});
  CleanJob job;
  ASSERT_FALSE(text.Clean("(header)\n\nG0 X1\n(one)\n(two)\nG0 X2\n\n(end)\n", job).has_value());
  ASSERT_EQ(job.Lines.size(), 2u);
  EXPECT_EQ(job.CountedLines, 6);
  EXPECT_EQ(job.Lines[0].Number, 3);
  EXPECT_EQ(job.Lines[0].Counted, 2) << "the header with the first line";
  EXPECT_EQ(job.Lines[1].Number, 6);
  EXPECT_EQ(job.Lines[1].Counted, 6) << "the comments before it and the last ones after it";

  ASSERT_FALSE(text.Clean("%\nG0 X1\n%\n", job).has_value());
  EXPECT_EQ(job.CountedLines, 3) << "the program delimiters count as the comments do";
  EXPECT_EQ(job.Lines.back().Counted, 3);
}

// A closing line of the sender's own follows the job's lines, counts toward nothing, and finds its
// room already made: a job of a gigabyte is not copied to make room for a few bytes.
TEST(JobText, AClosingLineEndsTheJobInTheRoomMadeForIt) {
  const JobText text({RealtimeCommands::Grbl1(), 79});
  CleanJob job;
  std::string program, cleaned;
  for (int i = 1; i <= 100; ++i) {
    program += "G0 X" + std::to_string(i) + "\n";
    cleaned += "G0 X" + std::to_string(i) + "\n";
  }
  program += "(end)\nG0 X0";
  ASSERT_FALSE(text.Clean(program, job, "G4 P0").has_value());
  EXPECT_EQ(job.Text, cleaned + "G0 X0\nG4 P0\n");
  ASSERT_EQ(job.Lines.size(), 102u);
  EXPECT_EQ(job.Lines.back().Number, CleanJob::ClosingLineNumber);
  EXPECT_EQ(job.Lines.back().End, job.Text.size());
  EXPECT_EQ(job.Lines.back().Counted, 102) << "no more than the job's own lines";
  EXPECT_EQ(job.CountedLines, 102);
  EXPECT_EQ(job.Text.capacity(), program.size() + 1 + 6) << "as reserved at first";
  EXPECT_EQ(job.Lines.capacity(), 101u + 1 + 1) << "a line for each line end and the last, and the closing one";
}

TEST(JobText, CommandsKeepTheirLinesAndAreRefusedAlike) {
  const JobText text({RealtimeCommands::Grbl1(), 79});
  std::string out;
  EXPECT_FALSE(text.CleanCommand("G0 X1 (marker)", out).has_value());
  EXPECT_EQ(out, "G0 X1\n");
  EXPECT_FALSE(text.CleanCommand("\nG0 X1", out).has_value());
  EXPECT_EQ(out, "\nG0 X1\n") << "a leading line break stays, for the queue to drop the text";
  EXPECT_FALSE(text.CleanCommand("G0 X1\r\nG0 X2\r\n", out).has_value());
  EXPECT_EQ(out, "G0 X1\nG0 X2\n");
  EXPECT_FALSE(text.CleanCommand("; note\n(more)\nG0 X1", out).has_value());
  EXPECT_EQ(out, "G0 X1\n") << "lines of comments only leave nothing in front of the command";
  EXPECT_FALSE(text.CleanCommand("(marker)", out).has_value());
  EXPECT_EQ(out, "");
  const std::optional<JobRefusal> refusal = text.CleanCommand("G0 X1!", out);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Describe(), "it holds \"!\" outside a comment, which the machine takes as a command wherever it stands");
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(text.CleanCommand("G0 \xC3\xA0", out).has_value());
}

}  // namespace
