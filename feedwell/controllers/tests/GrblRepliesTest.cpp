// The reply parsers of both Grbl dialects, one reply at a time, without a machine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "feedwell/controllers/Emblaser.h"
#include "feedwell/controllers/Emblaser1_2.h"
#include "feedwell/controllers/Grbl0.h"
#include "feedwell/controllers/Grbl1.h"
#include "feedwell/controllers/GrblReplies.h"
#include "testing/DecimalCommaLocale.h"

namespace {

// Opens up a controller's parsers and scratch records.
template <typename Controller>
class Parsing : public Controller {
 public:
  using Controller::ParseAlarmMessage;
  using Controller::ParseBanner;
  using Controller::ParseError;
  using Controller::ParseModalState;
  using Controller::ParseOffsetReport;
  using Controller::ParseSetting;
  using Controller::ParseStatusReport;
  using Controller::ProcessLine;

  // The parsers write what they read into this scratch record, so a test seeds it, feeds one reply
  // and looks at what changed. The "this->" has to stay: the base class is a template parameter,
  // and its members are not found by their bare names.
  MachineState& Scratch() { return this->scratchState_; }
  MachineProperties& ScratchProperties() { return this->scratchProperties_; }
  // The reply as the streamer hands it over: answering the given line, if any.
  void Answering(const std::string& line) {
    // Some replies mean different things depending on the line they answer: a "[PRB:...]" counts
    // as a probe's result after a G38.2 line, but not after "$#". Tests that depend on this must
    // call Answering before they parse.
    this->reply_.Line = StreamerLine{line, 0};
    this->reply_.Acknowledges = false;
  }
  // Sets the flag by hand, so that a probe's result can be parsed without a machine or a probe
  // line having been sent.
  void ArmProbe() { this->probing_ = true; }
  bool Probing() const { return this->probing_; }
};

TEST(GrblAcknowledgement, OnlyOkAndErrorsFreeALine) {
  // The match on "ok" is exact, while "error" counts with a code, with a text or with nothing
  // after it.
  EXPECT_EQ(Grbl::AnswerOf("ok"), Answer::Accepted);
  for (const char* reply : {"error:20", "error: Bad number format", "error"}) {
    EXPECT_EQ(Grbl::AnswerOf(reply), Answer::Refused) << reply;
  }
  // Near misses: "ok" inside a bracket message or a status report, with a space on either side, or
  // as the start of a longer word. Taking one of them for an answer would free a line that the
  // machine has not answered yet.
  for (const char* reply : {">G54:ok", "[MSG:ok]", "ok ", "okay", " ok", "erro", "<Idle|ok>",
                            "ALARM:1", "Grbl 1.1h ['$' for help]", ""}) {
    EXPECT_EQ(Grbl::AnswerOf(reply), Answer::None) << reply;
  }
}

// The state word "Check" alone begins a report of check mode, in either dialect.
TEST(GrblReplies, AReportOfCheckModeInEitherDialect) {
  for (const char* reply : {"<Check,MPos:0.000,0.000,0.000,WPos:0.000,0.000,0.000>", "<Check|MPos:0.000,0.000,0.000>",
                            "<Check>"}) {
    EXPECT_TRUE(grbl_replies::ReportsCheckMode(reply)) << reply;
  }
  // The word has to end where the state ends and the report has to be closed: "<Checked|" merely
  // starts with the word, "<Check" has no closing bracket, and a bare "Check" is no report.
  for (const char* reply : {"<Idle|MPos:0.000,0.000,0.000>", "<Checked|MPos:0,0,0>", "<Check", "[MSG:Enabled]", "Check"}) {
    EXPECT_FALSE(grbl_replies::ReportsCheckMode(reply)) << reply;
  }
}

TEST(Grbl0Replies, StatusReports) {
  struct Case {
    std::string reply;
    MachineStateKind state;
    geVector3 machine;
    geVector3 work;
  };
  // No case reports a 7, so a position that still reads 7, 7, 7 was left alone by the parser, and
  // one that should have been left alone cannot pass by chance.
  const geVector3 before(7, 7, 7);
  // "Jog" is no state word of this dialect, so the state becomes Initializing, yet the work
  // position beside it is still read. The "--1.000" is no number, and the machine position stays
  // as it was.
  const std::vector<Case> cases = {
      {"<Idle,MPos:5.000,0.000,-1.500,WPos:1.000,0.000,-1.500,Buf:0,RX:0>",
       MachineStateKind::Idle,
       {5, 0, -1.5},
       {1, 0, -1.5}},
      {"<Jog,WPos:1.000,2.000,3.000>", MachineStateKind::Initializing, before, {1, 2, 3}},
      {"<Run,MPos:1.000,2.000,3.000,WPos:0.000,0.000,0.000,Buf:3,RX:20,Lim:000,Ctl:0>",
       MachineStateKind::Run,
       {1, 2, 3},
       {0, 0, 0}},
      {"<Hold>", MachineStateKind::Hold, before, before},
      {"<Queue,MPos:--1.000,0.000,0.000>", MachineStateKind::Queue, before, before},
      {"<Alarm,MPos:0.000,0.000,0.000,WPos:0.000,0.000,0.000>",
       MachineStateKind::Alarm,
       {0, 0, 0},
       {0, 0, 0}},
      {"<Door>", MachineStateKind::Door, before, before},
      {"<Home>", MachineStateKind::Home, before, before},
      {"<Check>", MachineStateKind::Check, before, before},
  };
  for (const Case& c : cases) {
    // A new parser for each case, so that no field read from one reply can satisfy the next.
    Parsing<Grbl0> grbl;
    grbl.Scratch().MachinePosition = before;
    grbl.Scratch().WorkPosition = before;
    // True means that the line was a status report, not that its fields could be read: the unknown
    // word and the malformed number are accepted here too.
    ASSERT_TRUE(grbl.ParseStatusReport(c.reply)) << c.reply;
    EXPECT_EQ(grbl.Scratch().State, c.state) << c.reply;
    EXPECT_EQ(grbl.Scratch().MachinePosition, c.machine) << c.reply;
    EXPECT_EQ(grbl.Scratch().WorkPosition, c.work) << c.reply;
  }
  Parsing<Grbl0> grbl;
  EXPECT_FALSE(grbl.ParseStatusReport("Idle,MPos:1.000,2.000,3.000"));
}

TEST(Grbl0Replies, ModalStateOffsetsBannerAlarmError) {
  Parsing<Grbl0> grbl;
  MachineState& s = grbl.Scratch();
  // Seeded with values other than those the first report gives, so that the checks pass only if
  // the parser writes both fields.
  s.MotionMode = 3;
  s.CoordinateSystem = 4;
  ASSERT_TRUE(grbl.ParseModalState("[G0 G54 G17 G21 G90 G94 M0 M5 M9 T0 F500. S0.]"));
  EXPECT_EQ(s.MotionMode, 0);
  // Coordinate systems count from 1 at G54, so the number is the G code less 53: G54 gives 1 and
  // G57 gives 4.
  EXPECT_EQ(s.CoordinateSystem, 1);
  // Planes count from 0 in the order G17, G18, G19. Units are 1 for millimetres (G21) and 0 for
  // inches (G20).
  EXPECT_EQ(s.Plane, 0);
  EXPECT_EQ(s.Units, 1);
  ASSERT_TRUE(grbl.ParseModalState("[G2 G57 G19 G20 G91]"));
  EXPECT_EQ(s.MotionMode, 2);
  EXPECT_EQ(s.CoordinateSystem, 4);
  EXPECT_EQ(s.Plane, 2);
  EXPECT_EQ(s.Units, 0);

  // G28 has the same form as an offset, but it is a stored position and has no place in Offsets,
  // so the parser declines it.
  EXPECT_FALSE(grbl.ParseOffsetReport("[G28:0.000,0.000,0.000]"));
  ASSERT_TRUE(grbl.ParseOffsetReport("[G55:1.000,-2.000,3.500]"));
  EXPECT_EQ(s.Offsets[MachineState::OffsetG55], geVector3(1, -2, 3.5));
  ASSERT_TRUE(grbl.ParseOffsetReport("[G92:0.500,0.000,-1.000]"));
  EXPECT_EQ(s.Offsets[MachineState::OffsetG92], geVector3(0.5, 0, -1));

  EXPECT_FALSE(grbl.ParseBanner("Grbl"));
  ASSERT_TRUE(grbl.ParseBanner("Grbl 0.9j ['$' for help]"));
  EXPECT_TRUE(s.Connected);
  ASSERT_TRUE(grbl.ParseAlarmMessage("['$H'|'$X' to unlock]"));
  EXPECT_EQ(s.State, MachineStateKind::Alarm);
  // The "[MSG:" form belongs to Grbl 1.1 and is declined here, as is the numeric "error:9" below.
  // Grbl1's parsers take both the old forms and the new.
  EXPECT_FALSE(grbl.ParseAlarmMessage("[MSG:'$H'|'$X' to unlock]"));
  EXPECT_TRUE(grbl.ParseError("error: Bad number format"));
  EXPECT_FALSE(grbl.ParseError("error:9"));
}

TEST(Grbl0Replies, Settings) {
  Parsing<Grbl0> grbl;
  MachineProperties& p = grbl.ScratchProperties();
  EXPECT_TRUE(grbl.ParseSetting("$22=1 (homing cycle, bool)"));
  EXPECT_TRUE(p.HomingEnabled);
  EXPECT_TRUE(grbl.ParseSetting("$22=7"));
  EXPECT_TRUE(p.HomingEnabled) << "not a bool: unchanged";
  EXPECT_TRUE(grbl.ParseSetting("$130=200.000 (x max travel, mm)"));
  EXPECT_EQ(p.Axes[0].TravelMax, 200.0) << "whole digits only";
  EXPECT_TRUE(grbl.ParseSetting("$132=35"));
  EXPECT_EQ(p.Axes[2].TravelMax, 35.0);
  // The return value tells whether the line has the form of a numbered setting. "$N0=", a startup
  // line, has a letter after the dollar sign and is declined.
  EXPECT_TRUE(grbl.ParseSetting("$100=250.000"));
  EXPECT_FALSE(grbl.ParseSetting("$N0="));
}

TEST(Grbl1Replies, StatusReports) {
  struct Case {
    std::string reply;
    MachineStateKind state;
    geVector3 machine;
    geVector3 work;
    geVector3 offset;
  };
  const geVector3 before(7, 7, 7);
  // Three different components, so that an offset applied to the wrong axis shows in the result.
  const geVector3 oldOffset(1, 2, 3);
  // A report carries one of the two positions and the other is derived: work is machine less
  // offset, machine is work plus offset. With the old offset 1, 2, 3, MPos 10, 5, -2 gives work 9,
  // 3, -5, and WPos 1, 2, 3 gives machine 2, 4, 6. A report without a readable position derives
  // nothing, so both stay at 7.
  const std::vector<Case> cases = {
      // Every field is read before the work position is derived.
      {"<Idle|MPos:10.000,5.000,-2.000|FS:0,0|WCO:1.000,1.000,1.000>",
       MachineStateKind::Idle,
       {10, 5, -2},
       {9, 4, -3},
       {1, 1, 1}},
      {"<Idle|MPos:10.000,5.000,-2.000|FS:0,0>",
       MachineStateKind::Idle,
       {10, 5, -2},
       {9, 3, -5},
       oldOffset},
      {"<Run|WPos:1.000,2.000,3.000|Ov:120,100,50>",
       MachineStateKind::Run,
       {2, 4, 6},
       {1, 2, 3},
       oldOffset},
      {"<Hold:0|MPos:0.000,0.000,0.000|FS:0,0>",
       MachineStateKind::Hold,
       {0, 0, 0},
       {-1, -2, -3},
       oldOffset},
      {"<Hold:1|Bf:15,128>", MachineStateKind::Hold, before, before, oldOffset},
      {"<Door:2|Bf:15>", MachineStateKind::Door, before, before, oldOffset},
      {"<Jog|Bf>", MachineStateKind::Queue, before, before, oldOffset},
      {"<Sleep>", MachineStateKind::Sleep, before, before, oldOffset},
      {"<Holding|MPos:1.000,1.000,1.000>",
       MachineStateKind::Initializing,
       {1, 1, 1},
       {0, -1, -2},
       oldOffset},
      // Malformed numbers and short lists leave their fields as they were.
      {"<Idle|MPos:1.000,2.000|WCO:x,y,z>", MachineStateKind::Idle, before, before, oldOffset},
      {"<Idle|MPos:nan,1.000,2.000>", MachineStateKind::Idle, before, before, oldOffset},
      {"<Idle|MPos:1e999,1.000,2.000|Ov:a,b>", MachineStateKind::Idle, before, before, oldOffset},
      {"<Alarm|MPos:1.000,2.000,3.000,4.000>", MachineStateKind::Alarm, before, before, oldOffset},
  };
  for (const Case& c : cases) {
    Parsing<Grbl1> grbl;
    MachineState& s = grbl.Scratch();
    s.MachinePosition = before;
    s.WorkPosition = before;
    // Grbl 1.1 sends WCO only in some of its reports, so the last offset has to be kept and used
    // for the reports without it.
    s.WorkCoordinateOffset = oldOffset;
    ASSERT_TRUE(grbl.ParseStatusReport(c.reply)) << c.reply;
    EXPECT_EQ(s.State, c.state) << c.reply;
    EXPECT_EQ(s.MachinePosition, c.machine) << c.reply;
    EXPECT_EQ(s.WorkPosition, c.work) << c.reply;
    EXPECT_EQ(s.WorkCoordinateOffset, c.offset) << c.reply;
  }
  Parsing<Grbl1> grbl;
  ASSERT_TRUE(grbl.ParseStatusReport("<Run|WPos:1.000,2.000,3.000|Ov:120,100,50>"));
  // The three numbers after "Ov:" are the feed, rapid and spindle overrides, in that order.
  EXPECT_EQ(grbl.Scratch().FeedOverride, 120);
  EXPECT_EQ(grbl.Scratch().RapidOverride, 100);
  EXPECT_EQ(grbl.Scratch().SpindleOverride, 50);
  EXPECT_FALSE(grbl.ParseStatusReport("[GC:G0]"));
}

TEST(Grbl1Replies, BracketMessagesKeepTheState) {
  Parsing<Grbl1> grbl;
  MachineState& s = grbl.Scratch();
  s.State = MachineStateKind::Idle;
  s.MotionMode = 2;
  // In this dialect the modes arrive as a bracket message too, and ParseOffsetReport takes "[GC:"
  // along with the offsets.
  ASSERT_TRUE(grbl.ParseOffsetReport("[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]"));
  EXPECT_EQ(s.MotionMode, 0);
  EXPECT_EQ(s.CoordinateSystem, 1);
  EXPECT_EQ(s.Plane, 0);
  EXPECT_EQ(s.Units, 1);
  EXPECT_EQ(s.FeedRateMode, 0);
  EXPECT_EQ(s.State, MachineStateKind::Idle) << "a bracket message is no status report";
  // The G38.2 at the end must not disturb the motion mode that G1 set. G59 gives 6, again the G
  // code less 53, and G93 gives feed rate mode 1 where G94 gave 0.
  ASSERT_TRUE(grbl.ParseOffsetReport("[GC:G1 G59 G18 G20 G93 G38.2]"));
  EXPECT_EQ(s.MotionMode, 1);
  EXPECT_EQ(s.CoordinateSystem, 6);
  EXPECT_EQ(s.Plane, 1);
  EXPECT_EQ(s.Units, 0);
  EXPECT_EQ(s.FeedRateMode, 1);

  ASSERT_TRUE(grbl.ParseOffsetReport("[G54:1.000,2.000,3.000]"));
  EXPECT_EQ(s.Offsets[MachineState::OffsetG54], geVector3(1, 2, 3));
  // Two reports run together in one line are both read.
  ASSERT_TRUE(grbl.ParseOffsetReport("[G92:0.000,0.000,4.000][G59:5.000,5.000,5.000]"));
  EXPECT_EQ(s.Offsets[MachineState::OffsetG92], geVector3(0, 0, 4));
  EXPECT_EQ(s.Offsets[MachineState::OffsetG59], geVector3(5, 5, 5));
  EXPECT_FALSE(grbl.ParseOffsetReport("[G28:0.000,0.000,0.000]"));
  EXPECT_FALSE(grbl.ParseOffsetReport("[MSG:Caution: Unlocked]"));
  EXPECT_FALSE(grbl.ParseOffsetReport("<Idle>"));
  EXPECT_EQ(s.State, MachineStateKind::Idle);
}

TEST(Grbl1Replies, ProbeResultCountsOnceAndOnlyForTheProbeLine) {
  Parsing<Grbl1> grbl;
  std::vector<geVector3> probes;
  // Declared after the vector, so it is destroyed first: the slot holds a reference to probes and
  // must be disconnected before the vector goes.
  boost::signals2::scoped_connection c =
      grbl.ConnectProbeCompleted([&](double x, double y, double z) {
        probes.push_back({x, y, z});
      });

  grbl.ArmProbe();
  grbl.Answering("$#\n");
  // The reply is taken, so the result is true, but it neither signals a probe nor disarms it.
  EXPECT_TRUE(grbl.ParseOffsetReport("[PRB:9.000,9.000,9.000:1]"));
  EXPECT_TRUE(probes.empty()) << "the last probe's result, reported by \"$#\"";
  EXPECT_TRUE(grbl.Probing());

  grbl.Answering("G38.2 Z-50.000 F100\n");
  // In turn: a coordinate missing, no success flag, a coordinate that is no number, and a flag of
  // 0, which is Grbl's word for a probe that touched nothing.
  for (const char* broken : {"[PRB:1.000,2.000:1]", "[PRB:1.000,2.000,-5.000]",
                             "[PRB:x,2.000,-5.000:1]", "[PRB:1.000,2.000,-5.000:0]"}) {
    grbl.ParseOffsetReport(broken);
    EXPECT_TRUE(probes.empty()) << broken;
  }
  EXPECT_TRUE(grbl.Probing()) << "a failed probe leaves the probe armed";
  EXPECT_TRUE(grbl.ParseOffsetReport("[PRB:1.000,2.000,-5.000:1]"));
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0], geVector3(1, 2, -5));
  // The good result above disarmed the probe, so the same reply again is taken without a second
  // signal.
  EXPECT_TRUE(grbl.ParseOffsetReport("[PRB:1.000,2.000,-5.000:1]"));
  EXPECT_EQ(probes.size(), 1u) << "the probe is no longer armed";
}

