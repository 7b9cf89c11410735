#include <sys/stat.h>

#include <cstring>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/tests/CoreTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/JobFileText.h"
#include "testing/OtherUser.h"
#include "support/text/TextConversions.h"

namespace {

using Calls = std::vector<std::string>;

// Whether the text holds the part twice (or more).
bool Twice(const std::wstring& text, const std::wstring& part) {
  const auto first = text.find(part);
  return first != std::wstring::npos && text.rfind(part) != first;
}

class PollTest : public CoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateMessageQueue());
    MakeAppWithController();
    app_->SetPollIntervalMs(100);
  }

  // Sends the message and runs the twenty ticks after which the queue is read.
  void Deliver(const std::string& message) {
    ASSERT_TRUE(SendQueueMessage(message));
    for (int tick = 0; tick < 20; ++tick) app_->Poll();
  }

  std::string CurrentName() {
    const auto job = app_->GetQueue().GetCurrent();
    return job ? job->GetName() : "(none)";
  }
  std::string CurrentText() {
    const auto job = app_->GetQueue().GetCurrent();
    return job ? TextOf(job->GetText()) : "(none)";
  }
};

TEST_F(PollTest, QueueIsReadOnTheTwentiethTick) {
  ASSERT_TRUE(SendQueueMessage("DATA\nfirst\nG0"));
  ASSERT_TRUE(SendQueueMessage("DATA\nsecond\nG0"));
  for (int tick = 1; tick <= 19; ++tick) app_->Poll();
  EXPECT_EQ(CurrentName(), "(none)") << "read before the twentieth tick";
  app_->Poll();
  EXPECT_EQ(CurrentName(), "first");
  for (int tick = 1; tick <= 19; ++tick) app_->Poll();
  EXPECT_EQ(CurrentName(), "first") << "more than one message per period";
  app_->Poll();
  EXPECT_EQ(CurrentName(), "second");
  EXPECT_EQ(fake_->UpdateCount, 40);
}

TEST_F(PollTest, DataMessageKeepsEveryLineOfTheText) {
  Deliver("DATA\nbracket.nc\nG0 X1\r\nG1 Y2\n\nM2");
  EXPECT_EQ(CurrentName(), "bracket.nc");
  EXPECT_EQ(CurrentText(), "G0 X1\r\nG1 Y2\n\nM2");
}

TEST_F(PollTest, PathMessageLoadsTheThirdLine) {
  const auto file = home_.WriteFile("jobs/plate.nc", "G0 X5\n");
  ASSERT_TRUE(AwaitLoad([&] { Deliver("PATH\nplate\n" + file.string() + "\nnot part of the path\n"); }));
  EXPECT_EQ(CurrentName(), "plate");
  EXPECT_EQ(CurrentText(), "G0 X5\n");
  ASSERT_TRUE(AwaitLoad([&] { Deliver("PATH\nwith return\n" + file.string() + "\r"); }));
  EXPECT_EQ(CurrentName(), "plate") << "a carriage return is part of the path";
}

// A name longer than a file name may be, from a peer, adds no job: the log and the window say why
// with the name's beginning. The longest name is taken.
TEST_F(PollTest, NamesLongerThanAFileNameAreRefusedAndTold) {
  std::vector<std::wstring> told;
  app_->ErrorMessage.connect([&](const std::wstring& text) { told.push_back(text); });
  const std::string longest(255, 'n');
  Deliver("DATA\n" + longest + "\nG0");
  EXPECT_EQ(CurrentName(), longest);
  const auto file = home_.WriteFile("jobs/plate.nc", "G0 X5\n");
  const std::size_t lengths[] = {256, std::size_t{4} << 20};
  Deliver("DATA\n" + std::string(lengths[0], 'd') + "\nG0");
  Deliver("PATH\n" + std::string(lengths[1], 'p') + "\n" + file.string());
  EXPECT_EQ(CurrentName(), longest);
  ASSERT_EQ(told.size(), 2u);
  const wchar_t letters[] = {L'd', L'p'};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(told[i], L"The toolpath \"" + std::wstring(48, letters[i]) + L"...\" was not loaded: its name is " +
                           std::to_wstring(lengths[i]) +
                           L" bytes long, and a job's name may hold at most 255 bytes, as a file name may.");
  }
}

