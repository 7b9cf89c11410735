// The whole road of a job through the core with real parts: an upload to the HTTP API or a message
// in the interprocess queue, the poll, the configured Grbl controller from the factory, and a Grbl
// machine on a pseudo-terminal; the machine state comes back through the shared memory.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "feedwell/controllers/ICNCController.h"
#include "feedwell/controllers/IDeviceEnumerator.h"
#include "feedwell/controllers/JobFile.h"
#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "support/text/TextConversions.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/JobFileText.h"
#include "testing/LogCapture.h"
#include "testing/OtherUser.h"
#include "testing/PrivateTmpfs.h"
#include "testing/RunCommand.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SmoothieFake.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnrunnableJobs.h"

namespace {

using namespace std::chrono_literals;

class JobRoadTest : public ::testing::Test {
 protected:
  // controller: the name the machine's controller is made by.
  explicit JobRoadTest(GrblFake::Dialect dialect = GrblFake::Dialect::Grbl11, std::wstring controller = L"Grbl")
      : machine_(dialect), controller_(std::move(controller)) {
    environment_.Set("XDG_DATA_HOME", home_.Native());
    environment_.Set("FEEDWELL_EXTRA_PORTS", machine_.PortName());
    home_.WriteFile("Feedwell/Feedwell.ini",
                    "[Setup]\nCutImmediately=true\n[MachineTool]\nController=Grbl\nMachineSettingsFile=m.ini\n");
    home_.WriteFile("Feedwell/Machines/m.ini", "[Dimensions]\nX=300\nY=300\nZ=60\n[Motion]\nJogFeedrate=20\n");
  }

  // Ticks the poll, as the main window's timer does, until the condition holds.
  bool PollUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      app_->Poll();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Makes the configured controller and connects it to the machine until it is idle.
  ::testing::AssertionResult ConnectMachine() {
    app_->SetPollIntervalMs(100);
    app_->CreateController(controller_);
    std::vector<std::string> names;
    app_->GetDeviceEnumerator()->Refresh(names);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      if (app_->GetDeviceEnumerator()->GetDeviceName(i) == machine_.PortName()) app_->ConnectDevice(i);
    }
    if (!PollUntil([&] {
          MachineState state;
          app_->GetMachineState(state);
          return state.Connected && state.State == MachineStateKind::Idle;
        })) {
      return ::testing::AssertionFailure() << "the machine never showed as idle";
    }
    return ::testing::AssertionSuccess();
  }

  // Uploads the file to the HTTP API with curl; the answer's status, and its body into body.
  int Upload(const std::string& fileName, const std::string& content, std::string* body = nullptr) {
    const auto file = home_.WriteFile(fileName, content);
    const std::string bodyFile = home_.Native() + "/answer";
    std::string status;
    RunCommand("curl -s --max-time 20 -o " + ShellQuote(bodyFile) + " -w '%{http_code}' -F " +
                   ShellQuote("file=@" + file.string()) + " http://127.0.0.1:" +
                   std::to_string(app_->GetWebInterface()->Port()) + "/api/toolpath",
               status);
    if (body != nullptr) *body = TemporaryFolder::ReadFile(bodyFile);
    return std::atoi(status.c_str());
  }