TEST(Grbl1Replies, AlarmsErrorsSettingsBanner) {
  Parsing<Grbl1> grbl;
  MachineState& s = grbl.Scratch();
  for (const char* alarm : {"ALARM:1", "[MSG:'$H'|'$X' to unlock]", "['$H'|'$X' to unlock]"}) {
    // Set back for each form, so that each has to raise the alarm by itself.
    s.State = MachineStateKind::Idle;
    EXPECT_TRUE(grbl.ParseAlarmMessage(alarm)) << alarm;
    EXPECT_EQ(s.State, MachineStateKind::Alarm) << alarm;
  }
  EXPECT_FALSE(grbl.ParseAlarmMessage("[MSG:Caution: Unlocked]"));
  EXPECT_TRUE(grbl.ParseError("error:9"));
  EXPECT_TRUE(grbl.ParseError("error: Alarm lock"));
  EXPECT_FALSE(grbl.ParseError("ok"));

  MachineProperties& p = grbl.ScratchProperties();
  EXPECT_TRUE(grbl.ParseSetting("$130=200.500"));
  EXPECT_EQ(p.Axes[0].TravelMax, 200.5);
  EXPECT_TRUE(grbl.ParseSetting("$131=300"));
  EXPECT_EQ(p.Axes[1].TravelMax, 300.0);
  EXPECT_TRUE(grbl.ParseSetting("$22=1"));
  EXPECT_TRUE(p.HomingEnabled);
  // Homing was switched on just before, so this shows that 0 is written and not merely ignored.
  EXPECT_TRUE(grbl.ParseSetting("$22=0"));
  EXPECT_FALSE(p.HomingEnabled);

  ASSERT_TRUE(grbl.ParseBanner("Grbl 1.1h ['$' for help]"));
  EXPECT_TRUE(s.Connected);
}

