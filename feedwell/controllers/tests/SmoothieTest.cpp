#include "feedwell/controllers/Smoothie.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/tests/OwnLineSteps.h"
#include "testing/PseudoTerminal.h"
#include "testing/Slowdown.h"
#include "testing/SmoothieFake.h"

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
constexpr std::chrono::seconds kBound{20};

// Updates the controller as the application's timer does until the test holds.
bool UpdateUntil(Smoothie& smoothie, const std::function<bool()>& test) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(kBound);
  while (std::chrono::steady_clock::now() < deadline) {
    smoothie.Update();
    if (test()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Lets a test hand replies to the parsers directly and count status polls.
class ParsingSmoothie : public Smoothie {
 public:
  using Smoothie::ProcessLine;
  using Smoothie::Tick;
  void RequestStatus() override { ++polls; }
  const MachineState& Scratch() const { return scratchState_; }
  const MachineProperties& ScratchProperties() const { return scratchProperties_; }
  int polls = 0;
};

class SmoothieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smoothie_.Connect(board_.DevicePath()));
    board_.SendBanner();
    ASSERT_TRUE(UpdateUntil([this] { return smoothie_.GetMachineState().Connected; }));
  }

  void TearDown() override {
    for (auto& connection : connections_) connection.disconnect();
    smoothie_.Disconnect();
  }

  bool UpdateUntil(const std::function<bool()>& test) { return ::UpdateUntil(smoothie_, test); }

  bool BoardReceives(const std::string& line) {
    return UpdateUntil([&] {
      const std::vector<std::string> lines = board_.Received();
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

  // Once the board has taken a marker queued behind them, it has run the lines before it.
  bool Settled() {
    const std::string marker = "M5 S" + std::to_string(++markers_);
    smoothie_.SendCommand(marker);
    return BoardReceives(marker);
  }

  SmoothieFake board_;
  Smoothie smoothie_;
  std::vector<boost::signals2::connection> connections_;
  int markers_ = 0;
};

TEST_F(SmoothieTest, StatusIsPolledWithTheRealtimeQuery) {
  board_.SetStatusReport("<Run,MPos:1.000,2.000,-0.500,WPos:0.000,0.000,0.000>");
  ASSERT_TRUE(UpdateUntil([this] { return smoothie_.GetMachineState().State == MachineStateKind::Run; }));
  const MachineState state = smoothie_.GetMachineState();
  EXPECT_EQ(state.MachinePosition.x, 1.0);
  EXPECT_EQ(state.MachinePosition.y, 2.0);
  EXPECT_EQ(state.MachinePosition.z, -0.5);
  const std::vector<std::string> lines = board_.Received();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "?"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "?\n"), lines.end()) << "never as a counted line";
}

TEST_F(SmoothieTest, AJobReportsItsProgressAsTheBoardAnswers) {
  std::vector<std::pair<int, int>> progress;
  connections_.push_back(
      smoothie_.ConnectProgressChanged([&](int remaining, int total) { progress.emplace_back(remaining, total); }));
  smoothie_.RunToolpath(MakeJobFile("G1 X1 F600\nG1 X2 F600\nG1 X3 F600\n"));
  ASSERT_TRUE(UpdateUntil([&] { return progress.size() == 3; }));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{3, 3}, {2, 3}, {1, 3}}));
}

// A settings write behind 64 KiB of blanks goes out as the very line that the check of a job from
// the network judges: the user's own job saves the board's settings, the same text from the
// network is refused at that line.
TEST_F(SmoothieTest, ASettingsWriteBehindBlanksGoesOutAsTheLineThatTheNetworkCheckRefuses) {
  const std::string program = "G1 X1 F600\n" + std::string(64 * 1024, ' ') + "\t(saved) M500\nG1 X2 F600\n";
  const auto refusal = smoothie_.GetToolpathCheck()(program);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Line, 2);
  smoothie_.RunToolpath(MakeJobFile(program));
  ASSERT_TRUE(BoardReceives("G1 X2 F600"));
  const std::vector<std::string> lines = board_.Received();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "M500"), lines.end());
  EXPECT_EQ(board_.SettingsSaves(), 1);
}

