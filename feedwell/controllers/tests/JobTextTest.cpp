// The one check and cleaning of job text, with the rules of the firmwares it is sent to: the
// survey of a job judged by the rules, and the lines its reader cleans from its copy, against the
// text read line by line as a machine meets it.
#include "feedwell/controllers/JobText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/JobReader.h"
#include "feedwell/controllers/JobSurvey.h"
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
  std::string reason = {};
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

struct Sent {
  std::string Text;
  int Number;
  int Counted;

  bool operator==(const Sent& other) const {
    return Text == other.Text && Number == other.Number && Counted == other.Counted;
  }
};

std::ostream& operator<<(std::ostream& out, const Sent& line) {
  return out << "{\"" << line.Text << "\", " << line.Number << ", " << line.Counted << "}";
}

// Every line the job's reader gives, batch after batch, as the machine gets them.
std::vector<Sent> ReadJob(const std::string& text, const std::string& closing = {}) {
  JobReader reader(MakeJobFile(text), closing);
  std::vector<Sent> sent;
  std::string batch;
  std::vector<CleanJob::Line> lines;
  while (reader.Next(batch, lines) == JobReader::Batch::Lines) {
    std::uint32_t begin = 0;
    for (const CleanJob::Line& line : lines) {
      EXPECT_EQ(batch[line.End - 1], '\n');
      sent.push_back({batch.substr(begin, line.End - begin - 1), line.Number, line.Counted});
      begin = line.End;
    }
  }
  return sent;
}

std::vector<std::string> TextsOf(const std::vector<Sent>& sent) {
  std::vector<std::string> texts;
  for (const Sent& line : sent) texts.push_back(line.Text);
  return texts;
}

// The text as a machine meets it, line by line, each line cleaned whole: what the survey and the
// reader must agree with. The lines it would send, or its refusal.
std::optional<JobRefusal> ReadLineByLine(std::string_view text, const FirmwareTextRules& rules, std::vector<Sent>& sent) {
  sent.clear();
  const auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
  if (starts(std::string_view("\xFF\xFE\0\0", 4)) || starts(std::string_view("\0\0\xFE\xFF", 4))) {
    return JobRefusal{0, "is UTF-32 text (it begins with a byte-order mark); save it as ASCII or UTF-8"};
  }
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    return JobRefusal{0, "is UTF-16 text (it begins with a byte-order mark); save it as ASCII or UTF-8"};
  }
  if (text.find('\0') != std::string_view::npos) return JobRefusal{0, "holds NUL bytes: it is not a G-code text"};
  if (starts("\xEF\xBB\xBF")) text.remove_prefix(3);
  LineCleaner cleaner(rules);
  int number = 0;
  int counted = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(start, end - start);
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    ++number;
    std::string out;
    cleaner.Begin(out);
    auto refusal = cleaner.Add(line);
    if (!refusal) refusal = cleaner.End();
    if (refusal) {
      refusal->Line = number;
      return refusal;
    }
    if (line.find_first_not_of(" \t\v\f") != std::string_view::npos) ++counted;
    if (!out.empty()) sent.push_back({out, number, counted});
  }
  if (sent.empty()) return JobRefusal{0, "holds no G-code line to send"};
  sent.back().Counted = counted;
  return std::nullopt;
}

bool operator==(const std::optional<JobRefusal>& a, const std::optional<JobRefusal>& b) {
  return a.has_value() == b.has_value() && (!a || (a->Line == b->Line && a->Reason == b->Reason));
}

std::string Shown(const std::optional<JobRefusal>& refusal) { return refusal ? refusal->Describe() : "(taken)"; }

TEST(JobText, Grbl1Table) {
  const JobText text({RealtimeCommands::Grbl1(), 79});
  for (const Case& c : kGrbl1Cases) {
    const std::optional<JobRefusal> refusal = text.Check(c.text);
    std::vector<Sent> expected;
    EXPECT_TRUE(refusal == ReadLineByLine(c.text, text.Rules(), expected)) << c.name << ": " << Shown(refusal);
    if (c.refusedLine < 0) {
      ASSERT_FALSE(refusal) << c.name << ": " << refusal->Describe();
      EXPECT_EQ(TextsOf(ReadJob(c.text)), c.lines) << c.name;
      continue;
    }
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal->Line, c.refusedLine) << c.name;
    EXPECT_EQ(refusal->Reason.rfind(c.reason, 0), 0u) << c.name << ": " << refusal->Reason;
  }
}

// The survey of a text in blocks of any size, or in parts that each begin a line (as a large file
// is read on several threads), is the survey of the whole.
JobSurvey SurveyInBlocks(std::string_view text, size_t block) {
  JobScanner scanner;
  for (size_t at = 0; at < text.size(); at += block) scanner.Add(text.substr(at, block));
  return scanner.Finish();
}