  // Posts the remote command to the HTTP API with curl while the poll ticks, as the window's timer
  // makes it; the answer's status, and its body into body.
  int Command(const std::string& name, std::string* body = nullptr) {
    const std::string bodyFile = home_.Native() + "/answer";
    const std::string command = "curl -s --max-time 20 -o " + ShellQuote(bodyFile) +
                                " -w '%{http_code}' -H 'Content-Type: application/json' --data-binary " +
                                ShellQuote("{\"commandName\": \"" + name + "\"}") + " http://127.0.0.1:" +
                                std::to_string(app_->GetWebInterface()->Port()) + "/api/command";
    auto answer = std::async(std::launch::async, [command] {
      std::string status;
      RunCommand(command, status);
      return status;
    });
    PollUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; }, 30s);
    const std::string status = answer.get();
    if (body != nullptr) *body = TemporaryFolder::ReadFile(bodyFile);
    return std::atoi(status.c_str());
  }

  bool StartWebInterface() {
    WebInterfaceSettings web;
    web.Address = "127.0.0.1";
    web.Port = 0;
    return app_->StartWebInterface(web);
  }

  // Polls on for that long, as the window's timer would.
  void PollFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + ForThisBuild(span);
    PollUntil([&] { return std::chrono::steady_clock::now() > end; });
  }

  bool MachineIs(MachineStateKind kind) {
    MachineState state;
    app_->GetMachineState(state);
    return state.State == kind;
  }

  // A Grbl 1.1 jog ("$J="): each of Feedwell's jogs is one such line.
  static bool IsJog(const std::string& line) { return line.rfind("$J=", 0) == 0; }

  // The jogs the machine took.
  size_t JogsTaken() {
    const auto lines = machine_.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), IsJog));
  }

  bool MachineTook(const std::string& line) {
    const auto lines = machine_.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The core with its HTTP API, connected to the machine, jogging 5 mm; each of the machine's moves
  // takes that long. What the window is told goes to told_.
  void StartJogging(std::chrono::microseconds motionTime) {
    app_ = std::make_unique<FeedwellApp>();
    ASSERT_TRUE(CreateMessageQueue());
    ASSERT_TRUE(StartWebInterface());
    ASSERT_TRUE(ConnectMachine());
    app_->SetJogStep(5);
    machine_.SetMotionTime(motionTime);
    toldConnection_ = app_->ErrorMessage.connect([this](const std::wstring& text) { told_.push_back(text); });
  }

  TemporaryFolder home_;
  ScopedEnvironment environment_;
  InterprocessIsolation interprocess_;
  GrblFake machine_;
  const std::wstring controller_;
  std::unique_ptr<FeedwellApp> app_;
  std::vector<std::wstring> told_;
  boost::signals2::scoped_connection toldConnection_;
};

TEST_F(JobRoadTest, UploadedJobRunsOnTheMachineAndTheStateIsPublished) {
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(StartWebInterface());
  app_->SetPollIntervalMs(100);
  app_->CreateController(L"Grbl");
  ASSERT_TRUE(CreateMachineStateMemory());

  std::vector<std::string> names;
  app_->GetDeviceEnumerator()->Refresh(names);
  int index = -1;
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (app_->GetDeviceEnumerator()->GetDeviceName(i) == machine_.PortName()) index = i;
  }
  ASSERT_GE(index, 0) << "the machine's port is not listed";
  app_->ConnectDevice(index);
  ASSERT_TRUE(PollUntil([&] {
    MachineState state;
    return ReadMachineState(state) && state.Connected && state.State == MachineStateKind::Idle;
  })) << "the machine never showed as idle and connected in the shared memory";

  ASSERT_EQ(Upload("bracket.nc", "G21\nG0 X10 Y5\nG1 X20 F300\n"), 200);
  ASSERT_TRUE(PollUntil([&] { return MachineTook("G1 X20 F300"); })) << "the job never reached the machine";
  EXPECT_EQ(app_->GetQueue().GetCurrent()->GetName(), "bracket.nc");
  EXPECT_TRUE(MachineTook("G0 X10 Y5"));
  EXPECT_FALSE(machine_.Overflowed());
  ASSERT_TRUE(PollUntil([&] {
    MachineState state;
    return ReadMachineState(state) && state.MachinePosition.x == 20.0 && state.MachinePosition.y == 5.0;
  })) << "the published position never showed the end of the job";
}

TEST_F(JobRoadTest, QueuedCommandJogsTheMachine) {
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(ConnectMachine());
  app_->SetJogStep(5);
  ASSERT_TRUE(SendQueueMessage("COMMAND\n{\"commandName\":\"JogYPositive\"}"));
  ASSERT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 5.0; })) << "the jog never moved the machine";
}