// What follows a homing cycle waits for the board's answer to it.
TEST_F(SmoothieTest, HomingIsConfirmedByTheBoardsAnswer) {
  int completed = 0;
  connections_.push_back(smoothie_.ConnectHomingCompleted([&] { ++completed; }));
  smoothie_.Home();
  EXPECT_EQ(completed, 0);
  ASSERT_TRUE(UpdateUntil([&] { return completed == 1; }));
  EXPECT_TRUE(BoardReceives("$H"));
}

// The board answers a line once it has planned it: the job ends once a report after its last
// answer says the board is idle.
TEST_F(SmoothieTest, AJobFinishesOnceTheBoardIsIdle) {
  int finished = 0;
  std::vector<std::pair<int, int>> progress;
  connections_.push_back(smoothie_.ConnectToolpathFinished([&] { ++finished; }));
  connections_.push_back(
      smoothie_.ConnectProgressChanged([&](int remaining, int total) { progress.emplace_back(remaining, total); }));
  board_.SetStatusReport("<Run,MPos:1.000,0.000,0.000,WPos:1.000,0.000,0.000>");
  smoothie_.RunToolpath(MakeJobFile("G1 X1 F600\nG1 X2 F600\n"));
  ASSERT_TRUE(UpdateUntil([&] { return progress.size() == 2; }));
  const auto polls = [this] {
    const std::vector<std::string> lines = board_.Received();
    return std::count(lines.begin(), lines.end(), "?");
  };
  const auto answered = polls();
  ASSERT_TRUE(UpdateUntil([&] { return polls() >= answered + 2 && smoothie_.GetMachineState().State == MachineStateKind::Run; }));
  EXPECT_EQ(finished, 0) << "the board still runs";
  EXPECT_TRUE(smoothie_.IsRunningToolpath());
  board_.SetStatusReport("<Idle,MPos:2.000,0.000,0.000,WPos:2.000,0.000,0.000>");
  ASSERT_TRUE(UpdateUntil([&] { return finished == 1; }));
  EXPECT_FALSE(smoothie_.IsRunningToolpath());
}

TEST_F(SmoothieTest, EmergencyStopHaltsTheBoard) {
  int finished = 0;
  std::vector<std::string> stopped;
  connections_.push_back(smoothie_.ConnectToolpathFinished([&] { ++finished; }));
  connections_.push_back(smoothie_.ConnectToolpathStopped([&](const std::string& reason) { stopped.push_back(reason); }));
  std::string program;
  for (int i = 0; i < 200; ++i) program += "G1 X" + std::to_string(i) + " F600\n";
  smoothie_.RunToolpath(MakeJobFile(program));
  smoothie_.Update();
  smoothie_.EmergencyStop();
  EXPECT_EQ(finished, 0) << "stopped, never finished";
  EXPECT_EQ(stopped.size(), 1u);
  EXPECT_TRUE(board_.WaitForLine("\x18", kBound));
}

// The board offers no feed hold that the controller uses: stopping the job after a refused line
// halts it, as the emergency stop does, so that it runs nothing more of what it holds.
TEST_F(SmoothieTest, StoppingTheJobAfterARefusedLineHaltsTheBoard) {
  std::vector<ICNCController::LineRefusal> refusals;
  std::vector<std::string> stopped;
  connections_.push_back(smoothie_.ConnectToolpathLineRefused(
      [&](const ICNCController::LineRefusal& refusal) { refusals.push_back(refusal); }));
  connections_.push_back(smoothie_.ConnectToolpathStopped([&](const std::string& reason) { stopped.push_back(reason); }));
  board_.RefuseLine("G999");
  smoothie_.RunToolpath(MakeJobFile("G1 X1 F600\nG999\nG1 X2 F600\n"));
  ASSERT_TRUE(UpdateUntil([&] { return !refusals.empty(); }));
  EXPECT_EQ(refusals[0].LineNumber, 2);
  smoothie_.StopToolpath(refusals[0].Question);
  EXPECT_THAT(stopped, ElementsAre("The job was stopped after the machine refused line 2."));
  EXPECT_TRUE(BoardReceives("\x18"));
}

