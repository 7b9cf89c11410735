/*
 * Runs a FeedwellApp against a fake controller and checks both ends: the commands that reach the
 * controller, and the signals, messages and log lines that reach the user. The fake writes down
 * its calls as text, and its Emit functions play the machine's side, so a test mostly sets a
 * state, calls the app and compares the recorded list. Creating a controller and feeding it states
 * leave calls of their own, which is why many tests clear the list just before the step they
 * judge. Fields such as RunningToolpath, Stopping and Refusal are the fake's answers to the app's
 * questions; they hold until the test changes them. The fixture's factory makes a new fake for a
 * controller, so a test that replaces the controller keeps its own pointer to the old one.
 */
#include "feedwell/core/FeedwellApp.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "testing/LogCapture.h"
#include "feedwell/core/tests/CoreTestSupport.h"
#include "feedwell/core/web/WebInterface.h"
#include "support/text/TextConversions.h"
#include "testing/JobFileText.h"

namespace {

using Calls = std::vector<std::string>;

// The rate of 20 is not in the text given here: it comes from the machine file the fixture lays
// down, for without that file the rate reads 0. Reading the settings must not ask the factory for
// a controller; that takes a later CreateController.
TEST_F(CoreTest, ConstructionLoadsTheSettingsAndMakesNoController) {
  MakeApp("CutImmediately=true\nWebInterface=true");
  EXPECT_TRUE(app_->GetConfig().CutImmediately);
  EXPECT_EQ(app_->GetConfig().JogFeedrate, 20.0);
  EXPECT_EQ(app_->GetController(), nullptr);
  EXPECT_EQ(app_->GetDeviceEnumerator(), nullptr);
  EXPECT_EQ(app_->GetPollIntervalMs(), 1000);
  EXPECT_TRUE(madeNames_.empty());
}

// A settings or machine file that is not a regular file is not opened (a FIFO would hold the start
// for ever): the start goes on, and the first tick tells the user why, once.
TEST_F(CoreTest, SettingsFilesThatAreNotReadAreToldAtTheFirstTick) {
  const std::string settings = home_.Native() + "/data/Feedwell/Feedwell.ini";
  const std::string machine = home_.Native() + "/data/Feedwell/Machines/Fifo.ini";
  // This FIFO is there during both cases, but only the second one's settings name it, so the first
  // case must yield one message, about the settings file alone.
  ASSERT_EQ(::mkfifo(machine.c_str(), 0600), 0);
  const struct {
    const char* what;
    // Run inside the loop and in table order, for the second case starts from what the first one
    // left. An ASSERT that fails in such a function ends only that function, not the test.
    std::function<void()> make;
    std::wstring told;
  } cases[] = {
      {"the settings file",
       [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); },
       L"The settings file Feedwell.ini was not read: it is not a regular file. Feedwell goes on with the default "
       L"settings. Its folder: " + Utf8ToWide(home_.Native()) + L"/data/Feedwell."},
      {"the machine file",
       [&] {
         // The first case left a FIFO under this name, and opening a FIFO for writing waits for a
         // reader, so it has to go before a plain file is written there.
         std::filesystem::remove(settings);
         home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nMachineSettingsFile=Fifo.ini\n");
       },
       L"The machine file Fifo.ini was not read: it is not a regular file. Feedwell goes on with the machine "
       L"settings it had. Its folder: " + Utf8ToWide(home_.Native()) + L"/data/Feedwell/Machines."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    // Built directly because the settings on disk are the ones the case has just made. The new app
    // is complete before the assignment destroys the one from the previous case.
    app_ = std::make_unique<FeedwellApp>([this](const std::wstring& name) { return Make(name); });
    std::vector<std::wstring> told;
    // Nobody can be connected while the constructor runs, so a message sent from there would be
    // lost. That is why the app keeps it for the first tick.
    app_->ErrorMessage.connect([&](const std::wstring& text) { told.push_back(text); });
    app_->Poll();
    // The second tick shows that the kept message is dropped once told: the list must still hold
    // one entry.
    app_->Poll();
    EXPECT_EQ(told, std::vector<std::wstring>{c.told});
    EXPECT_FALSE(app_->GetConfig().CutImmediately);
  }
}

// A job added while the machine is not idle leaves a pending run, and the next idle state uses it
// up. Were it not cleared on starting, the idle state at the end of the job would start the same
// job again.
TEST_F(CoreTest, CutImmediatelyWaitsForIdleAndRunsTheJobOnce) {
  MakeAppWithController("CutImmediately=true");
  int added = 0;
  app_->ToolpathAdded.connect([&] { ++added; });
  fake_->EmitState(MachineStateKind::Alarm);
  app_->AddToolpath("job.nc", "G0 X1\n");
  EXPECT_EQ(added, 1);
  EXPECT_EQ(app_->GetQueue().GetCurrent()->GetName(), "job.nc");
  EXPECT_TRUE(app_->IsRunPending());
  EXPECT_TRUE(fake_->CallsOf("RunToolpath").empty());

  fake_->EmitState(MachineStateKind::Idle);
  EXPECT_EQ(fake_->CallsOf("RunToolpath"), (Calls{"RunToolpath G0 X1\n"}));
  EXPECT_FALSE(app_->IsRunPending());
  // Run and then Idle is what a machine reports as it works through a job and ends it.
  fake_->EmitState(MachineStateKind::Run);
  fake_->EmitState(MachineStateKind::Idle);
  EXPECT_EQ(fake_->CallsOf("RunToolpath").size(), 1u) << "the job ran twice";
}

// What waits is one run and not a list of jobs: when idle comes, the job that is current then is
// started. Here that is the second, so X2 is sent and X1 never is.
TEST_F(CoreTest, TwoJobsBeforeIdleRunOnlyTheCurrentOne) {
  MakeAppWithController("CutImmediately=true");
  fake_->EmitState(MachineStateKind::Run);
  app_->AddToolpath("first", "G0 X1");
  app_->AddToolpath("second", "G0 X2");
  fake_->EmitState(MachineStateKind::Idle);
  EXPECT_EQ(fake_->CallsOf("RunToolpath"), (Calls{"RunToolpath G0 X2"}));
}

// Covers both lacks in turn: first neither job nor controller, then an idle controller and an
// empty queue. In neither case may a pending run stay behind.
TEST_F(CoreTest, RunWithoutAJobOrControllerStartsNothing) {
  MakeApp();
  EXPECT_FALSE(app_->RunCurrentToolpath());
  EXPECT_FALSE(app_->IsRunPending());
  app_->CreateController(L"Grbl");
  fake_->EmitState(MachineStateKind::Idle);
  // Creating the controller already sent it calls such as the jog rate, and the check below wants
  // an empty list.
  fake_->Calls.clear();
  EXPECT_FALSE(app_->RunCurrentToolpath()) << "no job: nothing was started";
  EXPECT_FALSE(app_->IsRunPending());
  EXPECT_TRUE(fake_->Calls.empty());
}

// The controller reports progress as two bare numbers; the app adds the identifier of the job it
// started, so that a listener can tell which job they belong to.
TEST_F(CoreTest, ProgressCarriesTheStartedJobsIdentifier) {
  MakeAppWithController();
  app_->AddToolpath("job", "G0");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  const ToolpathId id = app_->GetQueue().GetCurrent()->GetId();
  std::vector<std::tuple<ToolpathId, int, int>> progress;
  int finished = 0;
  app_->ProgressChanged.connect([&](const ToolpathId& job, int r, int t) { progress.emplace_back(job, r, t); });
  app_->ToolpathFinished.connect([&] { ++finished; });
  fake_->EmitProgress(2, 2);
  // The second report has a lower first number than the one before it, and must be passed on as it
  // is, neither dropped nor reordered.
  fake_->EmitProgress(1, 2);
  fake_->EmitToolpathFinished();
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(std::get<0>(progress[1]), id);
  EXPECT_EQ(std::get<1>(progress[1]), 1);
  EXPECT_EQ(finished, 1);
}

// The stop must clear the pending run as well as reach the controller; otherwise the first idle
// state after it would set the machine going with nobody asking.
TEST_F(CoreTest, EmergencyStopForgetsThePendingRun) {
  MakeAppWithController("CutImmediately=true");
  fake_->EmitState(MachineStateKind::Run);
  app_->AddToolpath("job", "G0");
  ASSERT_TRUE(app_->IsRunPending());
  app_->EmergencyStop();
  // Comparing the whole list also shows that waiting and adding the job sent nothing to the
  // controller.
  EXPECT_EQ(fake_->Calls, (Calls{"EmergencyStop"}));
  EXPECT_FALSE(app_->IsRunPending());
  fake_->EmitState(MachineStateKind::Idle);
  EXPECT_TRUE(fake_->CallsOf("RunToolpath").empty()) << "the stopped job started by itself";
}

// A stop of the job and the machine as "Stop the job" does (as quitting asks) forgets a pending
// run, needs no telling, and lasts as long as the controller says; its question about a rest that
// has not shown is relayed, and answered as every question is.
TEST_F(CoreTest, AStopOfTheJobAndTheMachineForgetsThePendingRunAndRelaysItsQuestion) {
  MakeAppWithController("CutImmediately=true");
  std::vector<std::wstring> stops;
  std::vector<std::pair<int, std::wstring>> questions;
  app_->ToolpathStopped.connect([&](const std::wstring& text) { stops.push_back(text); });
  app_->RestUnshown.connect([&](int question, const std::wstring& text) { questions.push_back({question, text}); });
  fake_->EmitState(MachineStateKind::Run);
  app_->AddToolpath("job", "G0");
  ASSERT_TRUE(app_->IsRunPending());
  // The fake now says that a job runs, while the job added above still waits. So the stop has both
  // to deal with: one to end and one to forget.
  fake_->RunningToolpath = true;
  // Stands for a controller that has not finished stopping. IsStopping follows this answer, as the
  // change back to false further down shows.
  fake_->Stopping = true;
  app_->StopJobAndMachine();
  EXPECT_EQ(fake_->CallsOf("StopJobAndMachine").size(), 1u);
  EXPECT_FALSE(app_->IsRunPending());
  EXPECT_EQ(stops, std::vector<std::wstring>{L""}) << "the user asked for it";
  EXPECT_TRUE(app_->IsStopping());
  fake_->EmitRestUnshown(12, "The machine on /dev/ttyUSB0 was held 8 seconds ago to stop it, and has not shown that it "
                             "came to rest.");
  EXPECT_EQ(questions, (std::vector<std::pair<int, std::wstring>>{
                           {12, L"The machine on /dev/ttyUSB0 was held 8 seconds ago to stop it, and has not shown "
                                L"that it came to rest."}}));
  // The answer carries the number the question came with, 12, and the controller must get that
  // same number back.
  app_->StopToolpath(12);
  EXPECT_EQ(fake_->CallsOf("StopToolpath"), Calls{"StopToolpath 12"});
  fake_->Stopping = false;
  EXPECT_FALSE(app_->IsStopping());
  fake_->EmitState(MachineStateKind::Idle);
  EXPECT_TRUE(fake_->CallsOf("RunToolpath").empty()) << "the stopped job started by itself";
}

// With AlwaysHome an alarm starts homing, but the alarm that follows an emergency stop must not,
// or the stop itself would set the machine moving. The app holds homing back across the
// Initializing state, and lets go only when the machine has been idle.
TEST_F(CoreTest, AlarmAfterAnEmergencyStopStartsNoHoming) {
  MakeAppWithController("AlwaysHome=true");
  fake_->EmitState(MachineStateKind::Alarm);
  EXPECT_EQ(fake_->CallsOf("Home").size(), 1u) << "AlwaysHome homes on an alarm";
  fake_->EmitState(MachineStateKind::Idle);
  // Drops the first Home, so that the checks below count only what follows the stop.
  fake_->Calls.clear();

  app_->EmergencyStop();
  fake_->EmitState(MachineStateKind::Initializing);
  fake_->EmitState(MachineStateKind::Alarm);
  EXPECT_TRUE(fake_->CallsOf("Home").empty()) << "the emergency stop started a homing cycle";

  // Once the machine was idle again, an alarm homes as before.
  fake_->EmitState(MachineStateKind::Idle);
  fake_->EmitState(MachineStateKind::Alarm);
  EXPECT_EQ(fake_->CallsOf("Home").size(), 1u);
}

// A kind with that one capability given and the others as by default.
ICNCController::Capabilities QueueMeansHeld(bool held) {
  ICNCController::Capabilities kind;
  kind.QueueMeansHeld = held;
  return kind;
}

// The same for the homing table: one capability is set, the others keep their defaults.
ICNCController::Capabilities HomeIsWorkOriginXY(bool atHome) {
  ICNCController::Capabilities kind;
  kind.HomeIsWorkOriginXY = atHome;
  return kind;
}

// One row of the pause table. The controller name only labels the row in test output; what decides
// the result is the capability, the paused flag and the state.
struct PauseCase {
  const char* controller;
  ICNCController::Capabilities kind;
  bool paused;
  MachineStateKind state;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PauseCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.controller << " " << int(c.state) << " " << c.paused; }

class TogglePauseTable : public CoreTest, public ::testing::WithParamInterface<PauseCase> {};

// The rows amount to one rule: resume if the controller says it is paused, or if the state is
// Queue and this kind means held by it; otherwise pause.
TEST_P(TogglePauseTable, PausesOrResumes) {
  MakeAppWithController("", GetParam().kind);
  fake_->Paused = GetParam().paused;
  fake_->EmitState(GetParam().state);
  // Takes away whatever the state change caused, so that the list holds the single call made by
  // the toggle.
  fake_->Calls.clear();
  app_->TogglePause();
  EXPECT_EQ(fake_->Calls, (Calls{GetParam().expected}));
}

// The Queue rows differ only in the capability: with false the state means motion and gives Pause,
// with true it means waiting and gives Resume. The Idle rows show that the capability has no say
// in another state, where the paused flag alone decides.
INSTANTIATE_TEST_SUITE_P(
    Table, TogglePauseTable,
    ::testing::Values(PauseCase{"Grbl 1.1", QueueMeansHeld(false), false, MachineStateKind::Run, "Pause"},
                      PauseCase{"Grbl 1.1", QueueMeansHeld(false), true, MachineStateKind::Hold, "Resume"},
                      // a jog is running
                      PauseCase{"Grbl 1.1", QueueMeansHeld(false), false, MachineStateKind::Queue, "Pause"},
                      PauseCase{"Emblaser 1.2", QueueMeansHeld(false), false, MachineStateKind::Queue, "Pause"},
                      // held, waiting
                      PauseCase{"Grbl 0.x", QueueMeansHeld(true), false, MachineStateKind::Queue, "Resume"},
                      PauseCase{"Emblaser", QueueMeansHeld(true), false, MachineStateKind::Queue, "Resume"},
                      PauseCase{"Smoothie", QueueMeansHeld(true), false, MachineStateKind::Idle, "Pause"},
                      PauseCase{"Smoothie", QueueMeansHeld(true), true, MachineStateKind::Idle, "Resume"}));

// One row of the homing table: home is the full list of calls once the cycle was accepted, reset
// the list after the user asks for the default origin. As above, the controller name is only a
// label.
struct HomingCase {
  const char* controller;
  ICNCController::Capabilities kind;
  Calls home;
  Calls reset;
};

// Needed for readable failures, and found in the same way as the one for PauseCase.
void PrintTo(const HomingCase& c, std::ostream* out) { *out << c.controller; }

class HomingTable : public CoreTest, public ::testing::WithParamInterface<HomingCase> {};

// Homing takes two steps: StartHoming sends only Home, and the origin follows when the controller
// reports the cycle as accepted. An origin sent earlier would be set even when the machine refuses
// to home.
TEST_P(HomingTable, OriginFollowsTheAcceptedHomingAndTheControllerKind) {
  MakeAppWithController("", GetParam().kind);
  app_->StartHoming();
  EXPECT_EQ(fake_->Calls, Calls{"Home"}) << "no origin before the machine has accepted the cycle";
  fake_->EmitHomingCompleted();
  // The list was not cleared since StartHoming, so the expected calls begin with that first Home.
  EXPECT_EQ(fake_->Calls, GetParam().home);
  fake_->Calls.clear();
  app_->ResetDefaultOrigin();
  EXPECT_EQ(fake_->Calls, GetParam().reset);
}

// A kind whose home is its work origin needs no origin after homing, and a reset zeroes its X and
// Y at 0 0. The other kind gets an origin on all three axes, the same one after homing and on a
// reset.
INSTANTIATE_TEST_SUITE_P(
    Table, HomingTable,
    ::testing::Values(HomingCase{"Emblaser", HomeIsWorkOriginXY(true), {"Home"}, {"SetWorkZeroXY 0 0"}},
                      HomingCase{"Emblaser 1.2", HomeIsWorkOriginXY(true), {"Home"}, {"SetWorkZeroXY 0 0"}},
                      HomingCase{"Grbl 1.1", HomeIsWorkOriginXY(false), {"Home", "SetWorkZero -290 -190 -45"},
                                 {"SetWorkZero -290 -190 -45"}}));

// While a job runs or the machine moves, no homing or origin command reaches the controller, and
// the user learns why.
TEST_F(CoreTest, HomingAndOriginsAreRefusedWhileAJobRunsOrTheMachineMoves) {
  MakeAppWithController();
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  const struct {
    MachineStateKind state;
    bool job;
    const wchar_t* why;
  } cases[] = {
      {MachineStateKind::Idle, true, L"a job is running"},
      {MachineStateKind::Run, false, L"the machine is moving, or holds a motion it has not finished"},
      {MachineStateKind::Hold, false, L"the machine is moving, or holds a motion it has not finished"},
      {MachineStateKind::Home, false, L"the machine is moving, or holds a motion it has not finished"},
  };
  // The first row is idle by state and is refused only because a job runs; the other three have no
  // job and are refused by state alone. So each of the two grounds is shown to be enough by
  // itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    fake_->RunningToolpath = c.job;
    fake_->EmitState(c.state);
    fake_->Calls.clear();
    errors.clear();
    app_->StartHoming();
    app_->ResetDefaultOrigin();
    app_->SetWorkZeroXYHere();
    app_->SetWorkZeroZHere();
    // The text after the check is evaluated only when the check fails, that is when the list has
    // an entry, so front() is not called on an empty list.
    EXPECT_TRUE(fake_->Calls.empty()) << fake_->Calls.front();
    const std::wstring why = std::wstring(L": ") + c.why + L".";
    // The messages come in the order of the four calls above, each with its own beginning and the
    // same reason at the end.
    EXPECT_EQ(errors, (std::vector<std::wstring>{L"The homing cycle was not started" + why,
                                                 L"The work origin was not changed" + why,
                                                 L"The XY origin was not changed" + why,
                                                 L"The Z origin was not changed" + why}));
  }
  fake_->RunningToolpath = false;
  // An alarm is neither idle nor moving. Homing has to stay possible here, or the user could not
  // get out of the alarm by it.
  fake_->EmitState(MachineStateKind::Alarm);
  fake_->Calls.clear();
  app_->StartHoming();
  EXPECT_EQ(fake_->Calls, Calls{"Home"}) << "homing is what ends an alarm";
}