// A command from the network goes out at once or is refused with the reason: during a job (also in
// its dwell, while the machine shows Idle), while the machine sleeps and while it is in Alarm. One
// that reaches the program through the queue meanwhile is refused there, and told: none reaches the
// machine later, behind the job's moves or after the wake (where Grbl refuses it, error 9).
TEST_F(JobRoadTest, MotionFromTheNetworkGoesOutAtOnceOrIsRefused) {
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(StartWebInterface());
  ASSERT_TRUE(ConnectMachine());
  app_->SetJogStep(5);
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  std::vector<std::string> replies;
  const auto received =
      app_->GetController()->ConnectLineReceived([&](const std::string& line) { replies.push_back(line); });
  const std::string queuedJog = "COMMAND\n{\"commandName\":\"JogXPositive\"}";
  const std::wstring toldFromQueue = L"The jog was not made (asked for through the message queue): ";

  ASSERT_EQ(Command("JogYPositive"), 200);
  ASSERT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 5.0; })) << "the jog never moved the machine";
  const size_t jogs = JogsTaken();

  // The job's moves take their time, and its dwell shows Idle.
  machine_.SetMotionTime(ForThisBuild(200ms));
  std::string job = "G1 X10 F600\nG4 P1\n";
  for (int i = 0; i < 20; ++i) job += "G1 X" + std::to_string(20 + i) + "\n";
  app_->AddToolpath("long.nc", job);
  ASSERT_TRUE(PollUntil([&] { return MachineTook("G4 P1"); }));
  std::string body;
  EXPECT_EQ(Command("JogXPositive", &body), 409);
  EXPECT_EQ(body, "The jog was not made: a job is running.\n");
  EXPECT_EQ(Command("StartHomingCycle", &body), 409);
  EXPECT_EQ(body, "The homing cycle was not started: a job is running.\n");
  EXPECT_TRUE(errors.empty()) << "what the network sent opened a box";
  ASSERT_TRUE(SendQueueMessage(queuedJog));
  ASSERT_TRUE(PollUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::wstring>{toldFromQueue + L"a job is running."});
  ASSERT_TRUE(app_->GetController()->IsRunningToolpath()) << "the job ended before the test's commands";
  ASSERT_TRUE(PollUntil([&] { return !app_->GetController()->IsRunningToolpath(); }));
  PollFor(500ms);
  EXPECT_EQ(JogsTaken(), jogs) << "a jog went out behind the job";

  errors.clear();
  app_->SendCommand("$SLP");
  ASSERT_TRUE(PollUntil([&] { return MachineIs(MachineStateKind::Sleep); }));
  const std::string asleep = "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it";
  EXPECT_EQ(Command("JogXPositive", &body), 409);
  EXPECT_EQ(body, "The jog was not made: " + asleep + ".\n");
  EXPECT_EQ(Command("StartHomingCycle", &body), 409);
  EXPECT_EQ(body, "The homing cycle was not started: " + asleep + ".\n");
  ASSERT_TRUE(SendQueueMessage(queuedJog));
  ASSERT_TRUE(PollUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0], toldFromQueue + L"the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it.");

  // "ABORT!" wakes it, into Alarm.
  app_->EmergencyStop();
  ASSERT_TRUE(PollUntil([&] { return MachineIs(MachineStateKind::Alarm); }));
  EXPECT_EQ(Command("JogXPositive", &body), 409);
  EXPECT_EQ(body, "The jog was not made: the machine is in Alarm; home it or unlock it ($X) first.\n");
  PollFor(500ms);
  EXPECT_EQ(JogsTaken(), jogs) << "a jog went out after the wake";
  EXPECT_EQ(std::count(replies.begin(), replies.end(), "error:9"), 0);
}

// A pendant presses a jog five times a second, at rest, on a machine whose moves take their time:
// each press is answered within half a second; one answered 200 went out at once, when the machine
// had nothing left to run, and any other is answered 409 with the reason and never goes out, so
// that the machine ends where the presses answered 200 take it. Nothing opens a box.
TEST_F(JobRoadTest, NetworkMotionGoesOutWithinHalfASecondOfItsAnswerOrIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartJogging(ForThisBuild(300ms)));
  const std::vector<std::wstring>& errors = told_;
  // For each line the machine takes, whether it still had moves left a moment before: each sample
  // of the moves left is taken before the count of lines that it stands for.
  std::vector<bool> movesLeftBefore(machine_.LineCount(), false);
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    bool leftBefore = machine_.HasMovesLeft();
    while (sampling) {
      const bool left = machine_.HasMovesLeft();
      const size_t count = machine_.LineCount();
      if (count > movesLeftBefore.size()) movesLeftBefore.resize(count, leftBefore);
      leftBefore = left;
      std::this_thread::sleep_for(500us);
    }
  });

  int taken = 0;
  for (int press = 0; press < 10; ++press) {
    SCOPED_TRACE(press);
    const auto pressed = std::chrono::steady_clock::now();
    const size_t linesBefore = machine_.LineCount();
    std::string body;
    const int status = Command("JogXPositive", &body);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_LT(answered - pressed, ForThisBuild(600ms)) << "the answer took longer than the bound";
    if (status == 200) {
      ++taken;
      EXPECT_TRUE(PollUntil([&] { return machine_.LineCount() > linesBefore; }, 1s));
      EXPECT_LT(std::chrono::steady_clock::now() - answered, ForThisBuild(500ms)) << "the jog went out late";
    } else {
      EXPECT_EQ(status, 409) << body;
      EXPECT_EQ(body.rfind("The jog was not made: ", 0), 0u) << body;
      EXPECT_GT(body.size(), std::string("The jog was not made: .\n").size()) << body;
    }
    PollUntil([&] { return std::chrono::steady_clock::now() - pressed >= ForThisBuild(200ms); });
  }
  // What was refused never goes out later.
  PollUntil([&] { return !machine_.HasMovesLeft() && MachineIs(MachineStateKind::Idle); });
  PollFor(1s);
  EXPECT_GE(taken, 2) << "the machine came to rest between presses";
  EXPECT_LT(taken, 10) << "no press was refused while the machine moved";
  sampling = false;
  sampler.join();
  EXPECT_EQ(machine_.MachinePosition().x, 5.0 * taken);
  // Each jog.
  const std::vector<std::string> lines = machine_.Lines();
  int jogs = 0;
  for (size_t i = 0; i < lines.size() && i < movesLeftBefore.size(); ++i) {
    if (!IsJog(lines[i])) continue;
    ++jogs;
    EXPECT_FALSE(movesLeftBefore[i]) << "the jog of line " << i << " went out behind moves";
  }
  EXPECT_EQ(jogs, taken);
  EXPECT_TRUE(errors.empty()) << WideToUtf8(errors.front());
}

