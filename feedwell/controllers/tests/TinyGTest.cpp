#include "feedwell/controllers/TinyG.h"

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feedwell/controllers/tests/OwnLineSteps.h"
#include "testing/Slowdown.h"
#include "testing/TinyGFake.h"

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
constexpr std::chrono::seconds kBound{20};

// Lets a test hand replies to the parser directly.
class ParsingTinyG : public TinyG {
 public:
  using TinyG::ProcessLine;
  const MachineState& Scratch() const { return scratchState_; }
};

class TinyGTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connections_.push_back(tinyg_.ConnectLineReceived([this](const std::string& line) { received_.push_back(line); }));
    ASSERT_TRUE(tinyg_.Connect(board_.DevicePath()));
    // The set-up is nine lines, each answered.
    ASSERT_TRUE(UpdateUntil([this] { return received_.size() >= 9; }));
    EXPECT_TRUE(tinyg_.GetMachineState().Connected);
    received_.clear();
  }

  void TearDown() override {
    for (auto& connection : connections_) connection.disconnect();
    tinyg_.Disconnect();
    EXPECT_FALSE(board_.Overflowed()) << "the board's receive buffer overflowed";
  }

  // Updates the controller as the application's timer does until the test holds.
  bool UpdateUntil(const std::function<bool()>& test) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(kBound);
    while (std::chrono::steady_clock::now() < deadline) {
      tinyg_.Update();
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Sends a status report with this line number after what the board is to say, and waits
  // until the controller has published it: everything before it has been parsed.
  bool SayAndSettle(const std::string& replies, int marker) {
    board_.Send(replies + R"({"sr":{"line":)" + std::to_string(marker) + "}}\n");
    return UpdateUntil([&] { return tinyg_.GetMachineState().LineNumber == marker; });
  }

  bool BoardReceives(const std::string& line) {
    return UpdateUntil([&] {
      const std::vector<std::string> lines = board_.Received();
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

  // Once the board has answered a marker queued behind them, it has run the lines before it.
  bool Settled() {
    const std::string marker = "M5 S" + std::to_string(++markers_);
    tinyg_.SendCommand(marker);
    return BoardReceives(R"({"gc":")" + marker + R"("})") &&
           UpdateUntil([&] { return !received_.empty() && received_.back().find(marker) != std::string::npos; });
  }

  TinyGFake board_;
  TinyG tinyg_;
  std::vector<std::string> received_;
  std::vector<boost::signals2::connection> connections_;
  int markers_ = 0;
};

TEST_F(TinyGTest, ConsoleHoldAndResumeGoOutAsRealtimeCharacters) {
  tinyg_.SendCommand("!");
  tinyg_.SendCommand("~");
  tinyg_.SendCommand("G0 X1");
  ASSERT_TRUE(BoardReceives(R"({"gc":"G0 X1"})"));
  const std::vector<std::string> lines = board_.Received();
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()), ElementsAre("!", "~", R"({"gc":"G0 X1"})"));
}

TEST_F(TinyGTest, CommandCommentsNeverReachTheBoardAndItsCommandBytesAreRefused) {
  std::vector<std::string> refusals;
  connections_.push_back(tinyg_.ConnectCommandRefused([&](const std::string& text) { refusals.push_back(text); }));
  tinyg_.SendCommand("G0 X2 %");
  tinyg_.SendCommand("G0 X1 (at 50% ~ now!)");
  ASSERT_TRUE(BoardReceives(R"({"gc":"G0 X1"})"));
  for (const std::string& entry : board_.Received()) {
    EXPECT_GT(entry.size(), 1u) << "the board took \"" << entry << "\" as a command";
  }
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("The command \"G0 X2 %\" was not sent: it holds \"%\" outside a comment", 0), 0u);
}