TEST_F(SmoothieTest, CommentsNeverReachTheBoardAndItsCommandBytesAreRefused) {
  smoothie_.RunToolpath(MakeJobFile("G0 X1 (careful!)\n(resume ~ status ?)\nG0 X2\n"));
  ASSERT_TRUE(BoardReceives("G0 X2"));
  std::vector<std::string> refusals;
  connections_.push_back(smoothie_.ConnectCommandRefused([&](const std::string& text) { refusals.push_back(text); }));
  smoothie_.SendCommand("G0 X3 !");
  smoothie_.SendCommand("G0 X4 (fine!)");
  ASSERT_TRUE(BoardReceives("G0 X4"));
  for (const std::string& entry : board_.Received()) {
    EXPECT_TRUE(entry == "?" || entry.size() > 1) << "the board took \"" << entry << "\" as a command";
  }
  EXPECT_EQ(refusals, std::vector<std::string>{"The command \"G0 X3 !\" was not sent: it holds \"!\" outside a comment, "
                                               "which the machine takes as a command wherever it stands."});
}

// A board that starts again by itself mid-job greets: the job ends stopped at once, the fresh
// board gets no further line of it, and the next job goes out.
TEST_F(SmoothieTest, ABoardThatGreetsAgainEndsTheJobAndTakesTheNextOne) {
  std::vector<std::string> stopped;
  std::vector<std::string> sent;
  connections_.push_back(smoothie_.ConnectToolpathStopped([&](const std::string& reason) { stopped.push_back(reason); }));
  connections_.push_back(smoothie_.ConnectLineSent([&](const std::string& line) { sent.push_back(line); }));
  std::string program;
  // Far more than the board answers before it greets again.
  for (int i = 0; i < 50000; ++i) program += "G1 X" + std::to_string(i) + " F600\n";
  smoothie_.RunToolpath(MakeJobFile(program));
  ASSERT_TRUE(BoardReceives("G1 X10 F600"));
  // While it restarts it answers nothing; it greets once it has taken every line on its way.
  board_.SetSilent(true);
  const auto jobLines = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("G1 X", 0) == 0; });
  };
  auto quietSince = std::chrono::steady_clock::now();
  ASSERT_TRUE(UpdateUntil([&] {
    if (jobLines(sent) != jobLines(board_.Received())) quietSince = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(300);
  }));
  const std::vector<std::string> before = board_.Received();
  board_.SetSilent(false);
  board_.SendBanner();
  ASSERT_TRUE(UpdateUntil([&] { return !stopped.empty(); }));
  EXPECT_EQ(stopped[0].rfind("The machine on " + board_.DevicePath() + " was reset; the job stopped at line ", 0), 0u)
      << stopped[0];
  EXPECT_FALSE(smoothie_.IsRunningToolpath());
  smoothie_.RunToolpath(MakeJobFile("G0 X7\n"));
  EXPECT_TRUE(BoardReceives("G0 X7"));
  EXPECT_EQ(jobLines(board_.Received()), jobLines(before)) << "the fresh board took lines of the job";
}