// A jog answered 200 and a job that starts at once after it ("Cut Now!"): the jog is made, the job
// runs after it, and nothing opens a box.
TEST_F(JobRoadTest, AJogAnsweredJustBeforeAJobStartsIsMadeAndTheJobRunsAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartJogging(ForThisBuild(200ms)));
  const std::vector<std::wstring>& errors = told_;
  ASSERT_EQ(Command("JogXPositive"), 200);
  // The settings start a job as it comes.
  app_->AddToolpath("after.nc", "G90\nG0 Y7\n");
  ASSERT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 7.0 && !machine_.HasMovesLeft(); }));
  EXPECT_EQ(machine_.MachinePosition().x, 5.0);
  EXPECT_TRUE(errors.empty()) << WideToUtf8(errors.front());
}

// Grbl 0.9's jog asks the machine for its modes before its line goes out: a command from the
// network is answered 200 once that line is out; on a machine slow to answer, 409 within half a
// second, and its line never goes out, then or later. Nothing opens a box.
class JobRoad09Test : public JobRoadTest {
 protected:
  JobRoad09Test() : JobRoadTest(GrblFake::Dialect::Grbl09, L"Grbl 0.9") {}
};

TEST_F(JobRoad09Test, NetworkJogIsAnswered200OnlyOnceItsLineIsOut) {
  ASSERT_NO_FATAL_FAILURE(StartJogging(0us));
  const auto jogs = [&] {
    const auto lines = machine_.Lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("G91 G94 G1 X5.000") != std::string::npos; });
  };
  ASSERT_EQ(Command("JogXPositive"), 200);
  ASSERT_TRUE(PollUntil([&] { return machine_.MachinePosition().x == 5.0 && !app_->GetController()->HoldsLines(); }));
  // The report that shows the jog settles it.
  PollFor(300ms);

  // Each line now takes the machine three seconds, the question of its modes too.
  machine_.SetLineTime(3s);
  const auto pressed = std::chrono::steady_clock::now();
  std::string body;
  EXPECT_EQ(Command("JogXPositive", &body), 409);
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, ForThisBuild(1s)) << "the answer took longer than the bound";
  EXPECT_EQ(body, "The jog was not made: its line did not go out within half a second, and it does not go out "
                  "later.\n");
  machine_.SetLineTime(0us);
  ASSERT_TRUE(PollUntil([&] { return !app_->GetController()->HoldsLines(); }));
  PollFor(500ms);
  EXPECT_EQ(jogs(), 1) << "the refused jog went out later";
  EXPECT_EQ(machine_.MachinePosition().x, 5.0);
  EXPECT_TRUE(told_.empty()) << WideToUtf8(told_.front());
}

