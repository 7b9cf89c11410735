#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/tests/CoreTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/JobFileText.h"
#include "testing/OtherUser.h"
#include "testing/Slowdown.h"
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
    told_ = app_->ErrorMessage.connect([this](const std::wstring& text) { toldTexts_.push_back(text); });
  }

  // Sends the message between two ticks: the second takes it.
  void Deliver(const std::string& message) {
    app_->Poll();
    ASSERT_TRUE(SendQueueMessage(message));
    app_->Poll();
  }
  // What the window was told.
  std::vector<std::wstring>& Told() { return toldTexts_; }
  // The controller's calls but the status requests, which the core makes after a remote command.
  Calls Motions() const {
    Calls motions;
    for (const std::string& call : fake_->Calls) {
      if (call != "RequestStatus") motions.push_back(call);
    }
    return motions;
  }

  boost::signals2::scoped_connection told_;
  std::vector<std::wstring> toldTexts_;

  std::string CurrentName() {
    const auto job = app_->GetQueue().GetCurrent();
    return job ? job->GetName() : "(none)";
  }
  std::string CurrentText() {
    const auto job = app_->GetQueue().GetCurrent();
    return job ? TextOf(job->GetText()) : "(none)";
  }
};

// Every message that waits is taken at the next tick, jobs and commands alike, the command's line
// sent in that tick's update.
TEST_F(PollTest, EveryMessageThatWaitsIsTakenAtTheNextTick) {
  int added = 0;
  const boost::signals2::scoped_connection counted = app_->ToolpathAdded.connect([&] { ++added; });
  app_->SetJogStep(5);
  app_->Poll();
  ASSERT_TRUE(SendQueueMessage("DATA\nfirst\nG0"));
  ASSERT_TRUE(SendQueueMessage("DATA\nsecond\nG0"));
  ASSERT_TRUE(SendQueueMessage("COMMAND\n{\"commandName\": \"JogXPositive\"}"));
  int updatesBefore = 0;
  fake_->OnUpdate = [&] { updatesBefore = static_cast<int>(fake_->Calls.size()); };
  app_->Poll();
  EXPECT_EQ(added, 2);
  EXPECT_EQ(CurrentName(), "second");
  EXPECT_EQ(fake_->Calls, (Calls{"Jog 5 0 0", "RequestStatus"}));
  EXPECT_EQ(updatesBefore, 1) << "the command was carried out after the update";
  EXPECT_EQ(fake_->UpdateCount, 2);
}

// A command that may have waited in the queue longer than half a second (the ticks were held up)
// is refused and told, never carried out late; one that came since the last tick goes out.
TEST_F(PollTest, QueuedCommandsThatMayHaveWaitedOverHalfASecondAreRefused) {
  app_->SetJogStep(5);
  app_->Poll();
  ASSERT_TRUE(SendQueueMessage("COMMAND\n{\"commandName\": \"JogXPositive\"}"));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  app_->Poll();
  EXPECT_TRUE(fake_->Calls.empty());
  EXPECT_EQ(Told(), std::vector<std::wstring>{L"The jog was not made (asked for through the message queue): it may "
                                              L"have waited in the message queue for more than half a second."});
  Deliver("COMMAND\n{\"commandName\": \"JogXPositive\"}");
  EXPECT_EQ(Motions(), Calls{"Jog 5 0 0"});
}

