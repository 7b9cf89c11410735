/*
 * Drives a RolandController against a simulated device and a recording print spooler, and at the
 * end against a real CUPS scheduler. Commands go straight to the simulator, while state and job
 * results come out as signals when a test calls Update, so nearly every test is a row of commands,
 * updates and checks of the event log. Connect alone is not enough: the controller acts only after
 * the first successful Update. Positions are millimetres on the controller's side and thousandths
 * of a millimetre on the device's. Jobs run in the background, so tests that need a certain order
 * hold and release the spooler's writes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "feedwell/controllers/JobFile.h"
#include "feedwell/controllers/RolandAPI.h"
#include "feedwell/controllers/RolandController.h"
#include "feedwell/controllers/RolandDeviceEnumerator.h"
#include "testing/CupsServer.h"
#include "testing/RecordingPrintSpooler.h"
#include "testing/Slowdown.h"
#include "testing/de3sim/SimulatorEnvironment.h"

namespace {

using ::testing::ElementsAre;
using Step = RecordingPrintSpooler::Step;
// A limit on waiting, not an expected duration: the loops end as soon as their result is there.
constexpr std::chrono::seconds kBound{30};

bool SamePoint(const roland::SdkPoint& a, const roland::SdkPoint& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

// The controller's signals, in the order they came.
class Events {
 public:
  // All signals go into one list as text, so a test can check the order between different signals
  // too. The handlers capture this, so the object must stay where it was built.
  explicit Events(RolandController& controller) {
    connections_ = {
        controller.ConnectStateChanged([this](const MachineState& s) {
          // The number is the enum's value: 1 shows up for Idle and 6 for Run in the tests below.
          Add("state " + std::to_string(static_cast<int>(s.State)));
        }),
        controller.ConnectConnectionChanged(
            [this](bool c) { Add(c ? "connected" : "disconnected"); }),
        controller.ConnectProgressChanged([this](int remaining, int total) {
          Add("progress " + std::to_string(remaining) + " " + std::to_string(total));
        }),
        controller.ConnectToolpathStarted([this] { Add("started"); }),
        controller.ConnectToolpathFinished([this] { Add("finished"); }),
        controller.ConnectDeviceFlagChanged(
            [this](bool on) { Add(on ? "switch on" : "switch off"); }),
        controller.ConnectJobFailed(
            [this](const std::string& message) { Add("failed " + message); }),
    };
  }

  // In the fixture this object goes before the controller; without disconnecting, a signal raised
  // while the controller shuts down would write into a destroyed list.
  ~Events() {
    for (boost::signals2::connection& connection : connections_) connection.disconnect();
  }

  // Moving the list out leaves it empty, so each call returns only what came since the last one.
  std::vector<std::string> Take() { return std::move(events_); }

 private:
  void Add(const std::string& event) { events_.push_back(event); }

  std::vector<std::string> events_;
  std::vector<boost::signals2::connection> connections_;
};

class RolandControllerTest : public ::testing::Test {
 protected:
  RolandControllerTest()
      : spooler_(std::make_shared<RecordingPrintSpooler>()),
        controller_(std::make_unique<RolandController>(spooler_)),
        events_(*controller_) {}

  de3sim::Simulator& Sim() { return env_.Sim(); }

  // Connected and published: the controller is usable.
  void ConnectAndUpdate() {
    ASSERT_TRUE(controller_->Connect("DE-3"));
    ASSERT_TRUE(controller_->Update());
    ASSERT_TRUE(controller_->GetMachineState().Connected);
    // Drops the events of connecting, so that tests see only what they cause themselves.
    events_.Take();
  }

  // Updates until a job result has been reported (a progress or failure event), within a bound.
  std::vector<std::string> UpdateUntilJobReported() {
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(kBound);
    while (std::chrono::steady_clock::now() < deadline) {
      controller_->Update();
      for (std::string& event : events_.Take()) seen.push_back(std::move(event));
      for (const std::string& event : seen) {
        // A device in the Run state also reports progress -1 -1 on each update, so this helper can
        // tell a job's end only while the status is not running. The events of the last update are
        // all returned, even those after the match.
        if (event == "progress -1 -1" || event.rfind("failed", 0) == 0) return seen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no job result within the bound";
    return seen;
  }

  std::vector<de3sim::Move> Moves() { return Sim().Moves(); }

  // The order of these members matters: the simulator is there before the controller and outlives
  // it, and the event log is built last and destroyed first.
  SimulatorEnvironment env_;
  std::shared_ptr<RecordingPrintSpooler> spooler_;
  std::unique_ptr<RolandController> controller_;
  Events events_;
};

TEST_F(RolandControllerTest, NothingHappensBeforeConnectAndFirstUpdate) {
  EXPECT_FALSE(controller_->Update());
  ASSERT_TRUE(controller_->Connect("DE-3"));
  // Commands between Connect and the first Update are dropped, not queued: no job, move or stop
  // reaches the device.
  controller_->RunToolpath(MakeJobFile("G0 X1\n"));
  controller_->MoveTo(geVector3(1, 2, 3));
  controller_->EmergencyStop();
  EXPECT_TRUE(spooler_->Steps(0).empty());
  EXPECT_TRUE(Moves().empty());
  EXPECT_EQ(Sim().CallCount(de3sim::Call::Stop), 0);
  EXPECT_EQ(controller_->QueryDeviceState(), 0);
  EXPECT_THAT(events_.Take(), ElementsAre());
}

TEST_F(RolandControllerTest, ConnectOpensReadsLimitsAndPublishesOnUpdate) {
  EXPECT_FALSE(controller_->Connect("Other"));
  // Limits are in device units and are published in millimetres: -1000 becomes -1.0 and 80000
  // becomes 80.0.
  Sim().SetLimits({-1000, 0, -50000}, {100000, 80000, 0});
  ASSERT_TRUE(controller_->Connect("DE-3"));
  EXPECT_EQ(Sim().OpenDevice(), "DE-3");
  // Get returns the instance that the controller already holds, so this reads the flag that
  // Connect set.
  EXPECT_TRUE(roland::RolandAPI::Get()->IsOpen());
  const MachineProperties properties = controller_->GetMachineProperties();
  EXPECT_EQ(properties.Axes[MachineProperties::AxisX].TravelMin, -1.0);
  EXPECT_EQ(properties.Axes[MachineProperties::AxisY].TravelMax, 80.0);
  EXPECT_EQ(properties.Axes[MachineProperties::AxisZ].TravelMin, -50.0);
  EXPECT_FALSE(controller_->GetMachineState().Connected) << "published by the first update";

  // The work position is the machine position less the origin: X is 1500 - 500 = 1000, or 1.0 mm,
  // and Y is -2500 - 500 = -3000, or -3.0 mm.
  Sim().SetPosition({1500, -2500, 300});
  Sim().SetOrigin({500, 500, 0});
  ASSERT_TRUE(controller_->Update());
  EXPECT_THAT(events_.Take(), ElementsAre("state 1", "connected"));
  const MachineState state = controller_->GetMachineState();
  EXPECT_EQ(state.MachinePosition.x, 1.5);
  EXPECT_EQ(state.MachinePosition.y, -2.5);
  EXPECT_EQ(state.MachinePosition.z, 0.3);
  EXPECT_EQ(state.WorkPosition.x, 1.0);
  EXPECT_EQ(state.WorkPosition.y, -3.0);
  EXPECT_EQ(state.WorkPosition.z, 0.3);
}

TEST_F(RolandControllerTest, StatusFlagsGiveTheState) {
  ConnectAndUpdate();
  // The flags combine, and some outrank others. 0x0002 alone is Idle, and 0x0001 or 0x0800 beside
  // it makes Run, but 0x1000 turns even 0x0003 into Alarm. 0x0004 alone is Alarm, yet with 0x0001
  // it is Initializing.
  const std::pair<std::int32_t, MachineStateKind> table[] = {
      {0x1003, MachineStateKind::Alarm},        {0x0005, MachineStateKind::Initializing},
      {0x0002, MachineStateKind::Idle},         {0x0003, MachineStateKind::Run},
      {0x0004, MachineStateKind::Alarm},        {0x0802, MachineStateKind::Run},
      {0x1000, MachineStateKind::Alarm},        {0x0000, MachineStateKind::Initializing},
      {0x0001, MachineStateKind::Initializing}, {0x000A, MachineStateKind::Idle},
  };
  for (const auto& [flags, state] : table) {
    SCOPED_TRACE(flags);
    Sim().SetStatus(flags);
    ASSERT_TRUE(controller_->Update());
    EXPECT_EQ(controller_->GetMachineState().State, state);
  }
}

TEST_F(RolandControllerTest, RunningJobReportsProgressThenFinishedOnce) {
  ConnectAndUpdate();
  // Progress comes with each update while the device runs, the state only when it changes.
  // Finished belongs to the change from Run to Idle, so the second idle update adds nothing.
  Sim().SetStatus(3);
  controller_->Update();
  controller_->Update();
  Sim().SetStatus(2);
  controller_->Update();
  controller_->Update();
  EXPECT_THAT(events_.Take(),
              ElementsAre("state 6", "progress -1 -1", "progress -1 -1", "state 1", "finished"));
}

TEST_F(RolandControllerTest, FailedStatusReadAndDisconnectPublishDisconnected) {
  ConnectAndUpdate();
  Sim().Fail(de3sim::Call::GetStatus);
  EXPECT_FALSE(controller_->Update());
  EXPECT_FALSE(controller_->GetMachineState().Connected);
  EXPECT_THAT(events_.Take(), ElementsAre("disconnected"));

  // Passing false lifts the failure. The next update recovers without a new Connect, and announces
  // only the connection.
  Sim().Fail(de3sim::Call::GetStatus, false);
  EXPECT_TRUE(controller_->Update());
  EXPECT_THAT(events_.Take(), ElementsAre("connected"));

  controller_->Disconnect();
  EXPECT_FALSE(controller_->GetMachineState().Connected);
  EXPECT_THAT(events_.Take(), ElementsAre("disconnected"));
  EXPECT_FALSE(Sim().IsOpen());
  // The flag must drop along with the device, or releasing the API would close it a second time.
  EXPECT_FALSE(roland::RolandAPI::Get()->IsOpen());
  EXPECT_FALSE(controller_->Update());
}

TEST_F(RolandControllerTest, MillimetresToDeviceUnits) {
  // Halves round away from zero: 0.0005 mm is 0.5 units and becomes 1, and 1.2345 mm becomes 1235.
  // Beyond the 32-bit range the value sticks at the end: 3000000 mm would be 3000000000 units,
  // above the maximum of 2147483647.
  const std::pair<double, std::int32_t> table[] = {
      {0.0, 0},
      {1.0, 1000},
      {0.0005, 1},
      {-0.0015, -2},
      {1.2345, 1235},
      {-1.2345, -1235},
      {0.0004999, 0},
      {3000000.0, std::numeric_limits<std::int32_t>::max()},
      {-3000000.0, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& [millimetres, units] : table) {
    EXPECT_EQ(RolandController::ToDeviceUnits(millimetres), units) << millimetres;
  }
}

TEST_F(RolandControllerTest, MovesAreRelativeToTheOriginAndClampedToTheLimits) {
  Sim().SetLimits({0, 0, -50000}, {100000, 80000, 0});
  Sim().SetOrigin({10000, 20000, -30000});
  Sim().SetPosition({50000, 50000, -10000});
  ConnectAndUpdate();
  controller_->SetJogFeedRate(25.5);

  // The origin is added to the target: 10000 + 5000 = 15000, 20000 + 6000 = 26000 and -30000 +
  // 7000 = -23000.
  controller_->MoveTo(geVector3(5, 6, 7));
  // Each axis is clamped by itself: X would be 510000 and stops at 100000, Y would be -480000 and
  // stops at 0, and Z stops at its upper limit of 0.
  controller_->MoveTo(geVector3(500, -500, 3000000));
  controller_->MoveToXY(geVector2(1, 2));
  // A jog counts from where the last move left the head, though no update ran in between: 11000 -
  // 1000 = 10000. Z would be -100000 and stops at -50000.
  controller_->Jog(geVector3(-1, 0, -100));
  const std::vector<de3sim::Move> moves = Moves();
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_TRUE(SamePoint(moves[0].Target, {15000, 26000, -23000}));
  // The jog rate is set per second and sent per minute: 25.5 * 60 = 1530.
  EXPECT_EQ(moves[0].Feed, 1530);
  EXPECT_TRUE(SamePoint(moves[1].Target, {100000, 0, 0}));
  EXPECT_TRUE(SamePoint(moves[2].Target, {11000, 22000, 0})) << "keeps the device's Z";
  EXPECT_TRUE(SamePoint(moves[3].Target, {10000, 22000, -50000}));
}

TEST_F(RolandControllerTest, AnUnsetCoordinateKeepsTheAxisWhereTheDeviceStands) {
  Sim().SetNoLimits();
  Sim().SetOrigin({10000, 20000, -30000});
  Sim().SetPosition({50000, 50000, -10000});
  ConnectAndUpdate();
  // Only Y is computed, as 20000 + 6000 = 26000; X and Z repeat the device's own position, without
  // the origin added. The next move then keeps that new Y.
  controller_->MoveTo(geVector3(geUnsetValue, 6, geUnsetValue));
  controller_->MoveToXY(geVector2(5, geUnsetValue));
  const std::vector<de3sim::Move> moves = Moves();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_TRUE(SamePoint(moves[0].Target, {50000, 26000, -10000}));
  EXPECT_TRUE(SamePoint(moves[1].Target, {15000, 26000, -10000}));
}

TEST_F(RolandControllerTest, WithoutReportedLimitsMovesAreNotClamped) {
  Sim().SetNoLimits();
  ConnectAndUpdate();
  // With no limits known, the negative Y goes through as -5000 instead of being raised to 0.
  controller_->MoveTo(geVector3(200, -5, 10));
  controller_->MoveToParkPosition();
  controller_->MoveToCentre();
  const std::vector<de3sim::Move> moves = Moves();
  ASSERT_EQ(moves.size(), 1u) << "park and centre need the limits";
  EXPECT_TRUE(SamePoint(moves[0].Target, {200000, -5000, 10000}));
}

TEST_F(RolandControllerTest, NonFiniteCoordinatesAreRefused) {
  ConnectAndUpdate();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  controller_->MoveTo(geVector3(nan, 0, 0));
  controller_->MoveToXY(geVector2(0, inf));
  controller_->Jog(geVector3(0, 0, -inf));
  // One bad coordinate refuses the whole call: the valid Y of 1 is not set either.
  controller_->SetWorkZeroXY(nan, 1);
  controller_->SetWorkZeroZ(inf);
  controller_->SetJogFeedRate(nan);
  // The target is finite, but the rate set just before is not, so this move must not reach the
  // device either.
  controller_->MoveTo(geVector3(1, 1, 1));
  EXPECT_TRUE(Moves().empty());
  EXPECT_EQ(Sim().CallCount(de3sim::Call::SetOrigin), 0);
}

TEST_F(RolandControllerTest, WorkZeroSetsTheDeviceOrigin) {
  Sim().SetOrigin({1, 2, 3});
  ConnectAndUpdate();
  // The device takes its origin as one point, so setting X and Y must carry over the old Z of 3,
  // and setting Z must carry over X and Y.
  controller_->SetWorkZeroXY(1.5, -2);
  EXPECT_TRUE(SamePoint(Sim().Origin(), {1500, -2000, 3}));
  controller_->SetWorkZeroZ(-0.25);
  EXPECT_TRUE(SamePoint(Sim().Origin(), {1500, -2000, -250}));
}

TEST_F(RolandControllerTest, ParkAndCentreGoUpFirst) {
  Sim().SetLimits({-10001, 0, -50000}, {100000, 80000, 5000});
  Sim().SetPosition({40000, 30000, -20000});
  ConnectAndUpdate();
  controller_->MoveToParkPosition();
  // The first park moved the simulated head; this puts it back, so that the centre move also has
  // to start by going up.
  Sim().SetPosition({40000, 30000, -20000});
  controller_->MoveToCentre();
  const std::vector<de3sim::Move> moves = Moves();
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_TRUE(SamePoint(moves[0].Target, {40000, 30000, 5000}));
  EXPECT_TRUE(SamePoint(moves[1].Target, {-10001, 80000, 5000}));
  EXPECT_TRUE(SamePoint(moves[2].Target, {40000, 30000, 5000}));
  // Between -10001 and 100000 the middle is 44999.5, and the half unit is dropped, not rounded up.
  EXPECT_TRUE(SamePoint(moves[3].Target, {44999, 40000, 5000}));

  // If the head could not be raised, the sideways move must not follow at the low Z. The count of
  // 5 is the four moves above plus the one that failed.
  Sim().Fail(de3sim::Call::MoveTo);
  controller_->MoveToParkPosition();
  EXPECT_EQ(Sim().CallCount(de3sim::Call::MoveTo), 5) << "no second move after a failed first";
}

TEST_F(RolandControllerTest, SwitchIsSetReportedAndTheHeadMovedBack) {
  Sim().SetLimits({0, 0, -1000}, {10000, 10000, 0});
  Sim().SetOrigin({1000, 1000, 0});
  Sim().SetPosition({3000, 4000, -500});
  ConnectAndUpdate();
  controller_->SetDeviceSwitch(true);
  EXPECT_TRUE(Sim().Switch());
  ASSERT_EQ(Moves().size(), 1u);
  // The head returns to the device position it had before the switch. The origin of 1000 is not
  // added, as it would be for a target in work coordinates.
  EXPECT_TRUE(SamePoint(Moves()[0].Target, {3000, 4000, -500}));
  // Two updates and one event: the switch is reported when it changes, not on each read.
  controller_->Update();
  controller_->Update();
  EXPECT_THAT(events_.Take(), ElementsAre("switch on"));
}

TEST_F(RolandControllerTest, SwitchThatNeverAppliesReturnsWithinItsBound) {
  ConnectAndUpdate();
  Sim().SetSwitchDelay(de3sim::Simulator::kNever);
  const auto started = std::chrono::steady_clock::now();
  controller_->SetDeviceSwitch(true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, ForThisBuild(kBound));
  EXPECT_FALSE(Sim().Switch());
  // The count runs from the start of the test, so it takes in the reads made while connecting.
  EXPECT_LE(Sim().CallCount(de3sim::Call::GetSwitch), 1 + 40) << "reads are bounded too";
  // The head is moved back even though the switch never changed.
  EXPECT_EQ(Moves().size(), 1u);
}

TEST_F(RolandControllerTest, SwitchWaitEndsOnAFailedRead) {
  ConnectAndUpdate();
  Sim().SetSwitchDelay(de3sim::Simulator::kNever);
  const int readsBefore = Sim().CallCount(de3sim::Call::GetSwitch);
  // A failing read must end the wait at once. Since the switch never applies here, retrying would
  // show as more than one further read.
  Sim().Fail(de3sim::Call::GetSwitch);
  controller_->SetDeviceSwitch(true);
  EXPECT_EQ(Sim().CallCount(de3sim::Call::GetSwitch), readsBefore + 1);
}

TEST_F(RolandControllerTest, OperationModes) {
  ConnectAndUpdate();
  // The device counts its modes from 0 and the controller from 1, which leaves 0 for a value it
  // does not know.
  const std::pair<std::uint8_t, int> table[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {255, 0}};
  for (const auto& [device, mode] : table) {
    Sim().SetOperationMode(device);
    EXPECT_EQ(controller_->QueryDeviceState(), mode) << int(device);
  }
  controller_->SetOperationMode(2);
  EXPECT_EQ(Sim().OperationMode(), 1);
  // 4 and 0 lie outside modes 1 to 3 and are not passed on, so the device keeps the 1 that mode 2
  // gave it.
  controller_->SetOperationMode(4);
  controller_->SetOperationMode(0);
  EXPECT_EQ(Sim().OperationMode(), 1);
  Sim().Fail(de3sim::Call::GetOperationMode);
  EXPECT_EQ(controller_->QueryDeviceState(), 0);
}

TEST_F(RolandControllerTest, EmergencyStopStopsTheDevice) {
  ConnectAndUpdate();
  controller_->EmergencyStop();
  EXPECT_EQ(Sim().CallCount(de3sim::Call::Stop), 1);
  // Finished comes from the stop itself; no update is needed for it.
  EXPECT_THAT(events_.Take(), ElementsAre("finished"));
}

TEST_F(RolandControllerTest, JobIsSpooledRawToTheDevicesQueue) {
  ConnectAndUpdate();
  // Mixed line ends, an empty line and no final newline must all survive. The length is 5 + 6 + 1
  // + 3 = 15 bytes, the count in the Write step below.
  const std::string program = "G21\r\nG0 X1\n\nM30";
  controller_->RunToolpath(MakeJobFile(program));
  // Started is raised inside RunToolpath, before any update; the job's result has to wait for one.
  EXPECT_THAT(events_.Take(), ElementsAre("started"));
  EXPECT_THAT(UpdateUntilJobReported(), ElementsAre("progress -1 -1"));
  ASSERT_TRUE(spooler_->WaitForClosed(1, kBound));
  EXPECT_THAT(spooler_->Steps(0),
              ElementsAre("Open DE-3", "CreateJob Feed-well", "StartDocument", "Write 15",
                          "FinishDocument", "EndDocument", "EndJob", "Close"));
  EXPECT_THAT(spooler_->Documents(), ElementsAre(program));
}

TEST_F(RolandControllerTest, EachFailingStepEndsWhatWasBegunAndIsReported) {
  struct Case {
    Step step;
    std::size_t trimTo;
    std::string message;
    std::vector<std::string> steps;
  };
  const std::size_t none = std::string::npos;
  // What a failed or a trimmed write leaves: no FinishDocument, then everything opened so far is
  // closed in reverse order.
  const std::vector<std::string> written = {"Open DE-3", "CreateJob Feed-well", "StartDocument",
                                            "Write 6",   "EndDocument",         "EndJob",
                                            "Close"};
  const std::vector<Case> cases = {
      {Step::Open, none, "Cannot access device. Error no queue", {"Open DE-3"}},
      {Step::CreateJob,
       none,
       "Cannot start job. Error no queue",
       {"Open DE-3", "CreateJob Feed-well", "Close"}},
      {Step::StartDocument,
       none,
       "Cannot prepare to output. Error no queue",
       {"Open DE-3", "CreateJob Feed-well", "StartDocument", "EndJob", "Close"}},
      {Step::Write, none, "Cannot write data. Error no queue", written},
      {Step::Close, 3, "Last write was trimmed. Written 3 out of 6 bytes", written},
      {Step::FinishDocument,
       none,
       "Cannot write data. Error no queue",
       {"Open DE-3", "CreateJob Feed-well", "StartDocument", "Write 6", "FinishDocument",
        "EndDocument", "EndJob", "Close"}},
  };
  // All cases share the fixture's simulator, so its count of stops keeps growing, by one for each
  // failed job.
  int stops = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto spooler = std::make_shared<RecordingPrintSpooler>();
    // The trimmed case makes no step fail, so its Step is not used. In the others trimTo is npos,
    // which is longer than the program and cuts nothing.
    if (c.trimTo == none) spooler->FailAt(c.step, "no queue");
    spooler->TrimWritesTo(c.trimTo);
    RolandController controller(spooler);
    Events events(controller);
    ASSERT_TRUE(controller.Connect("DE-3"));
    ASSERT_TRUE(controller.Update());
    events.Take();
    controller.RunToolpath(MakeJobFile("G0 X1\n"));

    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(kBound);
    // Waits for the failure message and not just for finished, which comes before it when the
    // device is stopped.
    while ((seen.empty() || seen.back().rfind("failed", 0) != 0) &&
           std::chrono::steady_clock::now() < deadline) {
      controller.Update();
      for (std::string& event : events.Take()) seen.push_back(std::move(event));
    }
    // The device is stopped (finished), and the user is told why.
    EXPECT_THAT(seen, ElementsAre("started", "finished",
                                  "failed Sending toolpath failed. Reason: \"" + c.message + "\""));
    EXPECT_EQ(Sim().CallCount(de3sim::Call::Stop), ++stops);
    EXPECT_EQ(spooler->Steps(0), c.steps);
    EXPECT_TRUE(spooler->Documents().empty());
  }
}

TEST_F(RolandControllerTest, ResultsAreTakenInStartOrder) {
  ConnectAndUpdate();
  spooler_->HoldWrites();
  controller_->RunToolpath(MakeJobFile("first\n"));
  // The second job starts only once the first is held in its write, which fixes their numbers as 0
  // and 1 for Release.
  ASSERT_TRUE(spooler_->WaitForHeldWrites(1, kBound));
  controller_->RunToolpath(MakeJobFile("second\n"));
  ASSERT_TRUE(spooler_->WaitForHeldWrites(2, kBound));
  EXPECT_THAT(events_.Take(), ElementsAre("started", "started"));

  spooler_->Release(1);  // the second job ends first
  ASSERT_TRUE(spooler_->WaitForClosed(1, kBound));
  controller_->Update();
  EXPECT_THAT(events_.Take(), ElementsAre()) << "its result waits behind the first job's";

  // Set only after the second job has closed, so that the failure can strike the first one alone.
  spooler_->FailAt(Step::FinishDocument, "refused");
  spooler_->Release(0);
  // The helper stops at the update that brings the failure, so the second job's progress must come
  // in that same update, behind the first job's result.
  EXPECT_THAT(
      UpdateUntilJobReported(),
      ElementsAre("finished",
                  "failed Sending toolpath failed. Reason: \"Cannot write data. Error refused\"",
                  "progress -1 -1"));
  EXPECT_THAT(spooler_->Documents(), ElementsAre("second\n"));
}

TEST_F(RolandControllerTest, DestructionWaitsForARunningJob) {
  ConnectAndUpdate();
  spooler_->HoldWrites();
  controller_->RunToolpath(MakeJobFile("G0 X1\n"));
  ASSERT_TRUE(spooler_->WaitForHeldWrites(1, kBound));
  // The reset below blocks this thread until the job ends, so the write has to be released from
  // another one.
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    spooler_->Release(0);
  });
  controller_.reset();
  EXPECT_EQ(spooler_->Steps(0).back(), "Close") << "the job ended before the controller did";
  releaser.join();
}

TEST_F(RolandControllerTest, DestructionDoesNotHangOnAStuckJob) {
  ConnectAndUpdate();
  spooler_->HoldWrites();
  controller_->RunToolpath(MakeJobFile("G0 X1\n"));
  ASSERT_TRUE(spooler_->WaitForHeldWrites(1, kBound));
  // Nobody releases the write before this, so the destructor must give up waiting by itself. The
  // job then outlives the controller, and what it uses must not belong to the controller alone.
  controller_.reset();
  spooler_->Release(0);  // the job, left to itself, still ends cleanly
  EXPECT_TRUE(spooler_->WaitForClosed(1, kBound));
}

// Through a real CUPS scheduler: the device's queue is a raw queue of the test's own.
class RolandCupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    // Points the CUPS client at the test's own scheduler. It is set before the controller is
    // built, which here uses its default spooler.
    environment_.Set("CUPS_SERVER", server_.Socket());
    controller_ = std::make_unique<RolandController>();
    events_ = std::make_unique<Events>(*controller_);
  }

  std::vector<std::string> RunAndWait(const std::string& device, const std::string& program) {
    EXPECT_TRUE(controller_->Connect(device));
    EXPECT_TRUE(controller_->Update());
    events_->Take();
    controller_->RunToolpath(MakeJobFile(program));
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(kBound);
    // Two events end the wait: started and the job's result. Finished is left out because only a
    // failed job's stop raises it here, so both outcomes give two entries.
    while (seen.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      controller_->Update();
      for (std::string& event : events_->Take()) {
        if (event != "finished") seen.push_back(std::move(event));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }

  SimulatorEnvironment env_;
  CupsServer server_{"DE-3"};
  ScopedEnvironment environment_;
  std::unique_ptr<RolandController> controller_;
  std::unique_ptr<Events> events_;
};

TEST_F(RolandCupsTest, JobReachesTheDeviceQueueUnchanged) {
  std::string program = "%\r\nG21\r\nG0 X10.5 Y-3\r\n";
  // About 89 kB with CRLF line ends, so a lost or repeated piece, or a changed line end, shows in
  // the comparison.
  for (int i = 0; i < 5000; ++i) program += "G1 X" + std::to_string(i) + " Y1 F600\r\n";
  EXPECT_THAT(RunAndWait("DE-3", program), ElementsAre("started", "progress -1 -1"));
  std::string received;
  ASSERT_TRUE(server_.WaitForJob(received, kBound)) << server_.Log();
  EXPECT_EQ(received, program);
}

TEST_F(RolandCupsTest, MissingQueueIsReportedWithTheSpoolersReason) {
  // The simulator must offer this name or Connect would fail first; only the print queue is
  // missing.
  env_.Sim().SetDevices({"DE-3-missing"});
  const std::vector<std::string> seen = RunAndWait("DE-3-missing", "G0 X1\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "started");
  EXPECT_EQ(
      seen[1].rfind("failed Sending toolpath failed. Reason: \"Cannot access device. Error ", 0),
      0u)
      << seen[1];
  // The text compared with includes the closing quote, so being longer means that the reason is
  // not empty.
  EXPECT_GT(seen[1].size(),
            std::string("failed Sending toolpath failed. Reason: \"Cannot access device. Error \"")
                .size());
}

}  // namespace