TEST_F(TinyGTest, ConnectionSetUpReachesTheBoardWhole) {
  const std::string report =
      R"({"sr":{"mpox":true,"mpoy":true,"mpoz":true,"ofsx":true,"ofsy":true,"ofsz":true,)"
      R"("g56x":true,"g56y":true,"g56z":true,"coor":true,"stat":true}})";
  ASSERT_TRUE(UpdateUntil([this] { return board_.Received().size() >= 9; }));
  EXPECT_THAT(board_.Received(),
              ElementsAre(R"({"ej":1})", R"({"ex":0})", R"({"sv":1})", R"({"qv":2})", report, report,
                          R"({"g54":{"x":0,"y":0,"z":0,"a":0,"b":0,"c":0}})", R"({"gc":"G54"})",
                          R"({"gc":"G90"})"));
}

TEST_F(TinyGTest, LaterCommandsReachTheBoard) {
  tinyg_.SendCommand("G0 X1");
  tinyg_.SendCommand("");
  tinyg_.UseWorkCoordinates();
  tinyg_.SetWorkZeroXY(1.5, -2);
  EXPECT_TRUE(BoardReceives(R"({"gc":"G0 X1"})"));
  EXPECT_TRUE(BoardReceives(R"({"G56":{"X":1.5,"Y":-2.0}})"));
  EXPECT_TRUE(BoardReceives(R"({"sr":""})"));
}

TEST_F(TinyGTest, TwoRepliesInOneReadAreBothHandled) {
  ASSERT_TRUE(SayAndSettle(R"({"sr":{"posx":1.5}})" "\n" R"({"sr":{"posy":-2,"stat":5}})" "\n", 1));
  const MachineState state = tinyg_.GetMachineState();
  EXPECT_EQ(state.WorkPosition.x, 1.5);
  EXPECT_EQ(state.WorkPosition.y, -2.0);
  EXPECT_EQ(state.State, MachineStateKind::Cycle);
  EXPECT_THAT(received_, ElementsAre(R"({"sr":{"posx":1.5}})", R"({"sr":{"posy":-2,"stat":5}})",
                                     R"({"sr":{"line":1}})"));
}

TEST_F(TinyGTest, StatusCodesGiveTheState) {
  const std::pair<int, MachineStateKind> table[] = {
      {0, MachineStateKind::Initializing}, {1, MachineStateKind::Idle}, {2, MachineStateKind::Alarm},
      {3, MachineStateKind::Sleep},        {4, MachineStateKind::End},  {5, MachineStateKind::Cycle},
      {6, MachineStateKind::Hold},         {7, MachineStateKind::Probe}, {8, MachineStateKind::Run},
      {9, MachineStateKind::Home},         {12, MachineStateKind::Home}, {-1, MachineStateKind::Home},
  };
  int marker = 100;
  for (const auto& [status, state] : table) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(SayAndSettle(R"({"sr":{"stat":)" + std::to_string(status) + "}}\n", ++marker));
    EXPECT_EQ(tinyg_.GetMachineState().State, state) << "an unknown code leaves the state as it was";
    EXPECT_FALSE(tinyg_.IsAsleep()) << "its stop (3), shown as Sleep, takes lines as ever";
  }
}

TEST_F(TinyGTest, RepliesOfTheWrongShapeAreIgnored) {
  const MachineState before = tinyg_.GetMachineState();
  ASSERT_TRUE(SayAndSettle("42\n\"text\"\n[1,2]\nnull\n{\"r\":5}\n{\"sr\":\"x\"}\n"
                           "{\"sr\":{\"stat\":\"idle\",\"posx\":\"a\",\"line\":1.5,\"coor\":[]}}\n"
                           "{\"r\":{\"x\":7,\"sr\":[1]},\"qr\":\"many\"}\nnot json\n{\"sr\":{}}\n",
                           7));
  const MachineState after = tinyg_.GetMachineState();
  EXPECT_EQ(after.State, before.State);
  EXPECT_EQ(after.WorkPosition.x, before.WorkPosition.x);
  EXPECT_EQ(after.CoordinateSystem, before.CoordinateSystem);
  EXPECT_TRUE(after.Connected);
}

