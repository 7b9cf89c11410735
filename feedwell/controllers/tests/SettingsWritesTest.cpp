#include "feedwell/controllers/SettingsWrites.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/Smoothie.h"
#include "feedwell/controllers/TinyG.h"

namespace {

enum class Firmware { Grbl, Smoothie, TinyG, Any };
// What the line found is refused for: a write, or a system command that only reads or acts.
enum class Found { Nothing, Write, OtherCommand };

struct WriteCase {
  const char* name;
  Firmware firmware;
  std::string program;
  Found found;
  int line;
  const char* shown;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

std::optional<JobRefusal> Find(Firmware firmware, std::string_view program) {
  switch (firmware) {
    case Firmware::Grbl:
      return FindGrblSettingsWrite(program);
    case Firmware::Smoothie:
      return FindSmoothieSettingsWrite(program);
    case Firmware::TinyG:
      return FindTinyGSettingsWrite(program);
    case Firmware::Any:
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
    EXPECT_FALSE(found) << found->Describe();
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Line, c.line);
  const std::string reason =
      c.found == Found::Write
          ? std::string("writes or restores the machine's settings (\"") + c.shown +
                "\"), which a job sent over the network may not do"
          : std::string("is a system command (\"") + c.shown +
                "\") other than those that only read or act ($, $$, $#, $G, $I, $N, $C, $X, $H, $J=, $SLP), which a "
                "job sent over the network may not hold";
  EXPECT_EQ(found->Reason, reason);
}

constexpr Firmware G = Firmware::Grbl;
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
        WriteCase{"ByteBeyondAsciiInside", G, "$2\x85" "0=0", W, 1, "$20="},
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
        // Smoothie: its settings saved (M500, wherever it stands), and its configuration written.
        WriteCase{"Save", S, "G0 X1\nM500\n", W, 2, "M500"},
        WriteCase{"SaveBehindMoves", S, "G1 X1 M500", W, 1, "G1 X1 M500"},
        WriteCase{"SaveAsStrtolReadsIt", S, "  m 0500.5", W, 1, "m 0500.5"},
        WriteCase{"ConfigurationWritten", S, "config-set sd alpha_steps_per_mm 80\n", W, 1, "config-set sd alpha_step"},
        WriteCase{"ConfigurationWrittenInUpperCase", S, "\tCONFIG-SET cache x 1\n", W, 1, "CONFIG-SET cache x 1"},
        WriteCase{"OtherCodes", S, "M5000\nM50\nM501\nM503\nconfig-get sd x\nG1 X500\n", N, 0, ""},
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
        // No machine known yet: what any of them refuses.
        WriteCase{"AnyGrbl", A, "G0\n$130.0=773\n", W, 2, "$130.0="},
        WriteCase{"AnySmoothie", A, "M500\n", W, 1, "M500"},
        WriteCase{"AnyTinyG", A, "$xvm 1000\n", O, 1, "$XVM1000"},
        WriteCase{"AnyReads", A, "$$\nG0 X1 ($20=0)\n$SLP\n$H\n", N, 0, ""}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A controller's check of a job from the network refuses its firmware's settings writes, after its
// text rules.
TEST(SettingsWrites, EachControllerKindRefusesItsFirmwaresForms) {
  struct Case {
    const char* name;
    std::shared_ptr<ICNCController> controller;
    // The line refused of each form (0: taken), and of a line that the text rules refuse.
    int grbl, smoothie, tinyG, textRule;
  };
  const Case cases[] = {
      {"Grbl 0.9", std::make_shared<Grbl0>(), 1, 0, 3, 1},  {"Grbl 1.1", std::make_shared<Grbl1>(), 1, 0, 3, 1},
      {"Emblaser", std::make_shared<Emblaser>(), 1, 0, 3, 1}, {"Smoothie", std::make_shared<Smoothie>(), 0, 2, 0, 1},
      {"TinyG", std::make_shared<TinyG>(), 1, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolpathCheck check = c.controller->GetToolpathCheck();
    const auto refusedAt = [&](const std::string& program) {
      const auto refusal = check(program);
      return refusal ? refusal->Line : 0;
    };
    EXPECT_EQ(refusedAt("$N0.0=G0X5\n"), c.grbl);
    EXPECT_EQ(refusedAt("G1 X1\nM500\n"), c.smoothie);
    EXPECT_EQ(refusedAt("G1 X1\nG1 X2\n$xvm=1000\n"), c.tinyG);
    EXPECT_EQ(refusedAt("G1 X1 (?)\nG1 X2 ?\n"), c.textRule ? 2 : 0);
  }
}

}  // namespace