TEST(GrblReplies, StateWordsOfEachDialect) {
  using State = std::optional<MachineStateKind>;
  // An empty value means that the dialect has no such word; a status report with one gives
  // Initializing. The tables take the bare word: "Hold:0" is unknown to them, though a Grbl 1.1
  // report that begins so reads as Hold, its suffix being dropped first.
  const struct {
    const char* word;
    State grbl0;  // and Smoothie
    State grbl1;
  } cases[] = {
      {"Idle", MachineStateKind::Idle, MachineStateKind::Idle},
      {"Alarm", MachineStateKind::Alarm, MachineStateKind::Alarm},
      {"Run", MachineStateKind::Run, MachineStateKind::Run},
      {"Hold", MachineStateKind::Hold, MachineStateKind::Hold},
      {"Home", MachineStateKind::Home, MachineStateKind::Home},
      {"Door", MachineStateKind::Door, MachineStateKind::Door},
      {"Check", MachineStateKind::Check, MachineStateKind::Check},
      {"Queue", MachineStateKind::Queue, std::nullopt},
      {"Jog", std::nullopt, MachineStateKind::Queue},
      {"Sleep", std::nullopt, MachineStateKind::Sleep},
      {"idle", std::nullopt, std::nullopt},
      {"Hold:0", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grbl_replies::Grbl0StateOfWord(c.word), c.grbl0) << c.word;
    EXPECT_EQ(grbl_replies::Grbl1StateOfWord(c.word), c.grbl1) << c.word;
  }
}

