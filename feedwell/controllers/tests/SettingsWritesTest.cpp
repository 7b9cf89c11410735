/*
 * Checks which lines of a job are refused because they would write or restore a machine's
 * settings. A table runs each firmware's finder over short programs and compares the line number
 * and the full reason. A second test pads refused forms with more than 64 KiB of blanks and
 * comments; they must be refused as before, and with the padding in front JobReader must send the
 * same line. The last test asks real controllers for their check, so that finder, dialect and text
 * rules are tried together, as a job from the network meets them.
 */
#include "feedwell/controllers/SettingsWrites.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Emblaser1_2.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/JobReader.h"
#include "feedwell/controllers/Smoothie.h"
#include "feedwell/controllers/TinyG.h"

namespace {

// Chooses the finder in Find. Grbl and Grbl09 share one function and differ in the dialect passed
// to it.
enum class Firmware { Grbl, Grbl09, Smoothie, TinyG, Any };
// What the line found is refused for: a write, or a system command that only reads or acts.
enum class Found { Nothing, Write, OtherCommand };

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. Lines count from 1; a row that expects Nothing has 0 and an empty text,
// which are not looked at. The field shown is the part of the line that the reason quotes.
struct WriteCase {
  const char* name;
  Firmware firmware;
  std::string program;
  Found found;
  int line;
  const char* shown;
};

// GoogleTest calls this to print the parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

// Gives no value when the finder refuses no line of the program.
std::optional<JobRefusal> Find(Firmware firmware, std::string_view program) {
  switch (firmware) {
    case Firmware::Grbl:
      return FindGrblSettingsWrite(program, GrblDialect::Grbl11);
    case Firmware::Grbl09:
      return FindGrblSettingsWrite(program, GrblDialect::Grbl09);
    case Firmware::Smoothie:
      return FindSmoothieSettingsWrite(program);
    case Firmware::TinyG:
      return FindTinyGSettingsWrite(program);
    case Firmware::Any:
      // Leaves the switch for the return below. Without a default label, a compiler can warn when
      // a new firmware is not handled here.
      break;
  }
  return FindAnySettingsWrite(program);
}

class SettingsWriteTable : public ::testing::TestWithParam<WriteCase> {};

// Each firmware's forms, as it dispatches the line Feedwell sends (without comments).
TEST_P(SettingsWriteTable, FindsTheFirstLineThatWritesOrRestoresSettings) {
  const WriteCase& c = GetParam();
  const auto found = Find(c.firmware, c.program);
  if (c.found == Found::Nothing) {
    // The message is evaluated only when the expectation fails, and then found holds a value, so
    // the dereference is sound.
    EXPECT_FALSE(found) << found->Describe();
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Line, c.line);
  // The whole sentence is compared, so a change of wording in the finders has to be made here too.
  // Only Grbl09 expects the shorter list of commands, without $J= and $SLP; a system command
  // refused under Any, such as $XVM1000, expects the longer one.
  const std::string reason =
      c.found == Found::Write
          ? std::string("writes or restores the machine's settings (\"") + c.shown +
                "\"), which a job sent over the network may not do"
          : std::string("is a system command (\"") + c.shown + "\") other than those that only read or act (" +
                (c.firmware == Firmware::Grbl09 ? "$, $$, $#, $G, $I, $N, $C, $X, $H"
                                                : "$, $$, $#, $G, $I, $N, $C, $X, $H, $J=, $SLP") +
                "), which a job sent over the network may not hold";
  EXPECT_EQ(found->Reason, reason);
}

// Shorthand for the rows of the table and for the forms in the padding test.
constexpr Firmware G = Firmware::Grbl;
constexpr Firmware G09 = Firmware::Grbl09;
constexpr Firmware S = Firmware::Smoothie;
constexpr Firmware T = Firmware::TinyG;
constexpr Firmware A = Firmware::Any;
constexpr Found W = Found::Write;
constexpr Found O = Found::OtherCommand;
constexpr Found N = Found::Nothing;

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWriteTable,
    ::testing::Values(
        // Grbl: every "$" line but those that only read or act, as the firmware reads its numbers.
        WriteCase{"Setting", G, "$20=0\n", W, 1, "$20="},
        WriteCase{"SettingAfterMoves", G, "G0 X1\r\nG1 Y2\r\n$130=777\r\n", W, 3, "$130="},
        WriteCase{"SettingWithADecimalPoint", G, "$130.0=773", W, 1, "$130.0="},
        WriteCase{"SettingWithASign", G, "$+130=773", W, 1, "$+130="},
        WriteCase{"SettingWithLeadingZeros", G, "$0130=773", W, 1, "$0130="},
        WriteCase{"NegativeSetting", G, "$-126=773", W, 1, "$-126="},
        WriteCase{"StartupLine", G, "$N0=G20", W, 1, "$N0="},
        WriteCase{"StartupLineWithADecimalPoint", G, "$N0.0=G0X5", W, 1, "$N0.0="},
        WriteCase{"StartupLineLowerCase", G, "$n1=G21", W, 1, "$N1="},
        WriteCase{"BuildInformation", G, "$I=my machine", W, 1, "$I="},
        WriteCase{"RestoreAll", G, "$RST=*", W, 1, "$RST="},
        WriteCase{"RestoreInLowerCase", G, "G0\n$rst=$\n", W, 2, "$RST="},
        WriteCase{"Spaces", G, "  $ 1 3 0 = 1", W, 1, "$130="},
        WriteCase{"BlockDelete", G, "/$22=1", W, 1, "$22="},
        WriteCase{"CommentInside", G, "$2(x)0=0", W, 1, "$20="},
        WriteCase{"CommentBefore", G, "(setup) $20 = 0 ; off", W, 1, "$20="},
        WriteCase{"RealtimeBytesInside", G, "$2?0!=~0", W, 1, "$20="},
        // A line that the cleaning refuses never goes out; the text's own check refuses it.
        WriteCase{"ByteBeyondAsciiInside", G, "$2\x85" "0=0", N, 0, ""},
        WriteCase{"ByteOrderMark", G, "\xEF\xBB\xBF$20=0", W, 1, "$20="},
        WriteCase{"LoneCarriageReturns", G, "G0\rG1\r$20=0", W, 3, "$20="},
        WriteCase{"SettingWithoutNumber", G, "G0\n$=1\n", O, 2, "$=1"},
        WriteCase{"UnknownLetter", G, "$E\n", O, 1, "$E"},
        WriteCase{"RestoreOfNothing", G, "$RST=Q\n", O, 1, "$RST=Q"},
        WriteCase{"SettingsViewWithMore", G, "$$X\n", O, 1, "$$X"},
        WriteCase{"InsideAComment", G, "G0 X1 (then $20=0)\n", N, 0, ""},
        WriteCase{"AfterASemicolon", G, "G0 ; $20=0\n", N, 0, ""},
        WriteCase{"CommentLine", G, "($130=1)\n", N, 0, ""},
        WriteCase{"ReadsAndActs", G, "$\n$$\n$#\n$G\n$I\n$N\n$C\n$X\n$H\n$HX\n$J=G91 X1 F100\n$slp\n", N, 0, ""},
        WriteCase{"NotAtTheLineStart", G, "G0 $20=0\n", N, 0, ""},
        WriteCase{"OtherFirmwaresForms", G, "M500\nconfig-set sd x 1\n", N, 0, ""},
        WriteCase{"NoJob", G, "", N, 0, ""},
        // Read in the board's dialect: Grbl 0.9 has no jog and no sleep, and homes whatever follows.
        WriteCase{"JogIn09", G09, "$J=G91 X1 F100\n", O, 1, "$J=G91X1F100"},
        WriteCase{"SleepIn09", G09, "G0\n$SLP\n", O, 2, "$SLP"},
        WriteCase{"SettingIn09", G09, "$130.0=773", W, 1, "$130.0="},
        WriteCase{"StartupLineIn09", G09, "$N0=G1X900F100", W, 1, "$N0="},
        WriteCase{"ReadsAndActsIn09", G09, "$\n$$\n$#\n$G\n$I\n$N\n$C\n$X\n$H\n$HQ\n", N, 0, ""},
        // Smoothie: its settings saved (M500, wherever it stands), and its configuration written.
        WriteCase{"Save", S, "G0 X1\nM500\n", W, 2, "M500"},
        WriteCase{"SaveBehindMoves", S, "G1 X1 M500", W, 1, "G1 X1 M500"},
        WriteCase{"SaveAsStrtolReadsIt", S, "  m 0500.5", W, 1, "m 0500.5"},
        WriteCase{"ConfigurationWritten", S, "config-set sd alpha_steps_per_mm 80\n", W, 1, "config-set sd alpha_step"},
        WriteCase{"ConfigurationWrittenInUpperCase", S, "\tCONFIG-SET cache x 1\n", W, 1, "CONFIG-SET cache x 1"},
        WriteCase{"OtherCodes", S, "M5000\nM50\nM5010\nM503\nconfig-get sd x\nG1 X500\nM30\nG0 M30 G0\n", N, 0, ""},
        WriteCase{"LoadSaved", S, "G0\nM501\n", W, 2, "M501"},
        WriteCase{"DeleteSaved", S, "M502", W, 1, "M502"},
        WriteCase{"SaveToAFile", S, "M504 /sd/mine", W, 1, "M504 /sd/mine"},
        WriteCase{"WriteAFile", S, "M28 /sd/config", W, 1, "M28 /sd/config"},
        WriteCase{"DeleteAFile", S, "G0\nM30 config\n", W, 2, "M30 config"},
        WriteCase{"ConsoleCommandInACode", S, "M1000 rm /sd/config", W, 1, "M1000 rm /sd/config"},
        WriteCase{"ConsoleCommandInACodeInUpperCase", S, "M1000 SAVE", W, 1, "M1000 SAVE"},
        WriteCase{"ReadingConsoleCommandInACode", S, "M1000 ls /sd\nM1000 version\n", N, 0, ""},
        WriteCase{"ConsoleSave", S, "save", W, 1, "save"},
        WriteCase{"ConsoleSaveToAFile", S, "save /sd/mine", W, 1, "save /sd/mine"},
        WriteCase{"ConsoleLoad", S, "load /sd/mine", W, 1, "load /sd/mine"},
        WriteCase{"ConsoleUpload", S, "upload /sd/config", W, 1, "upload /sd/config"},
        WriteCase{"ConsoleRemove", S, "rm /sd/config", W, 1, "rm /sd/config"},
        WriteCase{"ConsoleMove", S, "mv /sd/a /sd/config", W, 1, "mv /sd/a /sd/config"},
        WriteCase{"ConsoleFolder", S, "mkdir /sd/x", W, 1, "mkdir /sd/x"},
        WriteCase{"ConsoleNamePrefix", S, "rmdir /sd/x", W, 1, "rmdir /sd/x"},
        WriteCase{"ConfigurationLoaded", S, "config-load sd", W, 1, "config-load sd"},
        WriteCase{"ConsoleReads", S, "ls /sd\ncat /sd/config\nversion\nconfig-get sd x\nmem\n", N, 0, ""},
        WriteCase{"SaveInComments", S, "(M500)\nG1 X1 ; M500\n", N, 0, ""},
        WriteCase{"GrblsForms", S, "$130=773\n", N, 0, ""},
        // TinyG: a value behind any of its separators.
        WriteCase{"Equals", T, "$xvm=1000\n", W, 1, "$xvm="},
        WriteCase{"Space", T, "G0 X1\n  $xvm 1000\n", W, 2, "$xvm 1000"},
        WriteCase{"Colon", T, "$xvm:1000", W, 1, "$xvm:1000"},
        WriteCase{"Bar", T, "$xvm|1000", W, 1, "$xvm|1000"},
        WriteCase{"Tab", T, "$xvm\t1000", W, 1, "$xvm\t1000"},
        WriteCase{"Defaults", T, "$defa=1", W, 1, "$defa="},
        WriteCase{"Reads", T, "$xvm\n$$\n$\n$x\n$xvm  \nG1 X1\n", N, 0, ""},
        // TinyG's JSON: any member given a value.
        WriteCase{"Json", T, "{\"xvm\":16000}", W, 1, "{\"xvm\":16000}"},
        WriteCase{"RelaxedJson", T, "G0\n{xvm:16000}\n", W, 2, "{xvm:16000}"},
        WriteCase{"JsonGroup", T, "{1:{ma:0}}", W, 1, "{1:{ma:0}}"},
        WriteCase{"JsonGroupBehindReads", T, "{\"x\":{\"am\":n, \"vm\":15000}}", W, 1, "{\"x\":{\"am\":n, \"vm\":15000"},
        WriteCase{"JsonString", T, "{\"gco\":\"x\"}", W, 1, "{\"gco\":\"x\"}"},
        WriteCase{"JsonTrue", T, "{sr:{posx:t}}", W, 1, "{sr:{posx:t}}"},
        WriteCase{"JsonDefaults", T, "{\"defa\":1}", W, 1, "{\"defa\":1}"},
        WriteCase{"JsonUnread", T, "{\"xvm\":16000", W, 1, "{\"xvm\":16000"},
        WriteCase{"JsonReads", T,
                  "{\"xvm\":null}\n{xvm:n}\n{\"xvm\":\"\"}\n{\"x\":n}\n{\"x\":{\"vm\":N}}\n{sr:n}\n{\"gc\":\"G1 X1\"}\n{}\n",
                  N, 0, ""},
        // No machine known yet: what any of them refuses.
        WriteCase{"AnyGrbl", A, "G0\n$130.0=773\n", W, 2, "$130.0="},
        WriteCase{"AnySmoothie", A, "M500\n", W, 1, "M500"},
        WriteCase{"AnyTinyG", A, "$xvm 1000\n", O, 1, "$XVM1000"},
        WriteCase{"AnyTinyGJson", A, "{xvm:16000}\n", W, 1, "{xvm:16000}"},
        WriteCase{"AnySmoothieConsole", A, "G0\nupload /sd/config\n", W, 2, "upload /sd/config"},
        WriteCase{"AnyReads", A, "$$\nG0 X1 ($20=0)\n$SLP\n$H\n", N, 0, ""}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The line after the job's first, as the job's reader sends it.
std::string SentSecondLine(const std::string& program) {
  // Goes through the real reader, so the result is the text after its cleaning, not the program's
  // own second line.
  JobReader reader(MakeJobFile(program), "");
  std::string batch;
  std::vector<CleanJob::Line> lines;
  std::string sent;
  while (reader.Next(batch, lines) == JobReader::Batch::Lines) {
    // The lines of a batch lie end to end, and End counts from the start of that batch, so begin
    // starts again at 0 for each one.
    std::uint32_t begin = 0;
    for (const CleanJob::Line& line : lines) {
      if (line.Number == 2) sent = batch.substr(begin, line.End - begin - 1);
      begin = line.End;
    }
  }
  return sent;
}

// Every refused form is refused however many blanks and comments stand in front of it or between
// its words: each line is judged whole, exactly as it goes out.
TEST(SettingsWrites, EveryRefusedFormIsRefusedBehindBlanksOfAnyLength) {
  // A line that must be refused, with the places where padding is put in.
  struct Form {
    Firmware firmware;
    // "`" marks where blanks or a comment may stand inside the line.
    std::string text;
  };
  // A form must be refused with its marks taken out as well. The rm form then reads rm/sd/x and
  // the config-set form config-setsdx1, which still count because the command's name is matched as
  // a prefix. Two forms, $xvm with a blank and M30, have a blank of their own beside the mark, so
  // their words stay apart in that run.
  const Form forms[] = {
      {G, "$`130=5"}, {G, "$130`=`5"}, {G09, "$`130=5"}, {G, "$N`0=`G0X5"}, {G09, "$N0=G1`X900F100"},
      {G, "$I=`x"}, {G09, "$I`=x"}, {G, "$`RST=$"}, {G, "$RST=`#"}, {G09, "$RST`=*"}, {G, "$`E"}, {G09, "$`J=X1F1"},
      {A, "$`130=5"},
      {S, "M`500"}, {S, "G1`X1`M500"}, {S, "M501"}, {S, "M`502"}, {S, "M504`/sd/x"}, {S, "M28`/sd/config"},
      {S, "M30 `config"}, {S, "M1000`rm`/sd/config"}, {S, "M1000`save"}, {S, "config-set`sd`x`1"},
      {S, "config-load`sd"}, {S, "save"}, {S, "load`/sd/x"}, {S, "upload`/sd/x"}, {S, "rm`/sd/x"},
      {S, "mv`/sd/a`/sd/b"}, {S, "mkdir`/sd/x"}, {A, "M`500"}, {A, "rm`/sd/x"},
      {T, "$xvm=`16000"}, {T, "$xvm `16000"}, {T, "$xvm:16000"}, {T, "$xvm|16000"}, {T, "$defa=1"},
      {T, "{\"xvm\":`16000}"}, {T, "{`xvm`:`16000`}"}, {T, "{1:`{ma:0}}"}, {A, "{xvm:`16000}"},
  };
  // Beyond any bound a line is read to: 64 KiB, two of the reader's blocks.
  const std::string pads[] = {
      std::string(64 * 1024 + 1, ' '),
      std::string(64 * 1024 + 1, '\t'),
      " (" + std::string(70 * 1024, 'x') + ") ",
      std::string(70 * 1024, ' ') + "(" + std::string(70 * 1024, 'x') + ")" + std::string(70 * 1024, '\t') + " ",
  };
  // Puts the given text in place of each mark. The search goes on behind what was put in, so the
  // inserted text is not searched again; an empty text just removes the marks.
  const auto replaced = [](std::string text, const std::string& by) {
    for (std::size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at + by.size())) {
      text.replace(at, 1, by);
    }
    return text;
  };
  for (const Form& form : forms) {
    const std::string bare = "G0 X1\n" + replaced(form.text, "");
    const auto refusal = Find(form.firmware, bare);
    // Has to be an ASSERT: the refusal is dereferenced here and again for each padding. A form
    // that fails therefore ends the whole test.
    ASSERT_TRUE(refusal) << form.text;
    ASSERT_EQ(refusal->Line, 2) << form.text;
    for (std::size_t p = 0; p < std::size(pads); ++p) {
      // Names the padding by its index, since the padding itself would put tens of thousands of
      // characters into the message.
      SCOPED_TRACE(form.text + " with blanks of kind " + std::to_string(p));
      const std::string& pad = pads[p];
      // In front: the same line goes out, and is refused alike.
      const std::string behind = "G0 X1\n" + pad + replaced(form.text, "") + "\n";
      const auto refusedBehind = Find(form.firmware, behind);
      ASSERT_TRUE(refusedBehind);
      EXPECT_EQ(refusedBehind->Line, 2);
      // Equal reasons also mean that the quoted text starts at the form and not in the padding.
      EXPECT_EQ(refusedBehind->Reason, refusal->Reason);
      // The refusal is only right if it judges what the machine would get, so the padded line must
      // also come out of the reader just like the bare one.
      EXPECT_EQ(SentSecondLine(behind), SentSecondLine(bare));
      // Between its words as well.
      const auto refusedInside = Find(form.firmware, "G0 X1\r\n" + pad + replaced(form.text, pad) + pad + "\r\n");
      ASSERT_TRUE(refusedInside);
      // The reason is not compared here: where the quoted text keeps its blanks, padding between
      // the words changes it.
      EXPECT_EQ(refusedInside->Line, 2);
    }
  }
}

// A controller's check of a job from the network refuses its firmware's settings writes, after its
// text rules.
TEST(SettingsWrites, EachControllerKindRefusesItsFirmwaresForms) {
  // A controller with the line at which each program below is refused.
  struct Case {
    const char* name;
    std::shared_ptr<ICNCController> controller;
    // The line refused of each form (0: taken), and of a line that the text rules refuse; whether
    // Grbl 1.1's jog is refused (Grbl 0.9 refuses it itself: no command of its that reads or acts).
    int grbl, smoothie, tinyG, textRule;
    bool jog;
  };
  // The expected lines differ, 1, 2 and 3, so a refusal at the wrong place shows. Smoothie takes
  // the $ forms, as they are not its own. TinyG refuses $N0.0= and the jog because it reads any $
  // name with a value as a setting. Emblaser answers like Grbl 0.9 and Emblaser 1.2 like Grbl 1.1.
  const Case cases[] = {
      {"Grbl 0.9", std::make_shared<Grbl0>(), 1, 0, 3, 1, true},
      {"Grbl 1.1", std::make_shared<Grbl1>(), 1, 0, 3, 1, false},
      {"Emblaser", std::make_shared<Emblaser>(), 1, 0, 3, 1, true},
      {"Emblaser 1.2", std::make_shared<Emblaser1_2>(), 1, 0, 3, 1, false},
      {"Smoothie", std::make_shared<Smoothie>(), 0, 2, 0, 1, false},
      {"TinyG", std::make_shared<TinyG>(), 1, 0, 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken from a newly made controller, with no connection opened.
    const ToolpathCheck check = c.controller->GetToolpathCheck();
    // Turns the result into a line number; 0 can stand for a job that is taken, since lines count
    // from 1.
    const auto refusedAt = [&](const std::string& program) {
      const auto refusal = check(program);
      return refusal ? refusal->Line : 0;
    };
    EXPECT_EQ(refusedAt("$N0.0=G0X5\n"), c.grbl);
    EXPECT_EQ(refusedAt("G1 X1\nM500\n"), c.smoothie);
    EXPECT_EQ(refusedAt("G1 X1\nG1 X2\n$xvm=1000\n"), c.tinyG);
    EXPECT_EQ(refusedAt("G1 X1 (?)\nG1 X2 ?\n"), c.textRule ? 2 : 0);
    EXPECT_EQ(refusedAt("$J=G91 X1 F100\n"), c.jog ? 1 : 0);
    // However far behind blanks the form stands.
    EXPECT_EQ(refusedAt("G0\n" + std::string(64 * 1024, ' ') + "$N0.0=G0X5\n"), c.grbl ? 2 : 0);
    // The same with tabs and Smoothie's form. The other controllers take M500, which is no
    // settings write in their firmware.
    EXPECT_EQ(refusedAt("G0\n" + std::string(64 * 1024, '\t') + "M500\n"), c.smoothie ? 2 : 0);
  }
}

}  // namespace