// The remote homing command: the work origin follows only once the machine has answered the
// homing cycle with "ok". A cycle refused (homing off) or ending in an alarm sends no origin, and
// the user learns why.
TEST_F(JobRoadTest, TheOriginFollowsOnlyAHomingThatTheMachineAccepted) {
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(ConnectMachine());
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  // What went to the machine and what came back, in order.
  std::vector<std::string> talk;
  const auto sent =
      app_->GetController()->ConnectLineSent([&](const std::string& line) { talk.push_back("> " + line); });
  const auto received =
      app_->GetController()->ConnectLineReceived([&](const std::string& line) { talk.push_back("< " + line); });
  const auto tookOrigin = [&] {
    const auto lines = machine_.Lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("G10 L2") != std::string::npos; });
  };
  const struct {
    const char* name;
    bool enabled;
    int alarm;
    const wchar_t* told;
  } cases[] = {
      {"homing off", false, 0,
       L"The machine refused \"$H\": Homing cycle is not enabled via settings. (error:5) The machine was not homed, "
       L"and its work origin was left as it was."},
      {"alarm while homing", true, 9,
       L"The machine raised an alarm while homing; its work origin was left as it was: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    machine_.SetHomingEnabled(c.enabled);
    machine_.SetHomingAlarm(c.alarm);
    ASSERT_TRUE(SendQueueMessage("COMMAND\n{\"commandName\":\"StartHomingCycle\"}"));
    ASSERT_TRUE(PollUntil([&] { return !errors.empty(); })) << "the refusal is told";
    EXPECT_EQ(errors[0].rfind(c.told, 0), 0u) << WideToUtf8(errors[0]);
    const auto settled = std::chrono::steady_clock::now() + ForThisBuild(500ms);
    PollUntil([&] { return std::chrono::steady_clock::now() > settled; });
    EXPECT_FALSE(tookOrigin()) << "no origin after a refused homing";
    EXPECT_EQ(errors.size(), 1u);
  }

  machine_.SetHomingAlarm(0);
  machine_.SetLineTime(100ms);  // the cycle takes its time, as a real one does
  talk.clear();
  errors.clear();
  ASSERT_TRUE(SendQueueMessage("COMMAND\n{\"commandName\":\"StartHomingCycle\"}"));
  ASSERT_TRUE(PollUntil(tookOrigin)) << "the origin follows an accepted homing";
  const auto homing =
      std::find_if(talk.begin(), talk.end(), [](const std::string& t) { return t.rfind("> $H", 0) == 0; });
  ASSERT_NE(homing, talk.end());
  const auto answer = std::find(homing, talk.end(), "< ok");
  const auto origin =
      std::find_if(homing, talk.end(), [](const std::string& t) { return t.find("G10 L2") != std::string::npos; });
  EXPECT_LT(answer - talk.begin(), origin - talk.begin()) << "the origin went out before the homing's answer";
  EXPECT_TRUE(errors.empty());
}

// With Auto Home on, a homing cycle that fails is not started again by itself (it would fail again,
// and again), and the log says "Homing started" only for each "$H" that goes out. What the machine
// is told of the alarm keeps what failed until the alarm is cleared.
TEST_F(JobRoadTest, AutoHomeStartsNoHomingAfterAFailedOneAndTheAlarmKeepsItsCause) {
  home_.WriteFile("Feedwell/Feedwell.ini",
                  "[Setup]\nAlwaysHome=true\n[MachineTool]\nController=Grbl\nMachineSettingsFile=m.ini\n");
  LogCapture log;
  machine_.SetHomingEnabled(true);
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(ConnectMachine());
  ASSERT_TRUE(PollUntil([&] { return app_->GetConfig().HomingEnabled; })) << "the board's $22=1 is read";
  std::vector<std::string> alarms;
  const boost::signals2::scoped_connection alarmed =
      app_->GetController()->ConnectAlarmRaised([&](const std::string& meaning) { alarms.push_back(meaning); });
  const auto homings = [&] {
    const auto lines = machine_.Lines();
    return std::count(lines.begin(), lines.end(), "$H");
  };
  machine_.SetHomingAlarm(9);
  app_->StartHoming();
  ASSERT_TRUE(PollUntil([&] {
    return !alarms.empty() && alarms.back().find("$X to unlock") != std::string::npos;
  })) << "the machine waits to be homed or unlocked";
  PollFor(1s);
  EXPECT_EQ(homings(), 1) << "Auto Home homed again after a failed homing";
  EXPECT_EQ(log.Count("Homing started"), homings());
  EXPECT_EQ(alarms.back(), "Homing fail; home the machine or send $X to unlock it");

  machine_.SetHomingAlarm(0);
  app_->SendCommand("$X");
  ASSERT_TRUE(PollUntil([&] { return MachineIs(MachineStateKind::Idle); }));
  // Cleared: a later lock tells no cause. (Woken from sleep by a reset, the machine is locked; the
  // user's stop starts no homing.)
  const size_t told = alarms.size();
  app_->SendCommand("$SLP");
  ASSERT_TRUE(PollUntil([&] { return MachineIs(MachineStateKind::Sleep); }));
  app_->EmergencyStop();
  ASSERT_TRUE(PollUntil([&] { return alarms.size() > told; }));
  EXPECT_EQ(alarms.back(), "home the machine or send $X to unlock it");
  PollFor(500ms);
  EXPECT_EQ(homings(), 1);
  EXPECT_EQ(log.Count("Homing started"), 1);
}