// The size of an axis is the distance between its two travel ends, whichever is larger, and the
// homing position is taken from TravelMax. All of it arrives as one change of the settings, so
// listeners are called once.
TEST_F(CoreTest, MachinePropertiesBecomeTheMachineSettings) {
  MakeAppWithController();
  int changes = 0;
  app_->ConfigChanged.connect([&](const FeedwellConfig&) { ++changes; });
  MachineProperties properties;
  properties.HomingEnabled = false;
  properties.Axes[MachineProperties::AxisX].TravelMin = 0;
  properties.Axes[MachineProperties::AxisX].TravelMax = 300;
  // An axis given the wrong way round: from 190 to -10 makes a size of 200, not -200, and the
  // homing position is -10 although that is the smaller end.
  properties.Axes[MachineProperties::AxisY].TravelMin = 190;
  properties.Axes[MachineProperties::AxisY].TravelMax = -10;
  // Both ends equal makes a travel of 0, which counts as having no Z axis. The homing position in
  // Z is then 0 and not the 5 given here.
  properties.Axes[MachineProperties::AxisZ].TravelMin = 5;
  properties.Axes[MachineProperties::AxisZ].TravelMax = 5;
  fake_->EmitProperties(properties);
  const FeedwellConfig& config = app_->GetConfig();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(config.Dimensions.x, 300.0);
  EXPECT_EQ(config.Dimensions.y, 200.0);
  EXPECT_EQ(config.Dimensions.z, 0.0);
  EXPECT_FALSE(config.HasZAxis);
  EXPECT_FALSE(config.HomingEnabled);
  EXPECT_EQ(config.HomingPosition.x, 300.0);
  EXPECT_EQ(config.HomingPosition.y, -10.0);
  EXPECT_EQ(config.HomingPosition.z, 0.0);
}

