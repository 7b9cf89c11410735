/*
 * Pins down how a line starting with "$" is read in two Grbl dialects. A first table builds a
 * command from a line and a dialect, then compares its kind, the machine state it is taken in and
 * the setting number it names. The two tests after it check what is derived from that reading:
 * whether settings get written, what runs afterwards, what is kept and whether motion may follow.
 * A command is built afresh from its text for each check, so rows share no state and can be added
 * or reordered freely.
 */
#include "feedwell/controllers/GrblSystemCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Kind = GrblSystemCommand::Kind;
using Taken = GrblSystemCommand::Taken;

// One row of the reading table. The line is a std::string so that a row can be put together by
// concatenation, as the overlong one is.
struct ReadingCase {
  std::string line;
  GrblDialect dialect;
  Kind kind;
  Taken taken;
  // A row that leaves this out still makes a claim: the command must report no setting number.
  std::optional<int> setting = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadingCase. Without it, a failing row would be shown as raw bytes instead of its line and
// dialect.
void PrintTo(const ReadingCase& c, std::ostream* out) {
  *out << '"' << c.line << "\" in " << (c.dialect == GrblDialect::Grbl09 ? "0.9" : "1.1");
}

class GrblSystemCommandTable : public ::testing::TestWithParam<ReadingCase> {};

// A line as the firmware dispatches it: what it does, and when the firmware takes it.
TEST_P(GrblSystemCommandTable, ReadsTheLineAsTheFirmwareDispatchesIt) {
  const ReadingCase& c = GetParam();
  const GrblSystemCommand command(c.line, c.dialect);
  // The checks are EXPECT rather than ASSERT, so a misread line shows its wrong kind, state and
  // setting in one run.
  EXPECT_EQ(command.What(), c.kind);
  EXPECT_EQ(command.WhenTaken(), c.taken);
  // Compares optionals, so setting 0 and no setting differ: "$.5=1" must give 0, while "$-126=1"
  // must give none although it is still a WriteSetting.
  EXPECT_EQ(command.Setting(), c.setting);
}

constexpr GrblDialect V09 = GrblDialect::Grbl09;
constexpr GrblDialect V11 = GrblDialect::Grbl11;

// Many rows come in near pairs that mark a boundary. "$HQ" homes in 0.9 but is refused in 1.1;
// "$255=1" is a write and "$256=1" is refused; "$130.9=773" drops the fraction and names 130. A
// refused line is expected AtRest, even a jog: the last row is 8 + 80 = 88 characters long and so
// loses the IdleOrJogging of a shorter "$J=". Lines that are no system command are AnyTime.
INSTANTIATE_TEST_SUITE_P(
    Lines, GrblSystemCommandTable,
    ::testing::Values(
        ReadingCase{"G1 X1\n", V11, Kind::None, Taken::AnyTime}, ReadingCase{"  G4 P0", V09, Kind::None, Taken::AnyTime},
        ReadingCase{"", V11, Kind::None, Taken::AnyTime}, ReadingCase{"X$1=1", V11, Kind::None, Taken::AnyTime},
        ReadingCase{"$\n", V09, Kind::Help, Taken::AnyTime}, ReadingCase{"$G", V11, Kind::ViewParserState, Taken::AnyTime},
        ReadingCase{"$x", V11, Kind::Unlock, Taken::AnyTime}, ReadingCase{"$$", V09, Kind::ViewSettings, Taken::AtRest},
        ReadingCase{"$$X", V11, Kind::Refused, Taken::AtRest}, ReadingCase{"$GX", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$c\n", V11, Kind::CheckMode, Taken::AtRest}, ReadingCase{"$C", V09, Kind::CheckMode, Taken::AtRest},
        ReadingCase{"$#", V11, Kind::ViewParameters, Taken::AtRest}, ReadingCase{"$#1", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$H", V11, Kind::Home, Taken::AtRest}, ReadingCase{"$HY", V11, Kind::HomeAxis, Taken::AtRest},
        ReadingCase{"$HQ", V11, Kind::Refused, Taken::AtRest}, ReadingCase{"$HQ", V09, Kind::Home, Taken::AtRest},
        ReadingCase{"$I", V09, Kind::ViewBuildInformation, Taken::AtRest},
        ReadingCase{"$I=mine", V11, Kind::WriteBuildInformation, Taken::AtRest},
        ReadingCase{"$IX", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$N", V11, Kind::ViewStartupLines, Taken::AtRest},
        ReadingCase{"$N0=G20", V09, Kind::WriteStartupLine, Taken::AtRest},
        ReadingCase{"$n0.0 = g0 x5", V11, Kind::WriteStartupLine, Taken::AtRest},
        ReadingCase{"$N0", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$RST=$", V11, Kind::RestoreSettings, Taken::AtRest},
        ReadingCase{"$rst=#", V09, Kind::ClearParameters, Taken::AtRest},
        ReadingCase{"$RST=*", V11, Kind::RestoreAll, Taken::AtRest}, ReadingCase{"$RST=Q", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$RST=", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$SLP", V11, Kind::Sleep, Taken::AtRest}, ReadingCase{"$SLP", V09, Kind::Refused, Taken::AtRest},
        ReadingCase{"$SLPX", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$J=G91 X1 F100", V11, Kind::Jog, Taken::IdleOrJogging},
        ReadingCase{"$J=G91 X1 F100", V09, Kind::Refused, Taken::AtRest},
        ReadingCase{"$JX", V11, Kind::Refused, Taken::AtRest},
        // Settings written, numbers as the firmware's reader takes them.
        ReadingCase{"$100=250", V11, Kind::WriteSetting, Taken::AtRest, 100},
        ReadingCase{"$130.0=773", V11, Kind::WriteSetting, Taken::AtRest, 130},
        ReadingCase{"$130.9=773", V09, Kind::WriteSetting, Taken::AtRest, 130},
        ReadingCase{"$+130=773", V11, Kind::WriteSetting, Taken::AtRest, 130},
        ReadingCase{"$0130=773", V11, Kind::WriteSetting, Taken::AtRest, 130},
        ReadingCase{"$.5=1", V11, Kind::WriteSetting, Taken::AtRest, 0},
        ReadingCase{"$-0=1", V11, Kind::WriteSetting, Taken::AtRest, 0},
        ReadingCase{"$-126=1", V11, Kind::WriteSetting, Taken::AtRest, std::nullopt},
        ReadingCase{"$ 2 2 = 1 \r\n", V09, Kind::WriteSetting, Taken::AtRest, 22},
        ReadingCase{"/$22=1", V11, Kind::WriteSetting, Taken::AtRest, 22},
        ReadingCase{"$2?2=1", V11, Kind::WriteSetting, Taken::AtRest, 22},
        // Digits beyond the eighth count as zeros: 00000000 followed by three more is 0.
        ReadingCase{"$00000000130=1", V11, Kind::WriteSetting, Taken::AtRest, 0},
        ReadingCase{"$255=1", V11, Kind::WriteSetting, Taken::AtRest, 255},
        ReadingCase{"$256=1", V11, Kind::Refused, Taken::AtRest}, ReadingCase{"$130=773X", V11, Kind::Refused, Taken::AtRest},
        ReadingCase{"$130=", V11, Kind::Refused, Taken::AtRest}, ReadingCase{"$=1", V09, Kind::Refused, Taken::AtRest},
        ReadingCase{"$1e2=1", V11, Kind::Refused, Taken::AtRest}, ReadingCase{"$130=1.2.3", V11, Kind::Refused, Taken::AtRest},
        // Longer than the firmware's line buffer: refused whole.
        ReadingCase{"$J=G91 X" + std::string(80, '1'), V11, Kind::Refused, Taken::AtRest}));

// What follows from the reading: which lines only read or act, which write the settings, and
// which may make the board start afresh.
TEST(GrblSystemCommand, WhatFollowsFromTheReading) {
  // The dialect is fixed to 1.1, and the lists below depend on it: 0.9 refuses "$SLP" and "$J=".
  const auto read = [](const char* line) { return GrblSystemCommand(line, GrblDialect::Grbl11); };
  for (const char* line : {"$", "$$", "$#", "$G", "$I", "$N", "$C", "$X", "$H", "$HX", "$J=X1 F1", "$SLP"}) {
    EXPECT_TRUE(read(line).OnlyReadsOrActs()) << line;
    EXPECT_FALSE(read(line).WritesSettings()) << line;
  }
  // False here does not imply a write: "G0" is no system command, yet it belongs in this list.
  for (const char* line : {"$130.0=1", "$N0=G0", "$I=x", "$RST=#", "$E", "G0"}) EXPECT_FALSE(read(line).OnlyReadsOrActs()) << line;
  for (const char* line : {"$130.0=1", "$RST=$", "$RST=*"}) EXPECT_TRUE(read(line).WritesSettings()) << line;
  // These lines do write something the board keeps, but not settings, so WritesSettings() is
  // narrower than "writes anything".
  for (const char* line : {"$RST=#", "$N0=G0", "$I=x"}) EXPECT_FALSE(read(line).WritesSettings()) << line;
  // "$ r s t = *" shows that blanks and letter case make no difference to the reading.
  for (const char* line : {"$C", "$RST=#", "$ r s t = *"}) EXPECT_EQ(read(line).Afterwards(), GrblSystemCommand::Then::Restart) << line;
  // Near misses: one character too many or too few must not count as a restart. "$H" is here
  // because it leads to the start-up lines without a restart.
  for (const char* line : {"$CX", "$RST=", "$RST=$$", "$H"}) EXPECT_NE(read(line).Afterwards(), GrblSystemCommand::Then::Restart) << line;
  // The fraction survives in the value, unlike in the setting number, where it is cut off.
  EXPECT_FLOAT_EQ(read("$130.5=773.25").Value(), 773.25f);
}

// What the firmware runs once it has answered each kind of line, in each dialect, and what the
// line writes that the board keeps.
TEST(GrblSystemCommand, WhatTheFirmwareRunsAfterTheLineAndWhatItKeeps) {
  using Then = GrblSystemCommand::Then;
  using Writes = GrblSystemCommand::Writes;
  const struct {
    const char* line;
    GrblDialect dialect;
    Then then;
    Writes writes;
    // True in the rows where a stored block, the start-up lines or a restart follows. The block's
    // content is not weighed: "$N1=G20" counts although G20 only selects units. A jog has its own
    // Then value and is false here.
    bool moves;
  } cases[] = {
      // The block of a start-up line runs as it is stored.
      {"$N0=G1X900F100", V09, Then::StoredBlock, Writes::StartupLine, true},
      {"$N1=G20", V11, Then::StoredBlock, Writes::StartupLine, true},
      // A homing cycle of every axis runs the start-up lines; Grbl 1.1's of one axis does not.
      {"$H", V09, Then::StartupLines, Writes::Nothing, true},
      {"$H", V11, Then::StartupLines, Writes::Nothing, true},
      {"$HX", V09, Then::StartupLines, Writes::Nothing, true},
      {"$HX", V11, Then::Nothing, Writes::Nothing, false},
      // A restart runs them too.
      {"$C", V09, Then::Restart, Writes::Nothing, true},
      {"$C", V11, Then::Restart, Writes::Nothing, true},
      {"$RST=$", V11, Then::Restart, Writes::Settings, true},
      {"$RST=#", V09, Then::Restart, Writes::Parameters, true},
      {"$RST=*", V11, Then::Restart, Writes::Everything, true},
      // An unlock does not.
      {"$X", V11, Then::Nothing, Writes::Nothing, false},
      {"$X", V09, Then::Nothing, Writes::Nothing, false},
      {"$130=1", V09, Then::Nothing, Writes::Settings, false},
      {"$I=mine", V11, Then::Nothing, Writes::BuildInformation, false},
      {"$J=X1F100", V11, Then::Jog, Writes::Nothing, false},
      {"$J=X1F100", V09, Then::Nothing, Writes::Nothing, false},
      {"$SLP", V11, Then::Sleep, Writes::Nothing, false},
      {"$SLP", V09, Then::Nothing, Writes::Nothing, false},
      {"$#", V11, Then::Nothing, Writes::Nothing, false},
      {"$N", V09, Then::Nothing, Writes::Nothing, false},
      {"G1 X1", V11, Then::Nothing, Writes::Nothing, false},
  };
  for (const auto& c : cases) {
    // The rows share the same EXPECT lines, so this trace is what tells which row failed. The
    // std::string is needed because two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.line) + (c.dialect == V09 ? " in 0.9" : " in 1.1"));
    const GrblSystemCommand command(c.line, c.dialect);
    EXPECT_EQ(command.Afterwards(), c.then);
    EXPECT_EQ(command.Written(), c.writes);
    EXPECT_EQ(command.MayMoveAfterwards(), c.moves);
  }
}

}  // namespace