JobSurvey SurveyInParts(std::string_view text, size_t partAt) {
  // The first line start at or after partAt.
  size_t start = partAt;
  while (start < text.size() && start > 0 &&
         !(text[start - 1] == '\n' || (text[start - 1] == '\r' && text[start] != '\n'))) {
    ++start;
  }
  if (start == 0 || start >= text.size()) return JobScanner::Survey(text);
  JobSurvey whole = JobScanner::Survey(text.substr(0, start));
  JobScanner rest(false);
  rest.Add(text.substr(start));
  whole.Append(rest.Finish());
  return whole;
}

// Texts of the bytes that matter, at random: every rule, line end and comment against the text
// read line by line, through the survey whole, in blocks and in parts, and through the reader.
TEST(JobText, SurveyAndReaderAgreeWithTheTextReadLineByLine) {
  const std::string alphabet = "GX1.- ;()%/\t\r\n\n\n!?~@\x18\x07\xC3\xEF\xBB\xBF\xFE\xFF\v";
  const std::vector<FirmwareTextRules> rules = {{RealtimeCommands::Grbl1(), 79}, {RealtimeCommands::Grbl0(), 6},
                                                {RealtimeCommands::Smoothie(), 0}, {RealtimeCommands::TinyG(), 3},
                                                {RealtimeCommands::None(), 0}};
  std::mt19937 random(20240917);
  std::string texts;
  for (int round = 0; round < 20000; ++round) {
    const size_t length = random() % 40;
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    if (round % 7 == 0) text.insert(0, "\xEF\xBB\xBF");
    if (round % 13 == 0) text += std::string(1, '\0');
    const FirmwareTextRules& rule = rules[round % rules.size()];
    const JobText check(rule);
    std::vector<Sent> expected;
    const std::optional<JobRefusal> reference = ReadLineByLine(text, rule, expected);
    const std::string shown = ::testing::PrintToString(text);
    ASSERT_TRUE(check.Check(text) == reference) << shown << ": " << Shown(check.Check(text)) << " against "
                                                << Shown(reference);
    const size_t block = 1 + random() % 5;
    ASSERT_TRUE(check.Check(SurveyInBlocks(text, block)) == reference) << shown << " in blocks of " << block;
    const size_t part = text.empty() ? 0 : random() % text.size();
    ASSERT_TRUE(check.Check(SurveyInParts(text, part)) == reference) << shown << " in parts at " << part;
    // What a machine that reads no G-code refuses: a text that is no text, then a blank one.
    const JobSurvey survey = JobScanner::Survey(text);
    if (!survey.WholeRefusal) {
      EXPECT_EQ(survey.Blank, text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) << shown;
    }
    if (!reference) {
      ASSERT_EQ(ReadJob(text), expected) << shown;
    }
  }
}

TEST(JobText, EachFirmwareRefusesItsOwnRealtimeBytes) {
  // The controllers' own rules, through their check.
  const auto check = [](const ICNCController& controller, const std::string& text) {
    return controller.CheckToolpath(JobScanner::Survey(text)).has_value();
  };
  EXPECT_TRUE(check(Grbl0(), "G0 X1 @\n")) << "Grbl 0.9's safety door";
  EXPECT_FALSE(check(Grbl1(), "G0 X1 @\n")) << "no command on Grbl 1.1";
  EXPECT_TRUE(check(Grbl1(), "G0 X1 ~\n"));
  EXPECT_TRUE(check(Smoothie(), "G0 X1 !\n"));
  EXPECT_FALSE(check(Smoothie(), "G0 X1 %\n"));
  EXPECT_TRUE(check(TinyG(), "G0 X1 %\n")) << "TinyG's queue flush";
  EXPECT_FALSE(check(Smoothie(), kLongLine)) << "no line limit known for Smoothie";
  EXPECT_TRUE(check(Smoothie(), "G1 X" + std::string(FirmwareTextRules::kLongestLine, '1') + "\n"))
      << "a line is gathered whole before it goes out: Feedwell's own limit holds";
  EXPECT_TRUE(check(Grbl0(), kLongLine));
  EXPECT_FALSE(check(Grbl1(), "G0 X1 (" + std::string(500, 'c') + ")\n")) << "comments do not count";
}

TEST(JobText, ProgressCountsEveryLineThatHeldAnything) {
  EXPECT_EQ(JobScanner::Survey("(header)\n\nG0 X1\n(one)\n(two)\nG0 X2\n\n(end)\n").CountedLines, 6);
  EXPECT_EQ(ReadJob("(header)\n\nG0 X1\n(one)\n(two)\nG0 X2\n\n(end)\n"),
            (std::vector<Sent>{{"G0 X1", 3, 2}, {"G0 X2", 6, 6}}))
      << "the header with the first line; the comments before the last and those after it with it";
  EXPECT_EQ(JobScanner::Survey("%\nG0 X1\n%\n").CountedLines, 3) << "the program delimiters count as the comments do";
  EXPECT_EQ(ReadJob("%\nG0 X1\n%\n"), (std::vector<Sent>{{"G0 X1", 2, 3}}));
}