TEST(GrblReplies, NumbersIgnoreTheLocale) {
  DecimalCommaLocale comma;
  Parsing<Grbl1> grbl;
  // A parser that followed a locale with a decimal comma would stop at the point and read 10.500
  // as 10. The fractions are exact in binary, so the derived work position, 10.5 less 0.5 and so
  // on, can be compared without a tolerance.
  ASSERT_TRUE(grbl.ParseStatusReport("<Idle|MPos:10.500,5.250,-2.125|WCO:0.500,0.250,0.125>"));
  EXPECT_EQ(grbl.Scratch().MachinePosition, geVector3(10.5, 5.25, -2.125));
  EXPECT_EQ(grbl.Scratch().WorkPosition, geVector3(10, 5, -2.25));
  Parsing<Grbl0> grbl0;
  ASSERT_TRUE(grbl0.ParseStatusReport("<Idle,MPos:1.500,0.000,0.000,WPos:0.750,0.000,0.000>"));
  EXPECT_EQ(grbl0.Scratch().WorkPosition, geVector3(0.75, 0, 0));
}

TEST(EmblaserReplies, Banners) {
  Parsing<Emblaser> emblaser;
  // Each laser declines the plain Grbl banner of its own dialect, so an ordinary Grbl board is not
  // taken for an Emblaser.
  EXPECT_FALSE(emblaser.ParseBanner("Grbl 0.9j ['$' for help]"));
  EXPECT_TRUE(emblaser.ParseBanner("Darkly Labs Emblaser v2.5 ['$' for help]"));
  EXPECT_TRUE(emblaser.Scratch().Connected);
  Parsing<Emblaser1_2> emblaser2;
  EXPECT_FALSE(emblaser2.ParseBanner("Grbl 1.1h ['$' for help]"));
  EXPECT_TRUE(emblaser2.ParseBanner("Darkly Emblaser 1.2"));
  EXPECT_TRUE(emblaser2.Scratch().Connected);
}