// A limit switch: the reset that follows asks for the unlock and keeps telling the limit that
// caused it. A homing cycle stopped before its "$H" goes out is not told as started.
TEST_F(JobRoadTest, ALimitIsToldThroughItsResetAndAHomingOnlyOnceItGoesOut) {
  home_.WriteFile("Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\nMachineSettingsFile=m.ini\n");
  LogCapture log;
  machine_.SetHomingEnabled(true);
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(ConnectMachine());
  ASSERT_TRUE(PollUntil([&] { return app_->GetConfig().HomingEnabled; })) << "the board's $22=1 is read";
  std::vector<std::string> alarms;
  const boost::signals2::scoped_connection alarmed =
      app_->GetController()->ConnectAlarmRaised([&](const std::string& meaning) { alarms.push_back(meaning); });
  const auto homings = [&] {
    const auto lines = machine_.Lines();
    return std::count(lines.begin(), lines.end(), "$H");
  };
  machine_.RaiseAlarm();
  ASSERT_TRUE(PollUntil(
      [&] { return !alarms.empty() && alarms.back() == "Hard limit; press ABORT! to reset the machine"; }));
  app_->EmergencyStop();
  ASSERT_TRUE(PollUntil([&] { return alarms.back().find("$X to unlock") != std::string::npos; }));
  EXPECT_EQ(alarms.back(), "Hard limit; home the machine or send $X to unlock it");

  app_->StartHoming();
  app_->EmergencyStop();
  PollFor(500ms);
  EXPECT_EQ(homings(), 0);
  EXPECT_EQ(log.Count("Homing requested"), 1);
  EXPECT_EQ(log.Count("Homing started"), 0) << "a homing was told as started while no $H went out";
}

// Jobs from the queue: one with a command byte outside a comment is refused and told; the
// comments of another never reach the machine, whatever they hold.
TEST_F(JobRoadTest, QueuedJobsAreCheckedAndTheirCommentsNeverReachTheMachine) {
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(ConnectMachine());
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  ASSERT_TRUE(SendQueueMessage("DATA\nbad.nc\nG0 X1\nG0 X2 ~\n"));
  ASSERT_TRUE(PollUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0], L"The toolpath bad.nc was not loaded: line 2 holds \"~\" outside a comment, which the machine "
                       L"takes as a command wherever it stands.");
  ASSERT_TRUE(SendQueueMessage("DATA\ngood.nc\n(careful!)\nG0 X3 (\xC4\x84ngle \xC3\xA0 \x18)\nG0 X4\n"));
  ASSERT_TRUE(PollUntil([&] { return MachineTook("G0 X4"); }));
  EXPECT_TRUE(MachineTook("G0 X3"));
  EXPECT_FALSE(MachineTook("G0 X1")) << "nothing of the refused job";
  EXPECT_FALSE(machine_.Held());
  EXPECT_FALSE(machine_.DoorOpened());
  EXPECT_TRUE(machine_.ResetsAtLine().empty());
  const std::string realtime = machine_.RealtimeBytes();
  EXPECT_EQ(realtime.find_first_not_of('?'), std::string::npos);
  EXPECT_EQ(errors.size(), 1u);
}