TEST_F(TinyGTest, TravelLimitsFromTheBoardArePublished) {
  std::vector<MachineProperties> published;
  connections_.push_back(tinyg_.ConnectPropertiesChanged(
      [&](const MachineProperties& properties) { published.push_back(properties); }));
  board_.SetTravelMax('y', 222);
  tinyg_.RequestSettings();
  ASSERT_TRUE(UpdateUntil([&] {
    return tinyg_.GetMachineProperties().Axes[MachineProperties::AxisZ].TravelMax == 75.0;
  }));
  const MachineProperties properties = tinyg_.GetMachineProperties();
  EXPECT_EQ(properties.Axes[MachineProperties::AxisX].TravelMax, 300.0);
  EXPECT_EQ(properties.Axes[MachineProperties::AxisY].TravelMax, 222.0);
  EXPECT_EQ(properties.Axes[MachineProperties::AxisX].VelocityMax, 16000.0);
  EXPECT_EQ(properties.Axes[MachineProperties::AxisY].SwitchModeMin, 1);
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().Axes[MachineProperties::AxisZ].TravelMax, 75.0);
}

// What follows a homing cycle waits for the board's reply to it.
TEST_F(TinyGTest, HomingIsConfirmedByTheBoardsReply) {
  int completed = 0;
  connections_.push_back(tinyg_.ConnectHomingCompleted([&] { ++completed; }));
  tinyg_.Home();
  EXPECT_EQ(completed, 0);
  ASSERT_TRUE(UpdateUntil([&] { return completed == 1; }));
  EXPECT_TRUE(BoardReceives(R"({"gc":"G28.2 X0 Y0 Z0"})"));
}

TEST_F(TinyGTest, HoldResumeAndStopAreRealtimeBytes) {
  tinyg_.Pause();
  tinyg_.Resume();
  tinyg_.EmergencyStop();
  ASSERT_TRUE(UpdateUntil([this] { return board_.Received().size() >= 13; }));
  const std::vector<std::string> lines = board_.Received();
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 9, lines.begin() + 13),
              ElementsAre("!", "~", "!", "%"));
  tinyg_.Home();
  EXPECT_TRUE(BoardReceives(R"({"gc":"G28.2 X0 Y0 Z0"})")) << "commands still go out after a stop";
}

TEST_F(TinyGTest, TypedRealtimeCharactersGoOutAsTheBoardsOwn) {
  for (const char* command : {"!", "~", "%"}) tinyg_.SendCommand(command);
  ASSERT_TRUE(UpdateUntil([this] { return board_.Received().size() >= 12; }));
  const std::vector<std::string> lines = board_.Received();
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 9, lines.end()), ElementsAre("!", "~", "%"));
}

// The console left the board in inches, incremental distances and feeds at 20 inches a minute:
// Feedwell's own moves and origins go in millimetres where they were asked to, drive-to targets in
// the work coordinate system, and each puts the modes back after it.
TEST_F(TinyGTest, OwnLinesGoInMillimetresAndLeaveTheModesAsTheyWere) {
  const auto settled = [this] { return Settled(); };
  tinyg_.SendCommand("G20 G91 G1 F20");
  ASSERT_TRUE(settled());
  const std::string before = board_.ModalState();
  ASSERT_EQ(before, "unit 0 dist 1 momo 1 feed 20.000 frmo 0");
  const size_t from = board_.Received().size();
  tinyg_.Jog(geVector3(1, -2, 0.5));
  ASSERT_TRUE(settled());
  const std::vector<std::string> lines = board_.Received();
  EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end() - 1),
              ElementsAre(R"({"unit":""})", R"({"dist":""})", R"({"momo":""})", R"({"feed":""})", R"({"frmo":""})",
                          R"({"gc":"G21 G91 G94 G0 X1.000 Y-2.000 Z0.500"})", R"({"gc":"G20 G91 G94 G1 F20.000"})"));

  RunOwnLineSteps({
      {"jog", [&] { tinyg_.Jog(geVector3(1, 1, 1)); }, {2, -1, 1.5}},
      {"jog in Z", [&] { tinyg_.JogZ(-0.5); }, {2, -1, 1}},
      {"drive-to", [&] { tinyg_.MoveTo(geVector3(1, 2, 3)); }, {1, 2, 3}},
      {"drive-to in X and Y", [&] { tinyg_.MoveToXY(geVector2(4, 5)); }, {4, 5, 3}},
      {"origin",
       [&] {
         tinyg_.SetWorkZero(1, 2, 3);
         tinyg_.MoveTo(geVector3(0, 0, 0));
       },
       {1, 2, 3}},
  }, settled, board_);
}