// What comes from a peer is made fit to show before anything shows or logs it: a job's name from
// either message (the window's title and label show it), a path in the log, a command's echo, the
// kind of a message that is dropped.
TEST_F(PollTest, NamesPathsAndCommandsAreShownAndLoggedFitToShow) {
  const std::string replaced = "\xEF\xBF\xBD";
  ::testing::internal::CaptureStdout();
  Deliver("DATA\nx\xE2\x80\xAEgpj\x1b[2J.nc\nG0");
  EXPECT_EQ(CurrentName(), "x" + replaced + "gpj" + replaced + "[2J.nc");
  const auto file = home_.WriteFile("jobs/p\x1b]0;title\x07.nc", "G0 X5\n");
  ASSERT_TRUE(AwaitLoad([&] { Deliver("PATH\nplate\xE2\x80\xA8.nc\n" + file.string()); }));
  EXPECT_EQ(CurrentName(), "plate" + replaced + ".nc");
  EXPECT_EQ(CurrentText(), "G0 X5\n") << "the file itself is found by its path as it is";
  ASSERT_TRUE(AwaitLoad([&] { Deliver("PATH\nmissing\n" + home_.Native() + "/no\x1b[2Jthing\xC2\x85.nc"); }));
  Deliver("COMMAND\n{\"commandName\": \"JogXPositive\"\r}");
  Deliver("\x1b[2JJOB\nname\nG0");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  for (const std::string unshown : {"\x1b", "\x07", "\r", "\xE2\x80\xAE", "\xE2\x80\xA8", "\xC2\x85"}) {
    EXPECT_EQ(printed.find(unshown), std::string::npos) << printed;
  }
  EXPECT_NE(printed.find("Loading toolpath plate" + replaced + ".nc from " + home_.Native() + "/jobs/p" + replaced +
                         "]0;title" + replaced + ".nc"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("/no" + replaced + "[2Jthing" + replaced + ".nc"), std::string::npos) << printed;
  EXPECT_NE(printed.find("{\"commandName\": \"JogXPositive\"" + replaced + "}\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Dropped a queue message beginning \"" + replaced + "[2JJOB\""), std::string::npos) << printed;
}

struct DroppedCase {
  const char* name;
  std::string message;
};

void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.name; }