TEST(GrblReplies, ProcessLineOrder) {
  Parsing<Grbl1> grbl;
  // Starts as true, so that the check after "ok" proves that ProcessLine writes the flag itself.
  bool suppress = true;
  EXPECT_TRUE(grbl.ProcessLine("ok", suppress));
  EXPECT_FALSE(suppress);
  EXPECT_TRUE(grbl.ProcessLine("<Idle|MPos:0.000,0.000,0.000>", suppress));
  EXPECT_FALSE(suppress) << "no poll outstanding: echoed";
  // False means that no parser claimed the line. The unlock notice ends up there just as unknown
  // text does, since it is neither an alarm nor an offset.
  EXPECT_FALSE(grbl.ProcessLine("[MSG:Caution: Unlocked]", suppress));
  EXPECT_FALSE(grbl.ProcessLine("something else", suppress));
  EXPECT_TRUE(grbl.ProcessLine("$22=1", suppress));
}

TEST(ControllerNames, NamesAndPostProcessors) {
  struct Case {
    // A function that makes the controller, not the controller itself: the vector copies its cases
    // from an initializer list, and a unique_ptr cannot be copied.
    std::function<std::unique_ptr<ICNCController>()> make;
    std::string name;
    std::string postProcessor;
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<Grbl0>(); }, "Grbl 0.x", "Grbl0_mm.pp"},
      {[] { return std::make_unique<Grbl1>(); }, "Grbl 1.1", "Grbl0_mm.pp"},
      {[] { return std::make_unique<Emblaser>(); }, "Emblaser", "DarklyLabs v2.5.pp"},
      {[] { return std::make_unique<Emblaser1_2>(); }, "Emblaser 1.2", "Grbl0_mm.pp"},
  };
  for (const Case& c : cases) {
    const auto controller = c.make();
    EXPECT_EQ(controller->GetName(), c.name);
    EXPECT_EQ(controller->GetPostProcessorName(), c.postProcessor);
    // No banner has been parsed at this point, so these are the values a controller has before it
    // connects.
    EXPECT_EQ(controller->GetFirmwareVersion(), "Unknown V1");
    // In millimetres a second: 25 is the 1500 mm a minute at which a jog goes out by default.
    EXPECT_EQ(controller->GetJogFeedRate(), 25.0);
    EXPECT_FALSE(controller->IsPaused());
  }
}

}  // namespace