// The probe touches at Z -10. With the plate enabled its thickness, 1.5 in the fixture's settings,
// lies between tool and work, so the zero goes to -10 - 1.5 = -11.5; without it the zero is -10
// itself.
TEST_F(CoreTest, TouchPlateThicknessCountsOnlyWhenThePlateIsEnabled) {
  for (const bool enabled : {true, false}) {
    MakeAppWithController();
    FeedwellConfig config = app_->GetConfig();
    config.ZTouchPlateEnabled = enabled;
    app_->SetConfig(config);
    fake_->Calls.clear();
    fake_->EmitProbe(1, 2, -10);
    // The order counts too: after a probe the tool is first lifted by 5, and then the zero is set
    // from the reported position.
    EXPECT_EQ(fake_->Calls, (Calls{"Jog 0 0 5", enabled ? "SetWorkZeroZ -11.5" : "SetWorkZeroZ -10"})) << enabled;
  }
}

// Only a connection that was made leads to the request; news of a lost one must send nothing.
TEST_F(CoreTest, ConnectingRequestsTheMachineSettings) {
  MakeAppWithController();
  fake_->EmitConnected(false);
  EXPECT_TRUE(fake_->Calls.empty());
  fake_->EmitConnected(true);
  EXPECT_EQ(fake_->Calls, (Calls{"RequestSettings"}));
}