class DroppedMessages : public PollTest, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedMessages, HaveNoEffect) {
  ::testing::internal::CaptureStdout();
  Deliver(GetParam().message);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(CurrentName(), "(none)");
  EXPECT_TRUE(fake_->Calls.empty()) << fake_->Calls.front();
  const std::string& message = GetParam().message;
  if (message.rfind("COMMAND\n", 0) == 0) {
    const std::string echo = message.substr(8) + "\n";
    EXPECT_NE(printed.substr(0, echo.size()), echo) << "a dropped command was echoed";
    EXPECT_EQ(printed.find("\n" + echo), std::string::npos) << "a dropped command was echoed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DroppedMessages,
    ::testing::Values(DroppedCase{"UnknownKind", "JOB\nname\nG0 X1"}, DroppedCase{"NoLineFeed", "DATA"},
                      DroppedCase{"NoNameLine", "DATA\nG0 X1"}, DroppedCase{"PathWithoutNameLine", "PATH\n/tmp"},
                      DroppedCase{"KindWithCarriageReturn", "DATA\r\nname\nG0"},
                      DroppedCase{"LowerCaseKind", "data\nname\nG0"},
                      DroppedCase{"CommandNotJson", "COMMAND\n{"},
                      DroppedCase{"CommandWithoutName", "COMMAND\n{\"command\":\"JogXPositive\"}"},
                      DroppedCase{"CommandArray", "COMMAND\n[\"JogXPositive\"]"},
                      DroppedCase{"CommandWithoutLineFeed", "COMMAND"}),
    [](const ::testing::TestParamInfo<DroppedCase>& info) { return std::string(info.param.name); });

struct CommandCase {
  const char* name;
  Calls expected;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class Commands : public PollTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, RunTheirOperation) {
  app_->SetJogStep(5);
  const std::string json = std::string("{\"commandName\": \"") + GetParam().name + "\", \"other\": 1}";
  ::testing::internal::CaptureStdout();
  Deliver("COMMAND\n" + json);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(fake_->Calls, GetParam().expected);
  EXPECT_NE(printed.find(json + "\n"), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    ::testing::Values(CommandCase{"StartHomingCycle", {"Home"}},
                      CommandCase{"JogXPositive", {"Jog 5 0 0"}}, CommandCase{"JogXNegative", {"Jog -5 0 0"}},
                      CommandCase{"JogYPositive", {"Jog 0 5 0"}}, CommandCase{"JogYNegative", {"Jog 0 -5 0"}},
                      CommandCase{"JogZPositive", {"Jog 0 0 5"}}, CommandCase{"JogZNegative", {"Jog 0 0 -5"}},
                      CommandCase{"jogxpositive", {}}, CommandCase{"JogXPositive ", {}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) {
      std::string name;
      for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name + "_" + std::to_string(info.index);
    });

// A command that the machine cannot take at once is refused when it is taken from the queue, logged
// and told, and not echoed: nothing of it waits to run later. Homing is taken in Alarm, which it
// ends.
struct RefusedCommandCase {
  const char* name;
  std::function<void(FakeController&)> setUp;
  std::string why;  // empty: both commands run
  bool homes = false;
};

void PrintTo(const RefusedCommandCase& c, std::ostream* out) { *out << c.name; }

class RefusedCommands : public PollTest, public ::testing::WithParamInterface<RefusedCommandCase> {};

TEST_P(RefusedCommands, AreToldAndNeverReachTheController) {
  const RefusedCommandCase& c = GetParam();
  c.setUp(*fake_);
  fake_->Calls.clear();
  std::vector<std::wstring> told;
  app_->ErrorMessage.connect([&](const std::wstring& text) { told.push_back(text); });
  app_->SetJogStep(5);
  ::testing::internal::CaptureStdout();
  Deliver("COMMAND\n{\"commandName\": \"JogXPositive\"}");
  Deliver("COMMAND\n{\"commandName\": \"StartHomingCycle\"}");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::wstring source = L" (asked for through the HTTP API or the message queue): ";
  const std::wstring why = Utf8ToWide(c.why) + L".";
  if (c.why.empty()) {
    EXPECT_EQ(fake_->Calls, (Calls{"Jog 5 0 0", "Home"}));
    EXPECT_TRUE(told.empty());
    return;
  }
  EXPECT_EQ(fake_->Calls, c.homes ? Calls{"Home"} : Calls{});
  std::vector<std::wstring> expected{L"The jog was not made" + source + why};
  if (!c.homes) expected.push_back(L"The homing cycle was not started" + source + why);
  EXPECT_EQ(told, expected);
  EXPECT_NE(printed.find("Remote command JogXPositive refused: " + c.why), std::string::npos) << printed;
  EXPECT_EQ(printed.find("{\"commandName\": \"JogXPositive\"}\n"), std::string::npos) << "a refused command was echoed";
}

const std::string kMoving = "the machine is moving, or holds a motion it has not finished";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommands,
    ::testing::Values(
        RefusedCommandCase{"AtRest", [](FakeController&) {}, ""},
        RefusedCommandCase{"CheckMode", [](FakeController& f) { f.EmitState(MachineStateKind::Check); }, ""},
        RefusedCommandCase{"JobRunningInItsDwell", [](FakeController& f) { f.RunningToolpath = true; },
                           "a job is running"},
        RefusedCommandCase{"Asleep", [](FakeController& f) { f.EmitState(MachineStateKind::Sleep); },
                           "the machine sleeps; a reset (\"ABORT!\" in Feedwell's window) wakes it"},
        RefusedCommandCase{"Alarm", [](FakeController& f) { f.EmitState(MachineStateKind::Alarm); },
                           "the machine is in Alarm; home it or unlock it ($X) first", true},
        RefusedCommandCase{"Held", [](FakeController& f) { f.EmitState(MachineStateKind::Hold); }, kMoving},
        RefusedCommandCase{"DoorOpen", [](FakeController& f) { f.EmitState(MachineStateKind::Door); }, kMoving},
        RefusedCommandCase{"Jogging", [](FakeController& f) { f.EmitState(MachineStateKind::Queue); }, kMoving},
        RefusedCommandCase{"Running", [](FakeController& f) { f.EmitState(MachineStateKind::Run); }, kMoving},
        RefusedCommandCase{"Homing", [](FakeController& f) { f.EmitState(MachineStateKind::Home); }, kMoving},
        RefusedCommandCase{"NotConnected", [](FakeController& f) { f.EmitConnected(false); },
                           "no machine is connected"}),
    [](const ::testing::TestParamInfo<RefusedCommandCase>& info) { return std::string(info.param.name); });

TEST_F(PollTest, EveryTickUpdatesAndPublishes) {
  ASSERT_TRUE(CreateMachineStateMemory());
  fake_->EmitMachinePosition(1.5, -2, 3);
  app_->Poll();
  MachineState published;
  ASSERT_TRUE(ReadMachineState(published));
  EXPECT_EQ(published.MachinePosition.x, 1.5);
  EXPECT_EQ(published.State, MachineStateKind::Idle);
  EXPECT_EQ(fake_->UpdateCount, 1);
}

TEST_F(PollTest, WithoutAControllerNothingIsPublished) {
  app_.reset();
  MakeApp();
  app_->SetPollIntervalMs(100);
  ASSERT_TRUE(CreateMachineStateMemory());
  MachineState marked;
  marked.LineNumber = 1234;
  ASSERT_TRUE(PublishMachineState(marked));
  Deliver("DATA\nwaiting\nG0");
  EXPECT_EQ(CurrentName(), "waiting") << "messages are read without a controller";
  MachineState published;
  ASSERT_TRUE(ReadMachineState(published));
  EXPECT_EQ(published.LineNumber, 1234);
}

TEST_F(PollTest, TickInsideATickIsSkipped) {
  int nested = 0;
  fake_->OnUpdate = [&] {
    // A message box opened inside the update runs a nested event loop; its timer ticks arrive here.
    for (int i = 0; i < 3; ++i) app_->Poll();
    ++nested;
  };
  app_->Poll();
  EXPECT_EQ(fake_->UpdateCount, 1);
  EXPECT_EQ(nested, 1);
  fake_->OnUpdate = nullptr;
  app_->Poll();
  EXPECT_EQ(fake_->UpdateCount, 2) << "the guard stayed set";
}

TEST_F(PollTest, ControllerReplacedDuringTheUpdateIsNoFault) {
  fake_->OnUpdate = [&] { app_->CreateController(L"Grbl"); };
  const auto first = fake_;
  app_->Poll();
  EXPECT_NE(fake_, first);
  EXPECT_EQ(app_->GetController(), fake_);
}

// Another program removed both objects: the next tick makes them again and tells the window.
TEST_F(PollTest, ObjectsRemovedByAnotherProgramAreMadeAgainWithinOneTick) {
  ASSERT_TRUE(CreateMachineStateMemory());
  std::vector<std::wstring> errors;
  app_->ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });
  ChildProcess remover({FEEDWELL_IPC_PEER, "remove-names"});
  ASSERT_EQ(remover.WaitForExit(), 0);
  app_->Poll();
  ASSERT_EQ(errors.size(), 1u) << "one box for the tick";
  EXPECT_NE(errors[0].find(L"The message queue"), std::wstring::npos);
  EXPECT_NE(errors[0].find(L"The shared machine state"), std::wstring::npos);
  EXPECT_TRUE(Twice(errors[0], L"was removed by another program")) << errors[0];
  struct stat status {};
  EXPECT_EQ(::stat(("/dev/shm/" + MessageQueueName()).c_str(), &status), 0);
  EXPECT_EQ(::stat(("/dev/shm/" + MachineStateMemoryName()).c_str(), &status), 0);
  Deliver("DATA\nafter\nG0");
  EXPECT_EQ(CurrentName(), "after");
  EXPECT_EQ(errors.size(), 1u) << "told more than once";
}