// The board counts a G92 offset on top of the origin, and tells it in the units it is in: the point
// an origin is set at reads 0 in the work coordinate system after it, whatever offset the console
// left.
TEST_F(TinyGTest, AnOriginReadsZeroWhateverTheG92OffsetIs) {
  tinyg_.SendCommand("G21 G90 G1 X4 Y2 Z3 F400");
  tinyg_.SendCommand("G20 G92 X1 Y1 Z1");
  tinyg_.UseWorkCoordinates();
  ASSERT_TRUE(Settled());
  ASSERT_THAT(board_.WorkPosition(), ElementsAre(DoubleNear(25.4, 1e-9), DoubleNear(25.4, 1e-9), DoubleNear(25.4, 1e-9)));
  tinyg_.SetWorkZeroXY(4, 2);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), ElementsAre(DoubleNear(0, 1e-9), DoubleNear(0, 1e-9), DoubleNear(25.4, 1e-9)));
  tinyg_.SetWorkZeroZ(3);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), ElementsAre(DoubleNear(0, 1e-9), DoubleNear(0, 1e-9), DoubleNear(0, 1e-9)));
  EXPECT_EQ(board_.ModalState(), "unit 0 dist 0 momo 1 feed 15.748 frmo 0");
}

// An arc cannot be given again without a move: after Feedwell's own lines the board has no
// motion mode (G80).
TEST_F(TinyGTest, OwnLinesLeaveNoMotionModeForOneThatCannotComeBack) {
  const auto settled = [this] { return Settled(); };
  tinyg_.SendCommand("G2 X0 Y0 I1 J0 F100");
  ASSERT_TRUE(settled());
  tinyg_.Jog(geVector3(1, 0, 0));
  ASSERT_TRUE(settled());
  EXPECT_EQ(board_.ModalState(), "unit 1 dist 0 momo 4 feed 100.000 frmo 0");
}