// A closing line of the sender's own follows the job's lines and counts toward nothing; a job
// larger than a batch comes in several, its numbers and counts going on from one to the next.
TEST(JobText, AClosingLineEndsTheJobAfterItsLastBatch) {
  std::string program;
  std::vector<Sent> expected;
  for (int i = 1; i <= 2500; ++i) {
    program += "G0 X" + std::to_string(i) + "\n";
    expected.push_back({"G0 X" + std::to_string(i), i, i});
  }
  program += "(end)\nG0 X0";
  expected.push_back({"G0 X0", 2502, 2502});
  expected.push_back({"G4 P0", CleanJob::ClosingLineNumber, 2502});
  EXPECT_EQ(ReadJob(program, "G4 P0"), expected);
  EXPECT_EQ(JobScanner::Survey(program).CountedLines, 2502);

  JobReader reader(MakeJobFile(program), "G4 P0");
  std::string batch;
  std::vector<CleanJob::Line> lines;
  ASSERT_EQ(reader.Next(batch, lines), JobReader::Batch::Lines);
  EXPECT_EQ(lines.size(), JobReader::kBatchLines);
}

// Jobs of the shortest lines and of every line end, larger than the reader's block and the
// survey's parts, with a carriage return and line feed where a block ends.
TEST(JobText, ShortLinesAndEveryLineEndAcrossBlocks) {
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    std::string program;
    std::vector<Sent> expected;
    for (int i = 1; program.size() < 200 * 1024; ++i) {
      const std::string line = "S" + std::to_string(i % 10);
      program += line + end;
      expected.push_back({line, i, i});
    }
    EXPECT_EQ(ReadJob(program), expected) << ::testing::PrintToString(end);
    const JobSurvey survey = SurveyInParts(program, program.size() / 2);
    EXPECT_EQ(survey.Lines, static_cast<int>(expected.size()));
    EXPECT_EQ(survey.LastSentLine, static_cast<int>(expected.size()));
    EXPECT_FALSE(JobText({RealtimeCommands::Grbl1(), 79}).Check(survey).has_value());
  }
  // Mixed line ends, with a carriage return and its line feed on either side of a block's end.
  std::string mixed(64 * 1024 - 1, ' ');
  mixed += "\r\nG0 X1\rG0 X2\nG0 X3\r\n\rG0 X4";
  EXPECT_EQ(ReadJob(mixed),
            (std::vector<Sent>{{"G0 X1", 2, 1}, {"G0 X2", 3, 2}, {"G0 X3", 4, 3}, {"G0 X4", 6, 4}}));
  for (size_t block : {size_t{64 * 1024 - 1}, size_t{64 * 1024}}) {
    const JobSurvey survey = SurveyInBlocks(mixed, block);
    EXPECT_EQ(survey.Lines, 6) << block;
    EXPECT_EQ(survey.CountedLines, 4) << block;
  }
}

// A job's lines go out while its copy is still being written, each line once it is whole; a copy
// that fails stops its reader with the reason.
TEST(JobText, TheReaderGoesAsFarAsTheCopyIsWrittenAndLearnsOfItsFailure) {
  const std::string text = "G0 X1\nG0 X2\nG0 X3\n";
  JobFile::Writer writer(text.size(), {0, 6});
  JobReader reader(writer.Publish(JobScanner::Survey(text)), "G4 P0");
  std::string batch;
  std::vector<CleanJob::Line> lines;
  EXPECT_EQ(reader.Next(batch, lines), JobReader::Batch::NotYet);
  writer.Write(0, text.substr(0, 6));
  ASSERT_EQ(reader.Next(batch, lines), JobReader::Batch::Lines);
  EXPECT_EQ(batch, "G0 X1\n");
  EXPECT_EQ(reader.Next(batch, lines), JobReader::Batch::NotYet);
  writer.Write(6, text.substr(6, 3));
  EXPECT_EQ(reader.Next(batch, lines), JobReader::Batch::NotYet) << "a line cut short waits for its end";
  writer.Write(9, text.substr(9));
  ASSERT_EQ(reader.Next(batch, lines), JobReader::Batch::Lines);
  EXPECT_EQ(batch, "G0 X2\nG0 X3\nG4 P0\n");
  EXPECT_EQ(reader.Next(batch, lines), JobReader::Batch::End);

  JobFile::Writer failing(text.size());
  JobReader stopped(failing.Publish(JobScanner::Survey(text)), "");
  failing.Write(0, text.substr(0, 6));
  failing.Fail("it changed while it was read");
  try {
    stopped.Next(batch, lines);
    ADD_FAILURE() << "a failed copy was read";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "it changed while it was read");
  }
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