// So is one that waited while another program held the queue's lock: the ticks meanwhile found the
// queue busy, not empty.
TEST_F(PollTest, QueuedCommandsThatWaitedBehindAnotherProgramsLockAreRefused) {
  app_->SetJogStep(5);
  app_->Poll();
  ASSERT_TRUE(SendQueueMessage("COMMAND\n{\"commandName\": \"JogXPositive\"}"));
  const std::string held = home_.Native() + "/held";
  ChildProcess holder({FEEDWELL_IPC_PEER, "hold-queue-lock", held, home_.Native() + "/release"});
  ASSERT_TRUE(WaitUntil([&] { return ::access(held.c_str(), F_OK) == 0; }, std::chrono::seconds(10)));
  const auto end = std::chrono::steady_clock::now() + FeedwellApp::kRemoteCommandBound + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < end) app_->Poll();
  home_.WriteFile("release", "");
  ASSERT_EQ(holder.WaitForExit(), 0);
  EXPECT_TRUE(WaitUntil(
      [&] {
        app_->Poll();
        return !Told().empty() || !fake_->Calls.empty();
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(fake_->Calls.empty());
  EXPECT_EQ(Told(), std::vector<std::wstring>{L"The jog was not made (asked for through the message queue): it may "
                                              L"have waited in the message queue for more than half a second."});
}

// A remote command's motion whose line goes out at a later tick (the machine is asked for its modes
// first) counts as sent, and is echoed, then; one whose line has not gone out within half a second
// is withdrawn, so that it never goes out, and told.
TEST_F(PollTest, ARemoteMotionCountsAsSentOnceItsLineIsOutAndIsWithdrawnAfterHalfASecond) {
  app_->SetJogStep(5);
  fake_->MotionOnItsWay = true;
  const std::string jog = "COMMAND\n{\"commandName\": \"JogXPositive\"}";
  const std::string echo = "{\"commandName\": \"JogXPositive\"}\n";
  ::testing::internal::CaptureStdout();
  Deliver(jog);
  ASSERT_EQ(fake_->Promises.size(), 1u);
  app_->Poll();
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find(echo), std::string::npos) << "echoed before its line went out";
  ::testing::internal::CaptureStdout();
  fake_->Promises[0].Kept();
  app_->Poll();
  printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Remote command from the message queue sent to the machine"), std::string::npos) << printed;
  EXPECT_NE(printed.find(echo), std::string::npos) << printed;
  // The report that shows the jog.
  fake_->EmitMachinePosition(5, 0, 0);
  Deliver(jog);
  ASSERT_EQ(fake_->Promises.size(), 2u);
  ASSERT_TRUE(WaitUntil(
      [&] {
        app_->Poll();
        return !Told().empty();
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(fake_->Promises[1].Withdrawn());
  EXPECT_EQ(Told(), std::vector<std::wstring>{L"The jog was not made (asked for through the message queue): its line "
                                              L"did not go out within half a second, and it does not go out later."});
}

// Whoever asked for a remote motion waits at most half a second for its verdict: a motion whose line
// has not gone out by the last tick before the bound is withdrawn at that tick, not at the first
// one past it.
TEST_F(PollTest, ARemoteMotionIsSettledAtTheLastTickBeforeHalfASecond) {
  app_->SetPollIntervalMs(400);
  app_->SetJogStep(5);
  fake_->MotionOnItsWay = true;
  Deliver("COMMAND\n{\"commandName\": \"JogXPositive\"}");
  ASSERT_EQ(fake_->Promises.size(), 1u);
  // The next tick, 400 ms on: the one after it would come past the bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  app_->Poll();
  EXPECT_TRUE(fake_->Promises[0].Withdrawn());
  EXPECT_EQ(Told(), std::vector<std::wstring>{L"The jog was not made (asked for through the message queue): its line "
                                              L"did not go out within half a second, and it does not go out later."});
}

// After a remote command went out, the next is taken only once the machine has answered its lines
// and a report has shown what the machine did (its position or its state changed, or it refused a
// line), which the core asks for then; or once two seconds went by without one: a report from
// before the motion began shows the machine at rest.
TEST_F(PollTest, ARemoteCommandGoesOutOnlyOnceTheMachineHasShownWhatItDidWithTheOneBefore) {
  app_->SetJogStep(5);
  const std::string jog = "COMMAND\n{\"commandName\": \"JogXPositive\"}";
  // The jog's lines are held until the machine answers them.
  bool answered = false;
  fake_->OnUpdate = [&] { fake_->LinesHeld = !answered && !fake_->Calls.empty(); };
  Deliver(jog);
  ASSERT_EQ(fake_->Calls, Calls{"Jog 5 0 0"}) << "status asked for before the lines were answered";
  answered = true;
  Deliver(jog);
  EXPECT_EQ(fake_->Calls, (Calls{"Jog 5 0 0", "RequestStatus"}));
  EXPECT_EQ(Told(), std::vector<std::wstring>{L"The jog was not made (asked for through the message queue): the "
                                              L"machine has not yet shown what it did with the command before."});
  fake_->EmitMachinePosition(5, 0, 0);
  Deliver(jog);
  EXPECT_EQ(Motions(), (Calls{"Jog 5 0 0", "Jog 5 0 0"}));
  fake_->EmitCommandRefused("The machine refused \"G1 X5\": no.");
  Deliver(jog);
  EXPECT_EQ(Motions(), (Calls{"Jog 5 0 0", "Jog 5 0 0", "Jog 5 0 0"}));
  // No report at all: two seconds later the core goes on.
  Deliver(jog);
  EXPECT_EQ(Motions().size(), 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  Deliver(jog);
  EXPECT_EQ(Motions().size(), 4u);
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
  EXPECT_EQ(Motions(), GetParam().expected);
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
  // The report that shows the jog.
  fake_->EmitMachinePosition(5, 0, 0);
  Deliver("COMMAND\n{\"commandName\": \"StartHomingCycle\"}");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::wstring source = L" (asked for through the message queue): ";
  const std::wstring why = Utf8ToWide(c.why) + L".";
  if (c.why.empty()) {
    EXPECT_EQ(Motions(), (Calls{"Jog 5 0 0", "Home"}));
    EXPECT_TRUE(told.empty());
    return;
  }
  EXPECT_EQ(Motions(), c.homes ? Calls{"Home"} : Calls{});
  std::vector<std::wstring> expected{L"The jog was not made" + source + why};
  if (!c.homes) expected.push_back(L"The homing cycle was not started" + source + why);
  EXPECT_EQ(told, expected);
  EXPECT_NE(printed.find("Remote command from the message queue refused: {\"commandName\": \"JogXPositive\"}: " +
                         c.why),
            std::string::npos)
      << printed;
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
                           "no machine is connected"},
        RefusedCommandCase{"ConnectionLost", [](FakeController& f) { f.EmitState(MachineStateKind::ConnectionLost); },
                           "no machine is connected"},
        RefusedCommandCase{"StillInitializing",
                           [](FakeController& f) { f.EmitState(MachineStateKind::Initializing); },
                           "the machine has not told its state yet"},
        RefusedCommandCase{"LinesNotYetAnswered", [](FakeController& f) { f.LinesHeld = true; },
                           "the machine has not yet answered what was sent to it before"},
        RefusedCommandCase{"RefusedByTheController",
                           [](FakeController& f) { f.RefuseMotion = "the machine has no such motion"; },
                           "the machine has no such motion"}),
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
  app.Poll();
  ASSERT_TRUE(app.GetQueue().GetCurrent());
  EXPECT_EQ(app.GetQueue().GetCurrent()->GetName(), "from the web");
  EXPECT_EQ(errors.size(), 1u) << "told more than once";
  MachineState published;
  ASSERT_TRUE(ReadMachineState(published));
}

}  // namespace