// An origin is written into the coordinate system the board has selected, as it tells it ("coor"),
// counting the G92 offset: the set-up selects G54 (and zeroes it), a console line G55, and the point
// it is set at reads 0 there, each system keeping its own origin. In machine coordinates (G53), or
// on a board that does not tell its coordinate system, no origin is written, the modes come back,
// and the user is told why.
TEST_F(TinyGTest, AnOriginGoesIntoTheCoordinateSystemTheBoardHasSelected) {
  std::vector<std::string> refusals;
  connections_.push_back(tinyg_.ConnectCommandRefused([&](const std::string& text) { refusals.push_back(text); }));
  const auto near = [](double x, double y, double z) {
    return ElementsAre(DoubleNear(x, 1e-9), DoubleNear(y, 1e-9), DoubleNear(z, 1e-9));
  };
  tinyg_.SendCommand("G21 G90 G1 X4 Y2 Z3 F400");
  ASSERT_TRUE(Settled());
  tinyg_.SetWorkZeroXY(4, 2);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), near(0, 0, 3)) << "in G54";

  tinyg_.SendCommand("G55 G92 X1");
  ASSERT_TRUE(Settled());
  tinyg_.SetWorkZero(4, 2, 3);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), near(0, 0, 0)) << "in G55, over the G92 offset";
  tinyg_.SendCommand("G92.1 G54");
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), near(0, 0, 3)) << "G54 keeps its own origin";

  const std::string modes = board_.ModalState();
  const struct {
    const char* name;
    std::optional<int> coor;
    std::string refusal;
  } refused[] = {
      {"machine coordinates", 0,
       "The origin was not set: the machine works in machine coordinates (G53), which have no origin to set."},
      {"not told", std::nullopt, "The origin was not set: the machine did not tell its coordinate system."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    refusals.clear();
    board_.TellCoordinateSystem(c.coor);
    tinyg_.SetWorkZeroXY(1, 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(refusals, std::vector<std::string>{c.refusal});
    EXPECT_THAT(board_.WorkPosition(), near(0, 0, 3)) << "no origin written";
    EXPECT_EQ(board_.ModalState(), modes);
  }
}

// The board reads the lengths and rates of its settings in the units it is in: they go in
// millimetres, and the modes are put back after them.
TEST_F(TinyGTest, MachinePropertiesBecomeConfigurationObjects) {
  MachineProperties properties;
  properties.Motors[1].MotorMapping = 1;
  properties.Motors[1].Polarity = 1;
  properties.Axes[MachineProperties::AxisZ].TravelMax = 80.5;
  tinyg_.ApplyMachineProperties(properties);
  ASSERT_TRUE(UpdateUntil([this] { return board_.Received().size() >= 23; }));
  const std::vector<std::string> lines = board_.Received();
  const std::string axis =
      R"("am":1,"vm":40.0,"fr":40.0,"jm":20000000.0,"jd":0.05,"sn":0,"sx":0,"tm":)";
  const std::string homing = R"(,"jh":20000000.0,"sv":25.0,"lv":2.0,"lb":2.0,"zb":5.0}})";
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 14, lines.end()),
              ElementsAre(R"({"gc":"G21"})", R"({"1":{"ma":0,"sa":1.8,"tr":1.25,"mi":8,"po":0,"pm":0}})",
                          R"({"2":{"ma":1,"sa":1.8,"tr":1.25,"mi":8,"po":1,"pm":0}})",
                          R"({"3":{"ma":0,"sa":1.8,"tr":1.25,"mi":8,"po":0,"pm":0}})",
                          R"({"x":{)" + axis + "150.0" + homing, R"({"y":{)" + axis + "150.0" + homing,
                          R"({"z":{)" + axis + "80.5" + homing, R"({"a":{"sn":0,"sx":0}})",
                          R"({"gc":"G21 G90 G94 G0 F0.000"})"));
}

TEST(TinyGParser, PlannerEstimateFollowsRepliesAndQueueReports) {
  ParsingTinyG tinyg;
  bool suppress = true;
  EXPECT_TRUE(tinyg.ProcessLine(R"({"r":{},"qr":12})", suppress));
  EXPECT_FALSE(suppress);
  EXPECT_EQ(tinyg.PlannerEstimate(), 12);
  EXPECT_TRUE(tinyg.ProcessLine(R"({"r":{"gc":"G0"},"f":[1,0,9,1]})", suppress));
  EXPECT_EQ(tinyg.PlannerEstimate(), 16);
  EXPECT_FALSE(tinyg.ProcessLine("[1]", suppress));
  EXPECT_FALSE(tinyg.ProcessLine("{broken", suppress));
  EXPECT_EQ(tinyg.PlannerEstimate(), 16);
}

TEST(TinyGParser, AcknowledgementIsAnObjectWithR) {
  EXPECT_EQ(TinyG::AnswerOf(R"({"r":{},"f":[1,0,2,3]})"), Answer::Accepted);
  EXPECT_EQ(TinyG::AnswerOf(R"({"r":5})"), Answer::Accepted);
  EXPECT_EQ(TinyG::AnswerOf(R"({"r":{},"f":[1,108,2,3]})"), Answer::Refused);
  EXPECT_EQ(TinyG::AnswerOf(R"({"sr":{"stat":1}})"), Answer::None);
  EXPECT_EQ(TinyG::AnswerOf(R"({"sr":{"r":1}})"), Answer::None);
  EXPECT_EQ(TinyG::AnswerOf(R"(["r"])"), Answer::None);
  EXPECT_EQ(TinyG::AnswerOf("ok"), Answer::None);
}

}  // namespace