// The console left the board in inches, incremental distances and feeds at 20 inches a minute:
// Feedwell's own moves, probe, origins and positions go in millimetres where they were asked to,
// drive-to targets in the work coordinate system, and each puts the modes back after it.
TEST_F(SmoothieTest, OwnLinesGoInMillimetresAndLeaveTheModesAsTheyWere) {
  smoothie_.SetJogFeedRate(25.5);
  const auto settled = [this] { return Settled(); };
  smoothie_.SendCommand("G20 G91 G1 F20");
  ASSERT_TRUE(settled());
  const std::string before = board_.ModalState();
  ASSERT_EQ(before, "[G1 G54 G17 G20 G91 G94 M0 M5 M9 T0 F20.0000 S0.0000]\r\n");
  const size_t from = board_.Received().size();
  smoothie_.MoveToXY(geVector2(10, 0));
  ASSERT_TRUE(settled());
  const std::vector<std::string> received = board_.Received();
  std::vector<std::string> lines;
  for (size_t i = from; i < received.size(); ++i) {
    if (received[i] != "?") lines.push_back(received[i]);
  }
  EXPECT_THAT(lines, ElementsAre("$G", "G21 G90 G1 X10.000 Y0.000 F1530", "G20 G91 G1 F20.000", "M5 S2"));

  RunOwnLineSteps({
      {"jog", [&] { smoothie_.Jog(geVector3(1, -2, 0.25)); }, {11, -2, 0.25}},
      {"drive-to", [&] { smoothie_.MoveTo(geVector3(1, 2, 3)); }, {1, 2, 3}},
      {"probe", [&] { smoothie_.ProbeZ(); }, {1, 2, -47}},
      {"origin",
       [&] {
         smoothie_.SetWorkZero(1, 2, 3);
         smoothie_.MoveTo(geVector3(0, 0, 0));
       },
       {1, 2, 3}},
      {"position",
       [&] {
         smoothie_.SetPosition(5, 5, 5);
         smoothie_.MoveTo(geVector3(6, 6, 6));
       },
       {2, 3, 4}},
  }, settled, board_);
}

// The board counts a G92 offset on top of the origin: the point an origin is set at reads 0 after
// it, whatever offset a job left.
TEST_F(SmoothieTest, AnOriginReadsZeroWhateverTheG92OffsetIs) {
  smoothie_.SendCommand("G21 G90 G1 X4 Y2 Z3 F400");
  smoothie_.SendCommand("G92 X1 Y1 Z1");
  ASSERT_TRUE(Settled());
  ASSERT_THAT(board_.WorkPosition(), ElementsAre(DoubleNear(1, 1e-9), DoubleNear(1, 1e-9), DoubleNear(1, 1e-9)));
  smoothie_.SetWorkZeroXY(4, 2);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), ElementsAre(DoubleNear(0, 1e-9), DoubleNear(0, 1e-9), DoubleNear(1, 1e-9)));
  smoothie_.SetWorkZeroZ(3);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(board_.WorkPosition(), ElementsAre(DoubleNear(0, 1e-9), DoubleNear(0, 1e-9), DoubleNear(0, 1e-9)));
  // The offsets shown are those the board holds after it.
  ASSERT_TRUE(UpdateUntil([this] {
    const geVector3 g92 = smoothie_.GetMachineState().Offsets[MachineState::OffsetG92];
    return g92.x == 3 && g92.y == 1 && g92.z == 2;
  }));
}

// An arc cannot be given again without a move: after Feedwell's own lines the board has no
// motion mode (G80), in which a bare axis line does not run as a rapid.
TEST_F(SmoothieTest, OwnLinesLeaveNoMotionModeForOneThatCannotComeBack) {
  const auto settled = [this] { return Settled(); };
  smoothie_.SendCommand("G2 X0 Y0 I1 J0 F100");
  smoothie_.SetPositionXY(1, 2);
  ASSERT_TRUE(settled());
  EXPECT_EQ(board_.ModalState(), "[G80 G54 G17 G21 G90 G94 M0 M5 M9 T0 F100.0000 S0.0000]\r\n");
  const std::array<double, 3> at = board_.MachinePosition();
  smoothie_.SendCommand("X3");
  ASSERT_TRUE(settled());
  EXPECT_EQ(board_.MachinePosition(), at) << "the bare line ran";
}

// A board that does not tell its modes in time: the move that needed them never goes out, and the
// user is told.
TEST_F(SmoothieTest, AMoveWhoseModesComeLateNeverGoesOut) {
  std::vector<std::string> refusals;
  connections_.push_back(smoothie_.ConnectCommandRefused([&](const std::string& text) { refusals.push_back(text); }));
  board_.SetSilent(true);
  smoothie_.Jog(geVector3(1, 0, 0));
  ASSERT_TRUE(UpdateUntil([&] { return !refusals.empty(); }));
  EXPECT_NE(refusals[0].find("did not tell its modes in time"), std::string::npos) << refusals[0];
  board_.SetSilent(false);
  smoothie_.SendCommand("M5 S1");
  ASSERT_TRUE(BoardReceives("M5 S1"));
  for (const std::string& line : board_.Received()) EXPECT_EQ(line.find("G91 G1 X1"), std::string::npos) << line;
}