// An upload that the connected machine could never run is answered 422 with the reason, and
// nothing is taken; the rules are those of the controller of the moment.
TEST_F(JobRoadTest, UploadsThatTheMachineCannotTakeAre422WithTheReasonAndNotQueued) {
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(StartWebInterface());
  ASSERT_TRUE(ConnectMachine());
  std::vector<UnrunnableJob> refused = JobsNoMachineTakes();
  refused.push_back({"comments only", "(setup sheet)\n; nothing else\n", "it holds no G-code line to send"});
  refused.push_back({"bytes the firmware acts on", "G0 X1\nG0 X2 ~\n", "line 2 holds \"~\" outside a comment"});
  // However far behind blanks a settings write stands: the line is judged whole, as it goes out.
  refused.push_back({"a setting written behind 64 KiB of blanks", "G0 X1\n" + std::string(64 * 1024, ' ') + "$130=5\n",
                     "line 2 writes or restores the machine's settings (\"$130=\")"});
  for (const auto& upload : refused) {
    std::string body;
    EXPECT_EQ(Upload("bad.nc", upload.Content, &body), 422) << upload.What;
    EXPECT_EQ(body.rfind(std::string("The toolpath is refused: ") + upload.Reason, 0), 0u) << upload.What << ": " << body;
  }
  PollFor(100ms);
  EXPECT_FALSE(app_->GetQueue().GetCurrent()) << "a refused upload was taken";

  ASSERT_EQ(Upload("good.nc", "G0 X7\n"), 200);
  ASSERT_TRUE(PollUntil([&] { return MachineTook("G0 X7"); })) << "the good job never reached the machine";

  // Another controller brings its own rules: Grbl 0.9 takes "@" as a command.
  app_->CreateController(L"Grbl 0.9");
  std::string body;
  EXPECT_EQ(Upload("door.nc", "G0 X1 @\n", &body), 422);
  EXPECT_NE(body.find("\"@\""), std::string::npos) << body;
  // And its dialect: Grbl 0.9 has no jog, so a "$J=" line is none of its commands that only read or act.
  EXPECT_EQ(Upload("jog.nc", "$J=G91 X1 F100\n", &body), 422);
  EXPECT_NE(body.find("\"$J=G91X1F100\""), std::string::npos) << body;
}

// An upload is judged by the settings-write rules of the controller of the moment, and again as it
// starts by those of the controller that runs it: Grbl's rules let a Smoothie's "M500" through, and
// once the job is to start on a Smoothie it is refused, with a box and the log, as other refusals at
// the start are; nothing of it reaches the board.
TEST_F(JobRoadTest, AnUploadIsJudgedAgainAsItStartsByTheControllerThatRunsIt) {
  SmoothieFake board;
  environment_.Set("FEEDWELL_EXTRA_PORTS", board.DevicePath());
  app_ = std::make_unique<FeedwellApp>();
  toldConnection_ = app_->ErrorMessage.connect([this](const std::wstring& text) { told_.push_back(text); });
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(StartWebInterface());
  // No machine is connected: the job waits.
  app_->CreateController(L"Grbl");
  ASSERT_EQ(Upload("save.nc", "G0 X1\nM500\n"), 200);
  ASSERT_TRUE(PollUntil([&] { return app_->GetQueue().GetCurrent() != nullptr; }));

  app_->CreateController(L"Smoothie");
  std::vector<std::string> names;
  app_->GetDeviceEnumerator()->Refresh(names);
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (app_->GetDeviceEnumerator()->GetDeviceName(i) == board.DevicePath()) app_->ConnectDevice(i);
  }
  board.SendBanner();
  const std::wstring refused = L"The toolpath save.nc was not started: line 2 writes or restores the machine's settings";
  EXPECT_TRUE(PollUntil([&] {
    return std::any_of(told_.begin(), told_.end(), [&](const std::wstring& text) { return text.rfind(refused, 0) == 0; });
  })) << "the job was not refused as it started";
  PollFor(300ms);
  EXPECT_FALSE(app_->GetController()->IsRunningToolpath());
  const std::vector<std::string> received = board.Received();
  EXPECT_EQ(std::find(received.begin(), received.end(), "G0 X1"), received.end()) << "the job started";
  EXPECT_EQ(board.SettingsSaves(), 0);
}

// With the cache full, or read-only, jobs still run: a two-line job from the queue and an upload,
// each copied where there is room.
class FullOrReadOnlyCache : public JobRoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullOrReadOnlyCache, JobsFromTheQueueAndUploadsRun) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "needs root to mount a file system of its own";
  const std::string cache = home_.Native() + "/cache";
  std::filesystem::create_directories(cache);
  environment_.Set("XDG_CACHE_HOME", cache);
  // The core and its threads live in the namespace, and end before it.
  PrivateTmpfs disk(cache, "size=64k,nr_inodes=16,mode=700");
  if (GetParam()) {
    disk.Fill();
  } else {
    disk.MakeReadOnly();
  }
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(StartWebInterface());
  ASSERT_TRUE(ConnectMachine());
  ASSERT_TRUE(SendQueueMessage("DATA\nqueued.nc\nG0 X1\nG0 Y1\n"));
  EXPECT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 1.0; })) << "the queued job never ran";
  std::string body;
  EXPECT_EQ(Upload("uploaded.nc", "G0 X2\nG0 Y2\n", &body), 200) << body;
  EXPECT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 2.0; })) << "the uploaded job never ran";
  app_.reset();
}

