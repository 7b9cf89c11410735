#include "feedwell/core/web/SettingsWrites.h"

#include <gtest/gtest.h>

namespace {

struct WriteCase {
  const char* name;
  std::string program;
  int line;  // 0: nothing found
  const char* shown;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class SettingsWriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWriteTable, FindsTheFirstLineThatWritesOrRestoresSettings) {
  const WriteCase& c = GetParam();
  const auto found = FindSettingsWrite(c.program);
  if (c.line == 0) {
    EXPECT_FALSE(found) << found->Describe();
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Line, c.line);
  EXPECT_EQ(found->Describe(), "line " + std::to_string(c.line) + " writes or restores the machine's settings (\"" +
                                   c.shown + "\"), which a job sent over the network may not do");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWriteTable,
    ::testing::Values(
        WriteCase{"Setting", "$20=0\n", 1, "$20="}, WriteCase{"SettingAfterMoves", "G0 X1\r\nG1 Y2\r\n$130=777\r\n", 3, "$130="},
        WriteCase{"RestoreAll", "$RST=*", 1, "$RST="}, WriteCase{"RestoreInLowerCase", "G0\n$rst=$\n", 2, "$RST="},
        WriteCase{"StartupLine", "$N0=G20", 1, "$N0="}, WriteCase{"StartupLineLowerCase", "$n1=G21", 1, "$N1="},
        WriteCase{"BuildInformation", "$I=my machine", 1, "$I="},
        WriteCase{"Spaces", "  $ 1 3 0 = 1", 1, "$130="}, WriteCase{"BlockDelete", "/$22=1", 1, "$22="},
        WriteCase{"CommentInside", "$2(x)0=0", 1, "$20="}, WriteCase{"CommentBefore", "(setup) $20 = 0 ; off", 1, "$20="},
        WriteCase{"RealtimeBytesInside", "$2?0!=~0", 1, "$20="}, WriteCase{"ByteBeyondAsciiInside", "$2\x85" "0=0", 1, "$20="},
        WriteCase{"ByteOrderMark", "\xEF\xBB\xBF$20=0", 1, "$20="}, WriteCase{"LoneCarriageReturns", "G0\rG1\r$20=0", 3, "$20="},
        WriteCase{"InsideAComment", "G0 X1 (then $20=0)\n", 0, ""}, WriteCase{"AfterASemicolon", "G0 ; $20=0\n", 0, ""},
        WriteCase{"CommentLine", "($130=1)\n", 0, ""}, WriteCase{"ViewSettings", "$$\n$#\n$G\n$I\n$N\n", 0, ""},
        WriteCase{"Jog", "$J=G91 X1 F100\n", 0, ""}, WriteCase{"HomingAndSleep", "$H\n$SLP\n$X\n$C\n", 0, ""},
        WriteCase{"NotAtTheLineStart", "G0 $20=0\n", 0, ""}, WriteCase{"SettingWithoutNumber", "$=1\n$N=1\n$R=1\n", 0, ""},
        WriteCase{"NoJob", "", 0, "" }),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
