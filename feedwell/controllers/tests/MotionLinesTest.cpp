// Feedwell's own G-code lines, and the modes that firmware reports and that are put back after them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "feedwell/controllers/GcodeModes.h"
#include "feedwell/controllers/MotionLines.h"

namespace {

using Distance = MotionLines::Distance;
using Firmware = MotionLines::Firmware;
using FeedUnits = GcodeModesReport::FeedUnits;

// A fresh report on each call keeps the modes of one case from filling gaps in the next. The
// result is empty when the words lack a distance mode or a readable feed.
std::optional<GcodeModes> Reported(FeedUnits units, const std::string& words) {
  GcodeModesReport report(units);
  report.TakeWords(words);
  return report.Modes();
}

TEST(GcodeModesReport, TakesTheModesOfEachFirmwaresReport) {
  // F508. and S0. end in a bare point and must still parse. G20 sets Inches but leaves the feed
  // alone here: 508 stays 508.
  const auto grbl09 = Reported(FeedUnits::Millimetres, "G1 G54 G17 G20 G91 G94 M5 M9 T0 F508. S0.");
  ASSERT_TRUE(grbl09);
  EXPECT_TRUE(grbl09->Inches);
  EXPECT_TRUE(grbl09->Incremental);
  EXPECT_FALSE(grbl09->InverseTime);
  EXPECT_EQ(grbl09->Motion, "G1");
  EXPECT_EQ(grbl09->FeedPerMinute, 508) << "Grbl tells millimetres a minute in any units";

  // The motion word keeps its decimal, so G38.2 must not be cut to G38. F0 is a rate that was
  // reported, unlike a missing F, and the report still counts as whole.
  const auto grbl11 = Reported(FeedUnits::Millimetres, "G38.2 G55 G17 G21 G90 G93 M5 M9 T0 F0 S0");
  ASSERT_TRUE(grbl11);
  EXPECT_FALSE(grbl11->Inches);
  EXPECT_FALSE(grbl11->Incremental);
  EXPECT_TRUE(grbl11->InverseTime);
  EXPECT_EQ(grbl11->Motion, "G38.2");
  EXPECT_EQ(grbl11->FeedPerMinute, 0);

  // With FeedUnits::Current the rate is in the units of the same report: G20 makes F20 into 20 *
  // 25.4 = 508, while G21 in the next check leaves it at 20.
  const auto smoothie = Reported(FeedUnits::Current, "G0 G54 G17 G20 G90 G94 M0 M5 M9 T0 F20.0000 S0.8000");
  ASSERT_TRUE(smoothie);
  EXPECT_NEAR(smoothie->FeedPerMinute, 508, 1e-9) << "20 inches a minute";
  EXPECT_NEAR(Reported(FeedUnits::Current, "G0 G21 G90 F20")->FeedPerMinute, 20, 1e-9);

  // No F word, no G90 or G91, and an F without a number each empty the whole result; no default is
  // put in for the missing mode.
  EXPECT_FALSE(Reported(FeedUnits::Millimetres, "G0 G54 G17 G21 G90 G94"));
  EXPECT_FALSE(Reported(FeedUnits::Millimetres, "G0 G54 G17 G21 G94 F0")) << "no distance mode";
  EXPECT_FALSE(Reported(FeedUnits::Millimetres, "G0 G54 G17 G21 G90 G94 Fx"));

  // The second way in: modes taken one at a time must add up to the same kind of report. Clear
  // comes between the two so that nothing left from the words can complete it.
  GcodeModesReport report(FeedUnits::Millimetres);
  report.TakeWords("G0 G21 G90 F0");
  report.Clear();
  EXPECT_FALSE(report.Modes()) << "forgotten";
  report.TakeInches(true);
  report.TakeIncremental(false);
  report.TakeMotion("G80");
  report.TakeFeed(100);
  ASSERT_TRUE(report.Modes());
  EXPECT_EQ(report.Modes()->Motion, "G80");
}

TEST(MotionLines, StateTheirUnitsAndDistanceMode) {
  const MotionLines grbl(Firmware::Grbl);
  // Each line spells out units and distance mode, so it means the same whatever mode the board is
  // in. Grbl's also carries G94, or F1500 would be read as an inverse time in a board left in G93.
  EXPECT_EQ(grbl.Move(Distance::Incremental, {1, -2, 0.5}, "F1500"), "G21 G91 G94 G1 X1.000 Y-2.000 Z0.500 F1500");
  EXPECT_EQ(grbl.Move(Distance::Absolute, {1, 2, {}}, "F60"), "G21 G90 G94 G1 X1.000 Y2.000 F60");
  // An empty feed turns the move into a G0 rapid without an F word, and the two empty coordinates
  // leave X and Y out of the line.
  EXPECT_EQ(grbl.Move(Distance::Incremental, {{}, {}, -0.25}, ""), "G21 G91 G94 G0 Z-0.250");
  EXPECT_EQ(grbl.GrblJog(Distance::Absolute, {10, 20, {}}, "F1500"), "$J=G21 G90 X10.000 Y20.000 F1500");
  // An unset coordinate names no axis: the axis stays where it is.
  EXPECT_EQ(grbl.Move(Distance::Absolute, {geUnsetValue, 3, geUnsetValue}, "F60"), "G21 G90 G94 G1 Y3.000 F60");
  EXPECT_EQ(grbl.GrblJog(Distance::Absolute, {geUnsetValue, 3, 1}, "F60"), "$J=G21 G90 Y3.000 Z1.000 F60");
  // The depth is given as a positive distance and goes out as a negative incremental Z.
  EXPECT_EQ(grbl.ProbeDown(50), "G21 G91 G94 G38.2 Z-50.000 F100");
  // The offsets that the firmware puts on top of the origin are taken off it.
  EXPECT_EQ(grbl.Origin({{}, {}, -1}, geVector3(0, 0, 0)), "G21 G10 L2 P0 Z-1.000");
  // X is 4 - 4 = 0 and Y is 2 - 2.5 = -0.5. The Z offset of 7 goes unused because no Z origin is
  // asked for.
  EXPECT_EQ(grbl.Origin({4, 2, {}}, geVector3(4, 2.5, 7)), "G21 G10 L2 P0 X0.000 Y-0.500");
  EXPECT_EQ(grbl.Origin({{}, {}, -1}, geVector3(3, 3, 0.5)), "G21 G10 L2 P0 Z-1.500");
  EXPECT_EQ(grbl.Position({0, 0, {}}), "G21 G92 X0.000 Y0.000");

  const MotionLines smoothie(Firmware::Smoothie);
  EXPECT_EQ(smoothie.Move(Distance::Absolute, {1, 2, 3}, "F1530"), "G21 G90 G1 X1.000 Y2.000 Z3.000 F1530");
  EXPECT_EQ(smoothie.ProbeDown(50), "G21 G91 G38.2 Z-50.000 F100");
}

TEST(MotionLines, KeepWhatWasReported) {
  struct Case {
    const char* name;
    Firmware firmware;
    GcodeModes modes;
    // The lines that put the modes back, in sending order. What they cannot restore is the motion
    // word in lost, and before holds what must be sent ahead of Feedwell's own lines.
    std::vector<std::string> after;
    std::string lost;
    std::vector<std::string> before;
  };
  // The feed is held in millimetres a minute and written in the units being restored: 508 / 25.4
  // gives F20.000 under G20, and TinyG's 25.4 gives F1.000. Smoothie's cases show its rate set
  // through a G1, with G0 or G80 following on the same line when that is the mode to end in.
  const std::vector<Case> cases = {
      {"an inch job's feed", Firmware::Grbl, {true, false, false, "G1", 508}, {"G20 G90 G94 G1 F20.000"}, "", {}},
      {"incremental rapids", Firmware::Grbl, {false, true, false, "G0", 300}, {"G21 G91 G94 G0 F300.000"}, "", {}},
      // Grbl 1.1 refuses axis words in G80, an origin's and a position's too: a rapid mode meanwhile.
      {"no motion", Firmware::Grbl, {false, false, false, "G80", 0}, {"G21 G90 G94 G80 F0.000"}, "", {"G94 G0"}},
      // An inverse time rate is no length a minute, whatever the units.
      {"inverse time", Firmware::Grbl, {true, false, true, "G1", 100}, {"G20 G90 G93 G1 F100.000"}, "", {}},
      // Grbl takes G1 alone only with a rate; a line without F then leaves none.
      {"a feed without its rate", Firmware::Grbl, {false, false, false, "G1", 0}, {"G21 G90 G93 G1 F1", "G94"}, "", {}},
      {"inverse time without a rate", Firmware::Grbl, {false, true, true, "G1", 0}, {"G21 G91 G93 G1 F1", "G93"}, "", {}},
      // Modes that take a move to set: none is left, never a rapid.
      {"an arc", Firmware::Grbl, {false, false, false, "G2", 100}, {"G21 G90 G94 G80 F100.000"}, "G2", {}},
      {"a probe", Firmware::Grbl, {false, false, true, "G38.2", 100}, {"G21 G90 G93 G80 F100.000"}, "G38.2", {}},
      {"Smoothie's feed", Firmware::Smoothie, {true, true, false, "G1", 508}, {"G20 G91 G1 F20.000"}, "", {}},
      {"Smoothie's rapids", Firmware::Smoothie, {false, false, false, "G0", 100}, {"G21 G90 G1 F100.000 G0"}, "", {}},
      {"Smoothie without motion", Firmware::Smoothie, {false, false, false, "G80", 100}, {"G21 G90 G1 F100.000 G80"}, "", {}},
      {"Smoothie's arc", Firmware::Smoothie, {false, false, false, "G3", 100}, {"G21 G90 G1 F100.000 G80"}, "G3", {}},
      {"TinyG", Firmware::TinyG, {true, false, false, "G80", 25.4}, {"G20 G90 G94 G80 F1.000"}, "", {}},
      {"TinyG's feed without its rate", Firmware::TinyG, {false, false, false, "G1", 0}, {"G21 G90 G94 G80 F0.000"}, "G1", {}},
  };
  for (const Case& c : cases) {
    const MotionLines::Around around = MotionLines(c.firmware).KeepModes(c.modes);
    EXPECT_EQ(around.After, c.after) << c.name;
    EXPECT_EQ(around.Lost, c.lost) << c.name;
    EXPECT_EQ(around.Before, c.before) << c.name;
  }
}

}  // namespace