INSTANTIATE_TEST_SUITE_P(Caches, FullOrReadOnlyCache, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Full" : "ReadOnly"; });

// While it lives, the cache folder and the temporary folder are file systems of their own with no
// room for a job's copy: the one read-only, the other full.
struct DisksWithoutRoom {
  DisksWithoutRoom(const std::string& home, ScopedEnvironment& environment)
      : Cache(Made(home + "/cache")),
        Temporary(Made(home + "/tmp")),
        cacheDisk_(Cache, "size=64k,mode=700"),
        temporaryDisk_(Temporary, "size=64k,nr_inodes=16,mode=700") {
    cacheDisk_.MakeReadOnly();
    temporaryDisk_.Fill();
    environment.Set("XDG_CACHE_HOME", Cache);
    environment.Set("TMPDIR", Temporary);
  }
  static std::string Made(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
  }

  const std::string Cache;
  const std::string Temporary;

 private:
  PrivateTmpfs cacheDisk_;
  PrivateTmpfs temporaryDisk_;
};

// An upload that no place can hold (neither disk has room, and the copies in memory take all that
// they may) is answered 507 with the reason, and nothing is taken; once there is room again, the
// next one is answered 200 and runs.
TEST_F(JobRoadTest, AnUploadThatNoPlaceCanHoldIs507WithTheReasonAndNotQueued) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "needs root to mount file systems of its own";
  // The core and its threads live in the namespaces, and end before them.
  const DisksWithoutRoom disks(home_.Native(), environment_);
  const std::string& cache = disks.Cache;
  const std::string& temporary = disks.Temporary;
  const std::string job = "G0 X5\nG0 Y5\n";
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(StartWebInterface());
  ASSERT_TRUE(ConnectMachine());
  auto memory = std::make_unique<JobFile::Writer>(JobFile::kMemoryBytes);
  std::string body;
  EXPECT_EQ(Upload("part.nc", job, &body), 507);
  EXPECT_EQ(body, "The toolpath was not queued: there is no room for its copy: not in " + cache +
                      "/Feedwell (Read-only file system), not in " + temporary +
                      " (not enough room on its disk), not in memory (larger than the 0 bytes free of the 60 MiB that "
                      "copies may take there).\n");
  PollFor(100ms);
  EXPECT_FALSE(app_->GetQueue().GetCurrent()) << "an upload without room was taken";
  memory.reset();
  // Its room comes back once its memory file is closed.
  ASSERT_TRUE(AwaitMemoryRoom(JobFile::kMemoryBytes, 10s));
  EXPECT_EQ(Upload("part.nc", job, &body), 200) << body;
  EXPECT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 5.0; })) << "the job never ran";
  app_.reset();
}

// An upload answered 200 holds the room of its copy from then on, and that copy is the one the job
// runs: with no room on either disk and memory for that one copy alone, no room comes back after
// the answer, and the job runs.
TEST_F(JobRoadTest, AnUploadAnswered200KeepsItsCopyForItsJob) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "needs root to mount file systems of its own";
  // The core and its threads live in the namespaces, and end before them.
  const DisksWithoutRoom disks(home_.Native(), environment_);
  const std::string job = "G0 X5\nG0 Y5\n";
  app_ = std::make_unique<FeedwellApp>();
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(StartWebInterface());
  ASSERT_TRUE(ConnectMachine());
  ASSERT_TRUE(AwaitMemoryRoom(JobFile::kMemoryBytes, 10s));
  auto memory = std::make_unique<JobFile::Writer>(JobFile::kMemoryBytes - job.size());
  std::string body;
  ASSERT_EQ(Upload("part.nc", job, &body), 200) << body;
  EXPECT_FALSE(AwaitMemoryRoom(1, 500ms)) << "the room of the answered upload's copy came back";
  EXPECT_TRUE(PollUntil([&] { return machine_.MachinePosition().y == 5.0; })) << "the job never ran";
  memory.reset();
  app_.reset();
}

}  // namespace