// The device is chosen by its index in the list, but the controller is given the name to connect
// by.
TEST_F(CoreTest, ConnectDeviceUsesTheListsConnectName) {
  MakeAppWithController();
  // One index below the list, one just above the index that connects, and one far off; each must
  // be ignored without a call.
  for (int index : {-1, 2, 100}) app_->ConnectDevice(index);
  EXPECT_TRUE(fake_->Calls.empty());
  app_->ConnectDevice(1);
  EXPECT_EQ(fake_->Calls, (Calls{"Connect /dev/ttyACM0"}));
}

TEST_F(CoreTest, MotionOperations) {
  MakeAppWithController();
  // SetWorkZeroXYHere and SetWorkZeroZHere send the last position reported by the machine, so 7 8
  // and 9 are what they must pass on below.
  fake_->EmitMachinePosition(7, 8, 9);
  fake_->Calls.clear();
  app_->SetJogStep(5);
  app_->JogXPositive();
  app_->JogYNegative();
  app_->JogZNegative();
  // The step is a float and is recorded as a double, hence 0.10000000149011612 in the expected
  // list; 10.1f turns into 10.100000381469727 for the same reason.
  app_->SetJogStep(0.1f);
  app_->JogZPositive();
  app_->SetWorkZeroXYHere();
  app_->SetWorkZeroZHere();
  app_->MoveToXY(10.1f, 2);
  app_->MoveTo(1, 2, 3);
  // An unset axis is passed on as unset, so that it is not driven. The two calls after this one
  // have no axis set at all and must not reach the controller: the expected list has no entry for
  // them.
  app_->MoveTo(geUnsetValue, 2, geUnsetValue);
  app_->MoveTo(geUnsetValue, geUnsetValue, geUnsetValue);
  app_->MoveToXY(geUnsetValue, geUnsetValue);
  app_->AdjustFeedOverride(-10);
  app_->AdjustSpindleOverride(10);
  app_->SendCommand("$$");
  app_->ProbeZ();
  // SetWorkZeroZHere leaves two entries, the zero at 9 and then a lift of 5. The lift is a fixed
  // distance: the jog step is 0.1 by then. Here the zero comes before the lift, while after a
  // probe it is the other way round.
  EXPECT_EQ(fake_->Calls,
            (Calls{"Jog 5 0 0", "Jog 0 -5 0", "Jog 0 0 -5", "Jog 0 0 0.10000000149011612", "SetWorkZeroXY 7 8",
                   "SetWorkZeroZ 9", "Jog 0 0 5", "MoveToXY 10.100000381469727 2", "MoveTo 1 2 3",
                   "MoveTo unset 2 unset",                    "AdjustFeedOverride -10", "AdjustSpindleOverride 10", "SendCommand $$", "ProbeZ"}));
}

// Most of this test has no check of its own: the calls must simply return when there is no
// controller to pass them to.
TEST_F(CoreTest, OperationsWithoutAControllerDoNothing) {
  MakeApp();
  // The job is accepted without a controller, and has to be there for the RunToolpath call further
  // down, which reads the identifier of the current job.
  app_->AddToolpath("job", "G0");
  app_->EmergencyStop();
  app_->TogglePause();
  app_->StartHoming();
  app_->ResetDefaultOrigin();
  app_->SetWorkZeroXYHere();
  app_->SetWorkZeroZHere();
  app_->JogXPositive();
  app_->MoveTo(1, 2, 3);
  app_->MoveToXY(1, 2);
  app_->SendCommand("x");
  app_->ProbeZ();
  app_->AdjustFeedOverride(1);
  app_->ConnectDevice(0);
  app_->RunToolpath(app_->GetQueue().GetCurrent()->GetId());
  MachineState state;
  // A value the app would not put there by itself: if 99 is still there after the call, the state
  // was left untouched.
  state.LineNumber = 99;
  app_->GetMachineState(state);
  EXPECT_EQ(state.LineNumber, 99);
}