// The offset an origin is made from is asked in the origin's own modes exchange, under its bound:
// a board that does not answer in time gets no origin, and the user is told.
TEST_F(SmoothieTest, AnOriginWhoseOffsetComesLateIsNotSet) {
  std::vector<std::string> refusals;
  connections_.push_back(smoothie_.ConnectCommandRefused([&](const std::string& text) { refusals.push_back(text); }));
  ASSERT_TRUE(Settled());
  board_.SetSilent(true);
  smoothie_.SetWorkZeroXY(4, 2);
  ASSERT_TRUE(UpdateUntil([&] { return !refusals.empty(); }));
  EXPECT_EQ(refusals[0], "The origin was not set: the machine did not tell its modes and its G92 offset in time (1 s at most).");
  board_.SetSilent(false);
  ASSERT_TRUE(Settled());
  for (const std::string& line : board_.Received()) EXPECT_EQ(line.find("G10"), std::string::npos) << line;
}

TEST_F(SmoothieTest, MachinePropertiesBecomeSettings) {
  MachineProperties properties;
  properties.Axes[MachineProperties::AxisY].TravelMax = 222.0;
  smoothie_.ApplyMachineProperties(properties);
  ASSERT_TRUE(BoardReceives("$25=40"));
  const std::vector<std::string> lines = board_.Received();
  std::vector<std::string> settings;
  for (const std::string& line : lines) {
    if (line.rfind("$", 0) == 0) settings.push_back(line);
  }
  EXPECT_THAT(settings, ElementsAre("$0=1280.000", "$0=1280.000", "$0=1280.000", "$6=0", "$24=40",
                                    "$25=40"));
  EXPECT_EQ(smoothie_.GetMachineProperties().Axes[MachineProperties::AxisY].TravelMax, 222.0);
}


TEST(SmoothieConnection, ABoardThatDoesNotGreetIsConfirmedByItsStatusAndNeverHalted) {
  SmoothieFake board;
  Smoothie smoothie;
  ASSERT_TRUE(smoothie.Connect(board.DevicePath()));
  ASSERT_TRUE(UpdateUntil(smoothie, [&] { return smoothie.GetMachineState().Connected; }));
  EXPECT_EQ(smoothie.GetMachineState().State, MachineStateKind::Idle);
  const std::vector<std::string> received = board.Received();
  EXPECT_EQ(std::find(received.begin(), received.end(), "\x18"), received.end());
  smoothie.Disconnect();
}

TEST(SmoothieConnection, ASilentBoardIsToldAndALaterGreetingStillConnects) {
  PseudoTerminal board;
  Smoothie smoothie;
  std::vector<std::string> notices;
  auto connection = smoothie.ConnectConnectionNotice([&](const std::string& text) { notices.push_back(text); });
  ASSERT_TRUE(smoothie.Connect(board.SlaveName()));
  ASSERT_TRUE(UpdateUntil(smoothie, [&] { return !notices.empty(); }));
  EXPECT_EQ(notices, std::vector<std::string>{"No answer from the machine on " + board.SlaveName()});
  board.Write("Smoothie\r\nok\r\n");
  ASSERT_TRUE(UpdateUntil(smoothie, [&] { return smoothie.GetMachineState().Connected; }));
  smoothie.Disconnect();
}