// Another user of the computer made both objects first, open to everyone: Feedwell leaves them, the
// window is told, and jobs from Feedwell's own HTTP API still arrive.
class PollWithTakenNames : public CoreTest {};

TEST_F(PollWithTakenNames, WindowIsToldAndOwnJobsStillArrive) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  ChildProcess squatter(AsUser(kOtherUser, {FEEDWELL_IPC_PEER, "make-objects", "666"}));
  ASSERT_EQ(squatter.WaitForExit(), 0);
  RemoveSharedObject(MessageQueueName());
  RemoveSharedObject(MachineStateMemoryName());
  EXPECT_FALSE(CreateMessageQueue());
  MakeAppWithController();
  EXPECT_FALSE(CreateMachineStateMemory());
  FeedwellApp& app = *app_;
  app.SetPollIntervalMs(100);
  std::vector<std::wstring> errors;
  app.ErrorMessage.connect([&](const std::wstring& text) { errors.push_back(text); });

  app.Poll();
  ASSERT_EQ(errors.size(), 1u) << "one box for the tick";
  EXPECT_NE(errors[0].find(L"The message queue"), std::wstring::npos);
  EXPECT_NE(errors[0].find(L"The shared machine state"), std::wstring::npos);
  EXPECT_TRUE(Twice(errors[0], L"is held by another user of this computer")) << errors[0];

  ASSERT_TRUE(SendQueueMessage("DATA\nfrom the web\nG0 X1"));
  for (int tick = 0; tick < 20; ++tick) app.Poll();
  ASSERT_TRUE(app.GetQueue().GetCurrent());
  EXPECT_EQ(app.GetQueue().GetCurrent()->GetName(), "from the web");
  EXPECT_EQ(errors.size(), 1u) << "told more than once";
  MachineState published;
  ASSERT_TRUE(ReadMachineState(published));
}

}  // namespace