TEST_F(CoreTest, LoadToolpathFile) {
  MakeAppWithController();
  int added = 0;
  int failed = 0;
  app_->ToolpathAdded.connect([&] { ++added; });
  app_->ToolpathLoadFailed.connect([&] { ++failed; });
  // The line ends are mixed, and the byte 0xff cannot occur in UTF-8. The job must keep both as
  // they are, for any conversion on the way would change the bytes compared at the end.
  const std::string bytes("G0 X1\r\nG1 Y2 (\xff)\n");
  const auto file = home_.WriteFile("jobs/job.nc", bytes);
  ASSERT_TRUE(LoadAndWait("named", file.string()));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(app_->GetQueue().GetCurrent()->GetName(), "named");
  EXPECT_TRUE(TextOf(app_->GetQueue().GetCurrent()->GetText()) == bytes);
}

TEST_F(CoreTest, APathThatCannotBeLoadedIsLoggedAndToldWithoutOpeningIt) {
  LogCapture log;
  MakeAppWithController();
  int added = 0;
  int failed = 0;
  app_->ToolpathAdded.connect([&] { ++added; });
  app_->ToolpathLoadFailed.connect([&] { ++failed; });
  home_.WriteFile("jobs/job.nc", "G0 X1\n");
  // Opening the FIFO for reading would wait for a writer, and the test with it.
  const std::string fifo = home_.Native() + "/jobs/fifo.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reasons come from two places: the wording of the system where opening or reading fails,
  // and the app's own where the path is refused for what it is.
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {home_.Native() + "/jobs/missing.nc", "No such file or directory"},
      {home_.Native() + "/jobs", "it is a folder"},
      {fifo, "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {"/proc/self/mem", "Input/output error"},  // a regular file whose read fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Comparing with the count before the load shows that each path fails exactly once, and not
    // only that the total is right at the end.
    const int before = failed;
    ASSERT_TRUE(LoadAndWait("job", c.path));
    EXPECT_EQ(failed, before + 1);
    EXPECT_EQ(log.Count("Toolpath job not loaded from " + c.path + ": " + c.reason), 1);
  }
  EXPECT_EQ(added, 0);
  EXPECT_EQ(app_->GetQueue().GetCurrent(), nullptr);
}

// Three refusals in a row: by the controller, by the app for a file, and by the app for a text.
// Each must raise ToolpathLoadFailed once and leave the queue as it was.
TEST_F(CoreTest, AJobTheControllerRefusesAddsNoJobAndIsToldWithItsLine) {
  LogCapture log;
  MakeAppWithController();
  std::vector<std::wstring> errors;
  int added = 0;
  int failed = 0;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  app_->ToolpathAdded.connect([&] { ++added; });
  app_->ToolpathLoadFailed.connect([&] { ++failed; });
  app_->AddToolpath("first.nc", "G0 X1\n");
  // The text added next has only one line; the 12 is the controller's answer, and the app must
  // repeat it without working out a line of its own.
  fake_->Refusal = JobRefusal{12, "holds \"!\" outside a comment"};
  app_->AddToolpath("/jobs/part.nc", "G0 X1!\n");
  EXPECT_EQ(added, 1);
  EXPECT_EQ(failed, 1);
  // The refused job must not push out the one before it, which stays current and can still be run.
  EXPECT_EQ(app_->GetQueue().GetCurrent()->GetName(), "first.nc");
  EXPECT_EQ(errors, std::vector<std::wstring>{L"The toolpath /jobs/part.nc was not loaded: line 12 holds \"!\" outside a comment."});
  EXPECT_EQ(log.Count("[error] Toolpath /jobs/part.nc not loaded: line 12 holds \"!\" outside a comment"), 1);

  // What every machine refuses, from a file.
  fake_->Refusal.reset();
  errors.clear();
  // The length must be given: the text ends in a zero byte, and without the 4 the string would
  // stop before it, after three bytes.
  const auto file = home_.WriteFile("jobs/utf16.nc", std::string("\xFF\xFEG\0", 4));
  ASSERT_TRUE(LoadAndWait("utf16.nc", file.string()));
  EXPECT_EQ(errors, std::vector<std::wstring>{L"The toolpath utf16.nc was not loaded: it is UTF-16 text (it begins with a "
                                              L"byte-order mark); save it as ASCII or UTF-8."});
  errors.clear();
  // Blanks and line ends alone count as an empty job and are refused like the others, which brings
  // the failures to 3.
  app_->AddToolpath("empty.nc", " \r\n");
  EXPECT_EQ(errors.size(), 1u) << "nothing to send";
  EXPECT_EQ(failed, 3);
}

// A job added while there is no controller cannot be checked by one, so the check has to be made
// when it is started. It must come before the log line about running, or the log would tell of a
// run that did not happen.
TEST_F(CoreTest, AJobLoadedBeforeItsControllerIsCheckedWhenItRunsAndNeverLoggedAsRunning) {
  LogCapture log;
  MakeApp();
  app_->AddToolpath("part.nc", "G0 X1\n");
  ASSERT_TRUE(app_->GetQueue().GetCurrent());
  app_->CreateController(L"Grbl");
  fake_->EmitConnected(true);
  fake_->EmitState(MachineStateKind::Idle);
  fake_->Refusal = JobRefusal{1, "is too long"};
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  EXPECT_FALSE(app_->RunCurrentToolpath());
  EXPECT_TRUE(fake_->CallsOf("RunToolpath").empty());
  EXPECT_EQ(errors, std::vector<std::wstring>{L"The toolpath part.nc was not started: line 1 is too long."});
  EXPECT_EQ(log.Count("Running toolpath"), 0);
  fake_->Refusal.reset();
  // The refused job has stayed in the queue as the current one, so it can be started without
  // loading it again once the controller accepts it.
  EXPECT_TRUE(app_->RunCurrentToolpath());
  EXPECT_EQ(fake_->CallsOf("RunToolpath"), Calls{"RunToolpath G0 X1\n"});
}

// A job that the machine as it is now would run other than the user means (CheckStart) is refused
// as it starts, with a box that says why; once the machine is otherwise, it runs.
TEST_F(CoreTest, AJobThatMayNotStartOnTheMachineAsItIsIsRefusedWithABox) {
  LogCapture log;
  MakeApp();
  app_->CreateController(L"Grbl");
  fake_->EmitConnected(true);
  fake_->EmitState(MachineStateKind::Check);
  app_->AddToolpath("dry.nc", "$C\nG0 X1\n");
  // Set only after the job was added: this refusal concerns the start, not the text, and the job
  // is already in the queue when it comes.
  fake_->StartRefusal = JobRefusal{1, "takes the machine out of check mode"};
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  EXPECT_FALSE(app_->RunCurrentToolpath());
  EXPECT_TRUE(fake_->CallsOf("RunToolpath").empty());
  EXPECT_EQ(errors, std::vector<std::wstring>{L"The toolpath dry.nc was not started: line 1 takes the machine out of check mode."});
  EXPECT_EQ(log.Count("Toolpath dry.nc not started: line 1 takes the machine out of check mode"), 1);
  fake_->StartRefusal.reset();
  EXPECT_TRUE(app_->RunCurrentToolpath());
  EXPECT_EQ(fake_->CallsOf("RunToolpath"), Calls{"RunToolpath $C\nG0 X1\n"});
}