TEST_F(SmoothieTest, ConsoleStatusQueryGoesOutAtOnceAndTheResetByteStops) {
  std::vector<std::string> sent;
  int finished = 0;
  connections_.push_back(smoothie_.ConnectLineSent([&](const std::string& line) { sent.push_back(line); }));
  connections_.push_back(smoothie_.ConnectToolpathFinished([&] { ++finished; }));
  smoothie_.SendCommand("?");
  EXPECT_EQ(sent, std::vector<std::string>{"?"}) << "shown, and past the queue";
  smoothie_.SendCommand("\x18");
  EXPECT_EQ(finished, 0) << "no job ran";
  ASSERT_TRUE(UpdateUntil([this] {
    const std::vector<std::string> lines = board_.Received();
    return std::find(lines.begin(), lines.end(), "\x18") != lines.end();
  }));
}

TEST(SmoothieParser, Replies) {
  ParsingSmoothie smoothie;
  bool suppress = true;
  EXPECT_TRUE(smoothie.ProcessLine("<Run,MPos:1.000,2.000,-0.500,WPos:0.000,0.000,0.000>", suppress));
  EXPECT_FALSE(suppress);
  EXPECT_EQ(smoothie.Scratch().State, MachineStateKind::Run);
  EXPECT_EQ(smoothie.Scratch().MachinePosition.z, -0.5);
  EXPECT_TRUE(smoothie.Scratch().Connected) << "its status report confirms a board that did not greet";
  EXPECT_TRUE(smoothie.ProcessLine("<Jog,MPos:1.000,2.000,-0.500,WPos:0.000,0.000,0.000>", suppress));
  EXPECT_EQ(smoothie.Scratch().State, MachineStateKind::Initializing);

  EXPECT_TRUE(smoothie.ProcessLine("[G92:1.500,-2.000,3.250]", suppress));
  EXPECT_EQ(smoothie.Scratch().Offsets[MachineState::OffsetG92].x, 1.5);
  EXPECT_EQ(smoothie.Scratch().Offsets[MachineState::OffsetG92].z, 3.25);
  // Not an offset this parser takes, nor a word list: nobody takes it.
  EXPECT_FALSE(smoothie.ProcessLine("[G28:9.000,9.000,9.000]", suppress));
  EXPECT_EQ(smoothie.Scratch().Offsets[MachineState::ReservedOffset].x, 0.0);

  EXPECT_TRUE(smoothie.ProcessLine("[G1 G18 G20 G55 M0]", suppress));
  EXPECT_EQ(smoothie.Scratch().MotionMode, 1);
  EXPECT_EQ(smoothie.Scratch().Plane, 1);
  EXPECT_EQ(smoothie.Scratch().Units, 0);
  EXPECT_EQ(smoothie.Scratch().CoordinateSystem, 2);

  EXPECT_TRUE(smoothie.ProcessLine("$131=300", suppress));
  EXPECT_EQ(smoothie.ScratchProperties().Axes[MachineProperties::AxisY].TravelMax, 300.0);
  EXPECT_TRUE(smoothie.ProcessLine("$132=80.75", suppress));
  EXPECT_EQ(smoothie.ScratchProperties().Axes[MachineProperties::AxisZ].TravelMax, 80.0);
  EXPECT_TRUE(smoothie.ProcessLine("$99999999999=5", suppress));

  EXPECT_TRUE(smoothie.ProcessLine("['$H'|'$X' to unlock]", suppress));
  EXPECT_EQ(smoothie.Scratch().State, MachineStateKind::Alarm);
  EXPECT_TRUE(smoothie.ProcessLine("error: Unsupported command", suppress));
  EXPECT_TRUE(smoothie.ProcessLine("ok", suppress));
  EXPECT_FALSE(smoothie.ProcessLine("okay", suppress));

  ParsingSmoothie greeting;
  EXPECT_TRUE(greeting.ProcessLine("Smoothie", suppress));
  EXPECT_TRUE(greeting.Scratch().Connected);
}

TEST(SmoothieParser, PollsOnceTheIntervalIsExceeded) {
  ParsingSmoothie smoothie;
  smoothie.Tick(0.5);
  EXPECT_EQ(smoothie.polls, 0);
  smoothie.Tick(0.01);
  EXPECT_EQ(smoothie.polls, 1);
  smoothie.Tick(0.4);
  EXPECT_EQ(smoothie.polls, 1);
}

}  // namespace