// Follows a job that goes wrong: the questions the controller raises and the text the app makes of
// them, a question withdrawn, the answers, and the stop. Questions are told apart by number alone,
// since several can be open at once.
TEST_F(CoreTest, ARefusedLineAsksTheUserAndAStoppedJobIsToldAndLogged) {
  LogCapture log;
  MakeAppWithController();
  std::vector<std::pair<int, std::wstring>> questions;
  std::vector<std::wstring> stops;
  app_->ToolpathLineRefused.connect([&](int question, const std::wstring& text) { questions.push_back({question, text}); });
  app_->MachineSilent.connect([&](int question, const std::wstring& text) { questions.push_back({question, text}); });
  app_->ToolpathStopped.connect([&](const std::wstring& text) { stops.push_back(text); });
  app_->AddToolpath("part.nc", "G0 X1\nG1 X2\n");
  ASSERT_TRUE(app_->RunCurrentToolpath());
  const std::wstring refused =
      L"The machine refused line 2 of the toolpath part.nc:\n\nG1 X2\n\nFeed rate has not yet been set or is "
      L"undefined. (error:22)\n\n";
  // What the machine holds already of the lines that follow it.
  fake_->EmitToolpathLineRefused({7, 2, "G1 X2", "Feed rate has not yet been set or is undefined. (error:22)", 0});
  fake_->EmitToolpathLineRefused({8, 2, "G1 X2", "Feed rate has not yet been set or is undefined. (error:22)", 1});
  fake_->EmitToolpathLineRefused({9, 2, "G1 X2", "Feed rate has not yet been set or is undefined. (error:22)", 10});
  fake_->EmitMachineSilent(10, "Nothing has come from the machine on /dev/ttyUSB0 for 10 seconds; the job waits at line 4.");
  const std::vector<std::pair<int, std::wstring>> expected{
      {7, refused + L"No further line of the job has been sent. Go on with the job, or stop it?"},
      {8, refused + L"The machine already holds the next line of the job and runs it unless the job is stopped; no line "
                    L"after it has been sent. Go on with the job, or stop the job and the machine?"},
      {9, refused + L"The machine already holds the next 10 lines of the job and runs them unless the job is stopped; "
                    L"no line after them has been sent. Go on with the job, or stop the job and the machine?"},
      {10, L"Nothing has come from the machine on /dev/ttyUSB0 for 10 seconds; the job waits at line 4.\n\nGo on "
           L"waiting for the machine, or stop the job and the machine?"}};
  EXPECT_EQ(questions, expected);
  // A question no longer asked is relayed with why, for its box to close.
  std::vector<std::pair<int, std::wstring>> withdrawn;
  app_->QuestionWithdrawn.connect([&](int question, const std::wstring& why) { withdrawn.push_back({question, why}); });
  fake_->EmitQuestionWithdrawn(10, "the machine on /dev/ttyUSB0 is heard again");
  EXPECT_EQ(withdrawn, (std::vector<std::pair<int, std::wstring>>{{10, L"the machine on /dev/ttyUSB0 is heard again"}}));
  // Question 8 is left open between the two that are answered, so an app that simply answered the
  // latest or the oldest would be found out.
  app_->ContinueToolpath(7);
  app_->StopToolpath(9);
  EXPECT_EQ(fake_->CallsOf("ContinueToolpath"), Calls{"ContinueToolpath 7"}) << "the answer names its question";
  EXPECT_EQ(fake_->CallsOf("StopToolpath"), Calls{"StopToolpath 9"});

  // A stop the machine made is told; one the user asked for needs no telling.
  fake_->EmitToolpathStopped("The machine on /dev/ttyUSB0 was reset; the job stopped at line 7.");
  // The controller is made to say that a job runs, so that the emergency stop has a job to end and
  // the app reports a second stop.
  fake_->RunningToolpath = true;
  app_->EmergencyStop();
  EXPECT_EQ(stops, (std::vector<std::wstring>{L"The machine on /dev/ttyUSB0 was reset; the job stopped at line 7.", L""}));
  EXPECT_EQ(log.Count("[warning] Toolpath part.nc stopped: The machine on /dev/ttyUSB0 was reset; the job stopped at "
                      "line 7."),
            1);
  // A job that was stopped must not also be logged as finished.
  EXPECT_EQ(log.Count("Toolpath finished"), 0);

  // A job that waited does not start by itself after a job that went wrong.
  fake_->EmitState(MachineStateKind::Run);
  app_->AddToolpath("next.nc", "G0 X9\n");
  // The machine is in Run, so the job does not start now; the false means not started, and the run
  // is kept as pending.
  EXPECT_FALSE(app_->RunCurrentToolpath());
  ASSERT_TRUE(app_->IsRunPending());
  // A stop reported by the machine clears the pending run just as a stop by the user does.
  fake_->EmitToolpathStopped("The machine raised an alarm; the job stopped at line 3: Hard limit");
  EXPECT_FALSE(app_->IsRunPending());
  fake_->EmitState(MachineStateKind::Idle);
  // The one call is the start of part.nc at the top of the test; next.nc was not sent.
  EXPECT_EQ(fake_->CallsOf("RunToolpath").size(), 1u);
}

// The controller's text goes to the user unchanged, with nothing put before or after it.
TEST_F(CoreTest, ARefusedCommandIsTold) {
  MakeAppWithController();
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  fake_->EmitCommandRefused("The machine refused \"G0 X999\": Jog target exceeds machine travel.");
  EXPECT_EQ(errors, std::vector<std::wstring>{L"The machine refused \"G0 X999\": Jog target exceeds machine travel."});
}

TEST_F(CoreTest, InAlarmTheMachineIsNotDrivenAndTheUserIsToldWhy) {
  MakeAppWithController();
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  // The reason comes as a signal of its own, ahead of the state, and the app keeps it for the
  // messages about this alarm.
  fake_->EmitAlarm("Homing fail");
  fake_->EmitState(MachineStateKind::Alarm);
  app_->MoveTo(1, 2, 3);
  app_->MoveToXY(1, 2);
  EXPECT_TRUE(fake_->CallsOf("MoveTo").empty());
  EXPECT_TRUE(fake_->CallsOf("MoveToXY").empty());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            L"The machine is in Alarm (Homing fail); it cannot be driven to a position until it is homed or unlocked.");
  // Idle ends the alarm and must also drop its reason. The next alarm comes without one, and the
  // message for it may not name the old homing failure.
  fake_->EmitState(MachineStateKind::Idle);
  fake_->EmitState(MachineStateKind::Alarm);
  app_->MoveToXY(1, 2);
  EXPECT_EQ(errors[2], L"The machine is in Alarm; it cannot be driven to a position until it is homed or unlocked.");
  fake_->EmitState(MachineStateKind::Idle);
  app_->MoveToXY(1, 2);
  EXPECT_EQ(fake_->CallsOf("MoveToXY").size(), 1u);
}

// Check mode counts as ready for a job, like Idle. Since the machine stays in Check during the run
// and after it, the state cannot tell the app when a job is over; it has to ask the controller and
// listen for the end of the job.
TEST_F(CoreTest, AJobRunsInCheckModeAndWaitsWhileTheControllerRunsOne) {
  MakeAppWithController();
  fake_->EmitState(MachineStateKind::Check);
  app_->AddToolpath("a.nc", "G0 X1\n");
  EXPECT_TRUE(app_->RunCurrentToolpath());
  // Set by hand, for the second start is to find a job still running.
  fake_->RunningToolpath = true;
  app_->AddToolpath("b.nc", "G0 X2\n");
  EXPECT_FALSE(app_->RunCurrentToolpath()) << "a job still runs, though the state did not change";
  EXPECT_TRUE(app_->IsRunPending());
  // Cleared ahead of the signal, because the pending run is started while the signal is handled,
  // and a controller that still claimed a running job would hold it back.
  fake_->RunningToolpath = false;
  fake_->EmitToolpathFinished();
  EXPECT_EQ(fake_->CallsOf("RunToolpath"), (Calls{"RunToolpath G0 X1\n", "RunToolpath G0 X2\n"}))
      << "the pending run starts when the job ends";
}

// Only one job can wait, so a new one takes the place of the one waiting, and the user is told
// which job will not run. A starts at once and is never replaced; then B gives way to C and C to
// D, which makes two messages for three jobs.
TEST_F(CoreTest, AWaitingJobThatIsReplacedIsNamed) {
  LogCapture log;
  MakeAppWithController("CutImmediately=true");
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  app_->AddToolpath("A.nc", "G0 X1\n");
  fake_->EmitState(MachineStateKind::Run);
  for (const char* name : {"B.nc", "C.nc", "D.nc"}) app_->AddToolpath(name, "G0 X2\n");
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"The toolpath B.nc was replaced by C.nc before it ran.",
                                               L"The toolpath C.nc was replaced by D.nc before it ran."}))
      << "A runs: it is not replaced";
  EXPECT_EQ(log.Count("[warning] Toolpath B.nc was replaced by C.nc before it ran"), 1);
  fake_->EmitState(MachineStateKind::Idle);
  EXPECT_EQ(fake_->CallsOf("RunToolpath").size(), 2u) << "A, then D";
  // D left the waiting place when it was started, so E replaces nothing and the count stays at 2.
  app_->AddToolpath("E.nc", "G0 X3\n");
  EXPECT_EQ(errors.size(), 2u) << "nothing waited";
}

// Adding a job still works with such a controller; the start is what is refused, with one message
// and no call.
TEST_F(CoreTest, ControllerThatRunsNoJobsSaysSo) {
  ICNCController::Capabilities tinyG;
  tinyG.RunsToolpaths = false;
  MakeAppWithController("", tinyG);
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  app_->AddToolpath("job", "G0");
  EXPECT_FALSE(app_->RunCurrentToolpath());
  EXPECT_TRUE(fake_->CallsOf("RunToolpath").empty());
  EXPECT_EQ(errors.size(), 1u);
}

// A change of some other setting goes to the controller in use. Only a different controller name
// disconnects it and makes a new one, since that also drops the connection to the machine.
TEST_F(CoreTest, SetConfigMakesANewControllerOnlyForANewName) {
  MakeAppWithController();
  int changes = 0;
  app_->ConfigChanged.connect([&](const FeedwellConfig&) { ++changes; });
  // Keeps the first fake alive after fake_ has moved on to the next, so that its last calls can
  // still be read.
  const auto first = fake_;
  FeedwellConfig config = app_->GetConfig();
  config.JogFeedrate = 33;
  app_->SetConfig(config);
  EXPECT_EQ(fake_, first);
  EXPECT_EQ(fake_->Calls, (Calls{"SetJogFeedRate 33"}));
  EXPECT_EQ(changes, 1);

  config.Controller = L"Grbl 0.9";
  app_->SetConfig(config);
  EXPECT_NE(fake_, first);
  EXPECT_EQ(madeNames_.back(), L"Grbl 0.9");
  EXPECT_EQ(app_->GetConfig().Controller, L"Grbl 0.9");
  EXPECT_EQ(first->Calls.back(), "Disconnect");
  // Making a new controller on the way must not announce the settings a second time: two calls of
  // SetConfig, two signals.
  EXPECT_EQ(changes, 2);
}

TEST_F(CoreTest, AFreshInstallJogsAtTheDefaultRateNotAtZero) {
  // Takes away the settings file and the machine file together, as on a machine where the program
  // never ran.
  std::filesystem::remove_all(home_.Native() + "/data/Feedwell");
  app_ = std::make_unique<FeedwellApp>([this](const std::wstring& name) { return Make(name); });
  EXPECT_EQ(app_->GetConfig().JogFeedrate, 0.0) << "no machine file";
  app_->CreateController(L"Grbl");
  // The stored rate of 0 means that none was set, and 25 is sent in its place. A rate the user
  // does set, such as 30 below, is sent as it is.
  EXPECT_EQ(fake_->CallsOf("SetJogFeedRate"), (Calls{"SetJogFeedRate 25"}));
  FeedwellConfig config = app_->GetConfig();
  config.JogFeedrate = 30;
  app_->SetConfig(config);
  EXPECT_EQ(fake_->CallsOf("SetJogFeedRate").back(), "SetJogFeedRate 30");
}

// Asking for the same name again still makes a new controller. The old one is disconnected and its
// signals no longer count, for otherwise two machines could drive the same queue.
TEST_F(CoreTest, EachCreationGivesAFreshControllerWithTheHooksOnItAlone) {
  MakeApp("CutImmediately=true");
  std::vector<std::shared_ptr<ICNCController>> announced;
  std::vector<std::shared_ptr<IDeviceEnumerator>> listsSeen;
  app_->ControllerChanged.connect([&](std::shared_ptr<ICNCController> controller) {
    announced.push_back(controller);
    // Read inside the handler on purpose: the app has to put the new device list in place before
    // it announces the controller, or a listener would fill its list from the old one.
    listsSeen.push_back(app_->GetDeviceEnumerator());
  });
  app_->CreateController(L"Grbl");
  const auto first = fake_;
  app_->CreateController(L"Grbl");
  const auto second = fake_;
  ASSERT_NE(first, second);
  EXPECT_EQ(announced, (std::vector<std::shared_ptr<ICNCController>>{first, second}));
  EXPECT_EQ(listsSeen.back(), enumerator_) << "the device list must belong to the announced controller";
  EXPECT_EQ(first->CallsOf("Disconnect").size(), 1u);
  EXPECT_EQ(second->CallsOf("SetJogFeedRate"), (Calls{"SetJogFeedRate 20"}));

  // No state has come yet, so the run is pending, and the idle states below show which of the two
  // controllers can set it off.
  app_->AddToolpath("job", "G0");
  first->EmitState(MachineStateKind::Idle);
  EXPECT_TRUE(first->CallsOf("RunToolpath").empty()) << "the old controller still drives the core";
  second->EmitState(MachineStateKind::Idle);
  EXPECT_EQ(second->CallsOf("RunToolpath").size(), 1u);
}

// The old controller is released even though the new one cannot be made, so a failure leaves none
// at all. Listeners hear of it only when there was one to lose: not after the first failure, but
// with a null pointer after the second.
TEST_F(CoreTest, FailedCreationLeavesNoControllerAndSaysSo) {
  MakeApp();
  std::vector<std::wstring> errors;
  std::vector<std::shared_ptr<ICNCController>> announced;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  app_->ControllerChanged.connect([&](std::shared_ptr<ICNCController> c) { announced.push_back(c); });

  failNextMake_ = true;
  app_->CreateController(L"Roland");
  EXPECT_EQ(app_->GetController(), nullptr);
  EXPECT_TRUE(announced.empty()) << "nothing was released, so nothing changed";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], L"Cannot initialise Roland controller - inspect application log for details.");

  app_->CreateController(L"Grbl");
  const auto previous = fake_;
  const auto previousList = enumerator_;
  failNextMake_ = true;
  app_->CreateController(L"Roland");
  EXPECT_EQ(app_->GetController(), nullptr);
  EXPECT_EQ(announced.back(), nullptr) << "the windows must drop the released controller";
  EXPECT_EQ(previous->CallsOf("Disconnect").size(), 1u);
  // The device list, unlike the controller, outlives the failure.
  EXPECT_EQ(app_->GetDeviceEnumerator(), previousList);
  EXPECT_EQ(errors.size(), 2u);
  // With the controller gone these calls must do nothing, and above all not reach the released
  // one, which this test still holds.
  app_->JogXPositive();
  app_->ConnectDevice(0);
  EXPECT_TRUE(previous->CallsOf("Jog").empty());
}

TEST_F(CoreTest, BackendLogLineNamesTheClass) {
  // Into a log of its own: a test before it in the same process may have ended console logging.
  LogCapture log;
  MakeApp();
  app_->CreateController(L"Grbl");
  // The name in the log is that of the class the factory returned, not the Grbl that was asked
  // for.
  EXPECT_EQ(log.Count("[info] Using class FakeController backend"), 1);
}

TEST_F(CoreTest, DestructionDisconnectsAndDropsTheHooks) {
  MakeAppWithController("CutImmediately=true");
  // Without this copy the fake could be destroyed along with the app, and there would be nothing
  // left to emit from.
  const auto fake = fake_;
  app_.reset();
  EXPECT_EQ(fake->CallsOf("Disconnect").size(), 1u);
  fake->EmitState(MachineStateKind::Alarm);  // must not reach the destroyed core
  fake->EmitProgress(1, 1);
}

// The kind and the name go through unchanged, and no controller is needed for it.
TEST_F(CoreTest, DeviceNoticesArePassedOn) {
  MakeApp();
  std::vector<std::pair<FeedwellApp::DeviceChangeType, std::wstring>> seen;
  app_->DeviceChanged.connect([&](FeedwellApp::DeviceChangeType kind, const std::wstring& name) {
    seen.emplace_back(kind, name);
  });
  app_->NotifyDeviceChange(FeedwellApp::DeviceRemoved, L"/dev/ttyUSB0");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, FeedwellApp::DeviceRemoved);
  EXPECT_EQ(seen[0].second, L"/dev/ttyUSB0");
}

// A taken port is no failure of the program, but the user is told once, at the next tick, that
// what is sent to that port does not reach this Feedwell, and why.
TEST_F(CoreTest, WebInterfaceStartsOnRequestAndATakenPortIsToldOnce) {
  MakeApp();
  std::vector<std::wstring> told;
  app_->ErrorMessage.connect([&](const std::wstring& text) { told.push_back(text); });
  WebInterfaceSettings settings;
  settings.Address = "127.0.0.1";
  // Port 0 lets the system choose a free one, so the test does not depend on what else is
  // listening on the machine.
  settings.Port = 0;
  ASSERT_TRUE(app_->StartWebInterface(settings));
  app_->Poll();
  EXPECT_TRUE(told.empty());
  // A second interface with a port of its own, which it holds until the test ends. Asking the app
  // for that very number then fails for certain.
  WebInterface other(settings);
  settings.Port = other.Port();
  // The failure shows at once in the result, but the message waits for the tick, as with files
  // that were not read. Of the two ticks below only the first may tell it.
  EXPECT_FALSE(app_->StartWebInterface(settings));
  app_->Poll();
  app_->Poll();
  ASSERT_EQ(1u, told.size());
  const std::wstring port = std::to_wstring(settings.Port);
  EXPECT_EQ(L"The HTTP API is off: it cannot listen on port " + port +
                L" (bind: Address already in use). Jobs and commands sent to port " + port +
                L" do not reach this Feedwell.",
            told[0]);
}

TEST_F(CoreTest, StartRaisesTheLimitOfOpenFilesToTheHardLimit) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // The soft limit is lowered to 256 below, so a hard limit of at least 512 leaves a clear
  // difference to see. The test is skipped before it has changed anything.
  if (before.rlim_max < 512) GTEST_SKIP() << "the hard limit leaves nothing to raise";
  // As a desktop session starts the program: a soft limit far below the hard one.
  const rlimit lowered{256, before.rlim_max};
  // Only the soft limit is lowered. A process without privileges may raise that again up to the
  // hard limit, but could not bring back a lowered hard limit.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // Constructing the app is all it takes to raise the limit; no controller or tick is involved.
  MakeApp();
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
}

}  // namespace
