// The feedwell program as a user starts it: a job named on the command line, "Auto Run" on, and a
// Grbl machine on a pseudo-terminal. The window runs on the test's private X server.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/filesystem.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "feedwell/core/ipc/InstanceLock.h"
#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "testing/ChildProcess.h"
#include "testing/GrblFake.h"
#include "testing/InterprocessIsolation.h"
#include "testing/LogFileReading.h"
#include "testing/OtherUser.h"
#include "testing/PrivateNetwork.h"
#include "testing/PrivateTmpfs.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"
#include "testing/wx/WxTestHelpers.h"

namespace fs = boost::filesystem;

namespace {

constexpr auto kBound = std::chrono::seconds(60);

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds bound = kBound) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class FeedwellProgram : public ::testing::Test {
 public:
  FeedwellProgram() {
    environment_.SetHome(home_.Native());
  }

  // The program's console output (its log lines, written through at once) goes to a file.
  std::vector<std::string> Start(const std::string& output, const std::string& arguments = "") const {
    return {"/bin/sh", "-c", std::string("exec '") + FEEDWELL_PROGRAM + "' " + arguments + " > '" +
                                 (home_.Path() / output).string() + "' 2>&1"};
  }
  std::string Output(const std::string& output) const { return TemporaryFolder::ReadFile(home_.Path() / output); }

  TemporaryFolder home_;
  ScopedEnvironment environment_;
  InterprocessIsolation interprocess_;
};

// A Grbl machine on a pseudo-terminal, the program's settings for it, and a job (a long one unless
// another text is given).
struct MachineSetUp {
  explicit MachineSetUp(FeedwellProgram& test, std::string jobText = {}) {
    const std::string port = grbl.PortName();
    test.environment_.Set("FEEDWELL_EXTRA_PORTS", port);
    const std::string number = port.substr(port.find_last_not_of("0123456789") + 1);
    settings = "[Setup]\nDefaultComPort=" + number + "\nDefaultComPortName=" + port +
               "\nCutImmediately=true\n[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n";
    test.home_.WriteFile("data/Feedwell/Feedwell.ini", settings);
    test.home_.WriteFile("data/Feedwell/Machines/Machine.ini",
                         "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=false\n[Motion]\nJogFeedrate=20\n");
    if (jobText.empty()) {
      for (int i = 0; i < 200000; ++i)
        jobText += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + "\n";
      // A line a millisecond, as a board at 115200 baud takes such lines: the job runs for minutes,
      // so it is under way when a test's typing and clicks are done, however slowly they go on a
      // loaded computer (at the pseudo-terminal's full speed it was over first).
      grbl.SetLineTime(std::chrono::milliseconds(1));
    }
    job = test.home_.WriteFile("jobs/long.nc", jobText).string();
  }
  GrblFake grbl{GrblFake::Dialect::Grbl11};
  std::string settings;
  std::string job;
};

// The windows shown on the display now with exactly that title (xdotool's search ignores case, and
// the program's own hidden window is "feedwell").
int VisibleWindows(const std::string& title) {
  FILE* search = ::popen(
      ("xdotool search --onlyvisible --name '^" + title + "$' getwindowname %@ 2>/dev/null").c_str(), "r");
  if (!search) return 0;
  std::string names;
  for (int c; (c = std::fgetc(search)) != EOF;) names += static_cast<char>(c);
  ::pclose(search);
  int count = 0;
  for (size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
    count += names.compare(start, end - start, title) == 0;
  return count;
}

// A message box of the program shows over the main window that names the job: the box has the caption
// "Feedwell", as the main window has until it names a job.
bool BoxShown(const std::string& job) {
  return VisibleWindows("Dorvane Feedwell - " + job) > 0 && VisibleWindows("Feedwell") > 0;
}

// Clicks the OK button of a refused start's box until that start has ended.
bool EndsOnceItsRefusalIsDismissed(ChildProcess& second) {
  return WaitUntil([&] {
    if (!second.IsRunning()) return true;
    // A click on the box's OK button, which spans the bottom of the box.
    std::system(
        "w=$(xdotool search --name '^Feedwell Error$' | head -1); [ -n \"$w\" ] && "
        "eval $(xdotool getwindowgeometry --shell \"$w\") && "
        "timeout 5 xdotool windowactivate --sync \"$w\" mousemove --window \"$w\" $((WIDTH / 2)) $((HEIGHT - 12)) "
        "click 1 >/dev/null 2>&1");
    return false;
  });
}

// Whatever of the test's interprocess objects and instance lock is in place: the objects' names,
// the private names built under them, the lock's file.
std::vector<std::string> ObjectsAndLockLeft() {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("/dev/shm")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(MessageQueueName(), 0) == 0 || name.rfind(MachineStateMemoryName(), 0) == 0) left.push_back(name);
  }
  if (fs::exists(fs::symlink_status(InstanceLock::Path()))) left.push_back(InstanceLock::Path());
  return left;
}

// Every line of job appears in lines, in order.
bool ReceivedInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& job) {
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < job.size() && line == job[next]) ++next;
  return next == job.size();
}

}  // namespace

TEST_F(FeedwellProgram, RunsTheCommandLineJobKeepsTheLeftQueueReplacesTheStaleStateAndStaysTheOnlyInstance) {
  GrblFake grbl(GrblFake::Dialect::Grbl11);
  const std::string port = grbl.PortName();
  environment_.Set("FEEDWELL_EXTRA_PORTS", port);
  const std::string number = port.substr(port.find_last_not_of("0123456789") + 1);
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[Setup]\nDefaultComPort=" + number + "\nDefaultComPortName=" + port +
                                                    "\nCutImmediately=true\n[MachineTool]\nController=Grbl\n"
                                                    "MachineSettingsFile=Machine.ini\n");
  home_.WriteFile("data/Feedwell/Machines/Machine.ini",
                  "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=false\n[Motion]\nJogFeedrate=20\n");
  std::vector<std::string> job;
  std::string text;
  for (int i = 1; i <= 300; ++i) {
    job.push_back("G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + " F1000");
    text += job.back() + "\n";
  }
  const std::string jobPath = home_.WriteFile("jobs/part.nc", text).string();

  // A crashed run left its queue and its state behind: the queue is kept (the jobs that wait in it
  // are taken, as the next test shows), the state is the new run's.
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(CreateMachineStateMemory());
  MachineState stale;
  stale.State = MachineStateKind::Alarm;
  ASSERT_TRUE(PublishMachineState(stale));
  // The crashed run is gone: this process no longer holds them as their maker.
  ForgetMessageQueue(MessageQueueName());
  ForgetMachineStateMemory(MachineStateMemoryName());

  const std::string runtime = home_.Native() + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  environment_.Set("XDG_RUNTIME_DIR", runtime);
  ChildProcess first(Start("first.out", "part '" + jobPath + "'"));
  EXPECT_TRUE(grbl.WaitUntil([&] { return ReceivedInOrder(grbl.Lines(), job); }, kBound))
      << "lines received: " << grbl.Lines().size() << "\n" << Output("first.out");
  EXPECT_TRUE(WaitUntil([&] { return Output("first.out").find("Toolpath progress 100%") != std::string::npos; }))
      << Output("first.out");
  EXPECT_NE(Output("first.out").find("was kept from before Feedwell started; no message waited in it"), std::string::npos)
      << Output("first.out");
  EXPECT_FALSE(grbl.Overflowed());
  MachineState published;
  EXPECT_TRUE(WaitUntil([&] { return ReadMachineState(published) && published.Connected; }))
      << "the shared state is the new run's";

  // A second start with the same interprocess names ends at once (after its message is dismissed)
  // and leaves the first one alone, also when it runs with another home, other settings and no
  // runtime folder.
  TemporaryFolder otherHome;
  environment_.SetHome(otherHome.Native());
  environment_.Unset("XDG_RUNTIME_DIR");
  ChildProcess second(Start("second.out"));
  EXPECT_TRUE(EndsOnceItsRefusalIsDismissed(second)) << "the second instance did not end";
  EXPECT_TRUE(first.IsRunning());
  EXPECT_NE(std::string::npos, Output("first.out").find("Started Dorvane Feedwell"));
  EXPECT_EQ(std::string::npos, Output("first.out").find("-CRITICAL")) << "the toolkit was misused: " << Output("first.out");
  EXPECT_EQ(std::string::npos, Output("second.out").find("Started Dorvane Feedwell")) << Output("second.out");
  EXPECT_TRUE(ReadMachineState(published)) << "the first instance's shared state is still there";
  EXPECT_TRUE(published.Connected);
}

// The lines of the output that hold the text, in their order.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Feedwell is killed (SIGKILL, as a crash ends it) while six jobs wait in its queue, each host told
// that its job was sent: the next start takes them once, in their order, as a spooler keeps its
// jobs across a restart, and says that they waited from before it started.
TEST_F(FeedwellProgram, JobsThatWaitedWhenItWasKilledAreTakenOnceInOrderByTheNextStart) {
  {
    ChildProcess killed(Start("killed.out"), ChildProcess::Group::Own);
    ASSERT_TRUE(WaitUntil([&] { return Output("killed.out").find("Started Dorvane Feedwell") != std::string::npos; }))
        << Output("killed.out");
    // A host that keeps the queue open (as the main program may) sends once Feedwell stands still.
    boost::interprocess::message_queue host(boost::interprocess::open_only, MessageQueueName().c_str());
    killed.Signal(SIGSTOP);
    for (int k = 1; k <= 6; ++k) {
      const std::string job = "DATA\njob " + std::to_string(k) + "\nG0 X" + std::to_string(k) + "\n";
      host.send(job.data(), job.size(), 0);
    }
    killed.Kill();
    killed.WaitForExit();
  }
  EXPECT_TRUE(LinesWith(Output("killed.out"), "taken from the message queue").empty()) << Output("killed.out");

  ChildProcess next(Start("next.out"));
  const auto waitedLines = [&] { return LinesWith(Output("next.out"), "waited in the message queue from before"); };
  EXPECT_TRUE(WaitUntil([&] { return waitedLines().size() >= 6; })) << Output("next.out");
  const std::vector<std::string> waited = waitedLines();
  const std::vector<std::string> taken = LinesWith(Output("next.out"), "taken from the message queue");
  ASSERT_EQ(waited.size(), 6u) << Output("next.out");
  ASSERT_EQ(taken.size(), 6u) << Output("next.out");
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NE(waited[k - 1].find("Toolpath \"job " + std::to_string(k) + "\" waited in the message queue from before "
                                 "Feedwell started"),
              std::string::npos)
        << waited[k - 1];
    EXPECT_NE(taken[k - 1].find("Toolpath job " + std::to_string(k) + " taken from the message queue"),
              std::string::npos)
        << taken[k - 1];
  }
  EXPECT_EQ(LinesWith(Output("next.out"), "was kept from before Feedwell started, with the 6 messages").size(), 1u)
      << Output("next.out");
  next.Signal(SIGTERM);
  EXPECT_EQ(next.WaitForExit(), 0) << Output("next.out");
}

TEST_F(FeedwellProgram, EndSignalsStopTheJobKeepTheSettingsAndRemoveTheQueueAndTheState) {
  // SIGTERM a second time while the question of a close is open: the signal asks nothing.
  const struct {
    int signal;
    bool questionOpen;
  } cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.questionOpen ? " with the question open" : ""));
    MachineSetUp machine(*this);
    ChildProcess program(Start("signal.out", "long '" + machine.job + "'"));
    ASSERT_TRUE(machine.grbl.WaitUntil([&] { return machine.grbl.LineCount() > 2000 || !program.IsRunning(); }, kBound) &&
                program.IsRunning())
        << "streaming, ended with " << program.WaitForExit(std::chrono::milliseconds(0)).value_or(-1) << ": "
        << Output("signal.out");
    if (c.questionOpen) {
      ASSERT_TRUE(SendKeysTo("Dorvane Feedwell - long", "alt+F4"));
      ASSERT_TRUE(WaitForWindow("Feedwell")) << "the question";
    }
    program.Signal(c.signal);
    EXPECT_EQ(program.WaitForExit(), 0) << Output("signal.out");
    EXPECT_FALSE(machine.grbl.ResetsAtLine().empty()) << "the machine was stopped";
    EXPECT_LT(machine.grbl.LineCount(), 200000u) << "in the middle of the job";
    MachineState state;
    EXPECT_FALSE(ReadMachineState(state)) << "the shared state is removed";
    EXPECT_FALSE(SendQueueMessage("DATA\nafter\nG0 X1\n")) << "the queue is removed";
    EXPECT_EQ(ObjectsAndLockLeft(), std::vector<std::string>{}) << "nor any private name or the lock";
    const std::string settings = TemporaryFolder::ReadFile(home_.Path() / "data/Feedwell/Feedwell.ini");
    for (const std::string& line : {"DefaultComPortName=" + machine.grbl.PortName(), std::string("CutImmediately=true"),
                                    std::string("Controller=Grbl")})
      EXPECT_NE(std::string::npos, settings.find(line)) << settings;
    EXPECT_NE(std::string::npos, Output("signal.out").find("Ending on signal " + std::to_string(c.signal)));
    EXPECT_EQ(KeysHeldDown(), std::vector<std::string>{}) << "the next program would take their repeats";
  }
}

// Whether a process is stopped (by SIGSTOP), from its state in /proc.
bool IsStopped(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && (text[end + 2] == 'T' || text[end + 2] == 't');
}

// Whether a child that its starter stopped is still there and stopped once the starter's process
// group has lost its last tie to another group of the session, as when the shell or job that ran
// the tests ends while a test has its program stopped: the kernel hangs up (SIGHUP, then SIGCONT)
// every stopped process of a group so orphaned. The starter runs in a session of its own, in a
// group tied to the session's first only by its leader, which it ends once the child is stopped.
// Empty when the starter gave no answer.
std::optional<bool> StoppedChildOutlivesItsStartersOrphanedGroup() {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t session = ::fork();
  if (session == 0) {
    ::setsid();
    const pid_t tie = ::fork();
    if (tie == 0) {
      ::setpgid(0, 0);
      if (::fork() == 0) {
        // The starter: the hang-up of its group is no end of its own.
        ::signal(SIGHUP, SIG_IGN);
        char answer = 'n';
        {
          ChildProcess child({"sleep", "60"}, ChildProcess::Group::Own);
          child.Signal(SIGSTOP);
          for (int i = 0; i < 2000 && !IsStopped(child.Pid()); ++i) ::usleep(1000);
          ::kill(::getppid(), SIGKILL);
          while (::getppid() == tie) ::usleep(1000);
          ::usleep(200 * 1000);
          if (child.IsRunning() && IsStopped(child.Pid())) answer = 'y';
        }
        if (::write(report[1], &answer, 1) != 1) ::_exit(1);
        ::_exit(0);
      }
      for (;;) ::pause();
    }
    int status = 0;
    ::waitpid(tie, &status, 0);
    ::_exit(0);
  }
  ::close(report[1]);
  std::optional<bool> outlives;
  pollfd readable{report[0], POLLIN, 0};
  char answer = 0;
  if (session > 0 && ::poll(&readable, 1, static_cast<int>(ForThisBuild(std::chrono::milliseconds(20000)).count())) > 0 &&
      ::read(report[0], &answer, 1) == 1) {
    outlives = answer == 'y';
  }
  ::close(report[0]);
  if (session > 0) {
    int status = 0;
    ::waitpid(session, &status, 0);
  }
  return outlives;
}

// A test that stops its program stops it alone: the program stays stopped until the test lets it
// go on, whatever becomes of the group of processes the tests run in.
TEST(StoppedProgram, StaysStoppedThoughTheGroupItWasStartedFromIsOrphaned) {
  const std::optional<bool> outlives = StoppedChildOutlivesItsStartersOrphanedGroup();
  ASSERT_TRUE(outlives.has_value()) << "the starter gave no answer";
  EXPECT_TRUE(*outlives) << "the stopped child was hung up";
}

// Nor is a child in the test's own group stopped: that fails the test.
TEST(StoppedProgram, IsOnlyAChildInAGroupOfItsOwn) {
  ChildProcess child({"sleep", "60"});
  EXPECT_NONFATAL_FAILURE(child.Signal(SIGSTOP), "a group of its own");
  ::usleep(100 * 1000);
  EXPECT_FALSE(IsStopped(child.Pid()));
}

// A stopped program (a suspended computer, a process stopped for a while) is no silence of its
// machine: what the machine answered meanwhile waits on the port, and once the program runs again
// it reads that, tells no silence, and the job goes on.
TEST_F(FeedwellProgram, APauseOfTheProgramIsNoSilenceOfTheMachine) {
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "G1 X" + std::to_string(i % 100) + " F1000\n";
  MachineSetUp machine(*this, text);
  machine.grbl.SetLineTime(std::chrono::milliseconds(20));
  ChildProcess program(Start("pause.out", "paused '" + machine.job + "'"), ChildProcess::Group::Own);
  ASSERT_TRUE(machine.grbl.WaitUntil([&] { return machine.grbl.LineCount() > 50 || !program.IsRunning(); }, kBound) &&
              program.IsRunning())
      << Output("pause.out");
  program.Signal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(12));
  const size_t taken = machine.grbl.LineCount();
  program.Signal(SIGCONT);
  EXPECT_TRUE(machine.grbl.WaitUntil([&] { return machine.grbl.LineCount() > taken + 50; }, kBound) &&
              program.IsRunning())
      << "the job goes on\n" << Output("pause.out");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(std::string::npos, Output("pause.out").find("Nothing has come from the machine")) << Output("pause.out");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << Output("pause.out");
}

// Whether the process catches every end signal: the program's first line has run. The handlers
// go in one after another, so one caught alone says nothing of the others.
bool CatchesEndSignals(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
      if (!((caught >> (signal - 1)) & 1)) return false;
    return true;
  }
  return false;
}

// An end signal at any instant of the start, from the first line on (the handlers in place) and
// then at many instants after logging has begun, while the lock, the objects, the splash, the
// window and the machine's connection are made and once the job streams: the program ends with
// status 0 and leaves none of its objects, private names and lock behind.
TEST_F(FeedwellProgram, AnEndSignalAtAnyInstantOfTheStartEndsItWithStatusZeroAndLeavesNothingBehind) {
  const struct {
    bool fromTheFirstLine;  // else from the first log line
    int delayMs;
  } instants[] = {{true, 0}, {true, 10}, {false, 0}, {false, 30}, {false, 100}, {false, 250}, {false, 500}, {false, 900}};
  MachineSetUp machine(*this);
  std::chrono::milliseconds longest{0};
  int runs = 0;
  for (const auto& instant : instants) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " " + std::to_string(instant.delayMs) + " ms after the " +
                   (instant.fromTheFirstLine ? "first line" : "first log line"));
      const std::string output = "start-" + std::to_string(++runs) + ".out";
      ChildProcess program(Start(output, "long '" + machine.job + "'"));
      ASSERT_TRUE(WaitUntil([&] {
        return !program.IsRunning() || (instant.fromTheFirstLine ? CatchesEndSignals(program.Pid())
                                                                 : Output(output).find("Setup Logging") != std::string::npos);
      }));
      std::this_thread::sleep_for(std::chrono::milliseconds(instant.delayMs));
      const auto sent = std::chrono::steady_clock::now();
      program.Signal(signal);
      EXPECT_EQ(program.WaitForExit(), 0) << Output(output);
      longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent));
      EXPECT_EQ(ObjectsAndLockLeft(), std::vector<std::string>{}) << Output(output);
    }
  }
  std::cout << "The longest end took " << longest.count() << " ms" << std::endl;
}

// A second start, refused while its box shows, ends on an end signal with status 0 and leaves the
// running program's objects and lock alone.
TEST_F(FeedwellProgram, AnEndSignalEndsARefusedStartWithStatusZero) {
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\n");
  ChildProcess first(Start("first.out"));
  ASSERT_TRUE(WaitUntil([&] { return ObjectsAndLockLeft().size() == 3 || !first.IsRunning(); })) << Output("first.out");
  ChildProcess second(Start("second.out"));
  ASSERT_TRUE(WaitForWindow("Feedwell Error")) << Output("second.out");
  second.Signal(SIGTERM);
  EXPECT_EQ(second.WaitForExit(), 0);
  EXPECT_TRUE(first.IsRunning());
  EXPECT_EQ(ObjectsAndLockLeft().size(), 3u);
  MachineState state;
  EXPECT_TRUE(ReadMachineState(state));
}

// A signal ends the program whatever an event has opened: a box (alone or with another opened over
// it by a later event, which then runs inside the first one's loop), the drive-to dialog, the
// console.
TEST_F(FeedwellProgram, AnEndSignalEndsTheProgramWhateverBoxOrWindowIsOpen) {
  const std::string window = "Dorvane Feedwell - part";
  // A click at a point of the main window, given as shares of its size.
  const auto click = [&](int xPercent, int yPercent) {
    return [=] {
      return std::system(("w=$(xdotool search --onlyvisible --name '^" + window +
                          "$' | head -1); [ -n \"$w\" ] && eval $(xdotool getwindowgeometry --shell \"$w\") && "
                          "timeout 5 xdotool windowactivate --sync \"$w\" mousemove --window \"$w\" $((WIDTH * " +
                          std::to_string(xPercent) + " / 100)) $((HEIGHT * " + std::to_string(yPercent) +
                          " / 100)) click 1 >/dev/null 2>&1")
                             .c_str()) == 0;
    };
  };
  const auto keys = [&](const std::string& keys) { return [=] { return SendKeysTo(window, keys); }; };
  // A peer's job that the program refuses: an error box, once the next poll has taken it.
  const auto refusedJob = [] { return SendQueueMessage("DATA\nrefused\nG0 X1 ?\n"); };
  struct Opening {
    std::function<bool()> open;
    std::string title;
  };
  const Opening information{click(43, 70), "Feedwell"};  // "XY Origin Here"
  const Opening error{refusedJob, "Feedwell"};
  const Opening question{[] { return true; }, "Feedwell"};  // the machine refuses a line of the job
  const Opening driveTo{click(44, 92), "Drive To Coordinates"};  // "Enter Coordinates..."
  // File, Console: the keys come slowly enough for the menu to open under a streaming job.
  const Opening console{keys("--delay 250 F10 Down Down Return"), "Console"};
  std::string shortJob = "G1 X1 F1000\n";
  std::string refusingJob = "G1 X1 F100\nG5\nG1 X2\n";
  const struct {
    const char* what;
    std::string job;  // empty: a long one, under way when the signal comes
    std::vector<Opening> openings;
  } cases[] = {
      {"an information box", shortJob, {information}},
      {"an information box and an error box over it", shortJob, {information, error}},
      {"a question and an error box over it", refusingJob, {question, error}},
      {"the drive-to dialog and an error box", shortJob, {driveTo, error}},
      {"the console and an error box", "", {console, error}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MachineSetUp machine(*this, c.job);
    const std::string output = std::string(c.what) + ".out";
    ChildProcess program(Start(output, "part '" + machine.job + "'"));
    // A short job has ended, a long one streams; the machine refuses a line soon.
    ASSERT_TRUE(WaitUntil([&] {
      if (c.job.empty()) return machine.grbl.LineCount() > 2000;
      return c.job == refusingJob || Output(output).find("Toolpath finished") != std::string::npos;
    })) << Output(output);
    std::map<std::string, int> shown;
    for (const Opening& opening : c.openings) {
      const int before = shown[opening.title]++;
      ASSERT_TRUE(opening.open());
      EXPECT_TRUE(WaitUntil([&] { return VisibleWindows(opening.title) > before; })) << opening.title << "\n" << Output(output);
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Output(output);
    if (c.job.empty()) {
      EXPECT_FALSE(machine.grbl.ResetsAtLine().empty()) << "the machine was stopped";
    }
    MachineState state;
    EXPECT_FALSE(ReadMachineState(state)) << "the shared state is removed";
    EXPECT_FALSE(SendQueueMessage("DATA\nafter\nG0 X1\n")) << "the queue is removed";
    EXPECT_EQ(ObjectsAndLockLeft(), std::vector<std::string>{}) << "nor any private name or the lock";
    EXPECT_EQ(KeysHeldDown(), std::vector<std::string>{}) << "the next program would take their repeats";
  }
}

// A Logs folder whose disk is full, and the day's file there and empty, as after a start on a disk
// that filled since: a box says that the log cannot be written, once; once there is room again the
// file takes the program's lines, saying what it lacks, and a second box says so.
TEST_F(FeedwellProgram, ALogThatCannotBeWrittenIsToldInABoxOnceAndAgainOnceItCanBe) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a file system of its own needs root";
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n");
  home_.WriteFile("data/Feedwell/Machines/Machine.ini", "[Dimensions]\nX=300\nY=200\nZ=50\n");
  const std::string job = home_.WriteFile("jobs/part.nc", "G0 X1\n").string();
  const std::string logs = home_.Native() + "/data/Feedwell/Logs";
  fs::create_directories(logs);
  PrivateTmpfs disk(logs, "size=64k,nr_inodes=16,mode=0700");
  const std::string dayFile = logs + "/debug_" + LocalDateText() + "_0.log";
  std::ofstream(dayFile).close();
  disk.Fill();
  ChildProcess program(Start("log.out", "part '" + job + "'"));
  const std::string failed = "The log file " + dayFile + " cannot be written: No space left on device.";
  EXPECT_TRUE(WaitUntil([&] {
    return !program.IsRunning() || (Output("log.out").find(failed) != std::string::npos && BoxShown("part"));
  })) << Output("log.out");
  const std::string firstBox = FindShownWindow("Feedwell");

  disk.FreeRoom();
  const std::string again = "The log file " + dayFile + " can be written again;";
  EXPECT_TRUE(WaitUntil([&] { return Output("log.out").find(again) != std::string::npos; })) << Output("log.out");
  EXPECT_NE(TemporaryFolder::ReadFile(dayFile).find("The log file could not be written (No space left on device)"),
            std::string::npos) << "the file says what it lacks";
  // The second box waits for the first.
  ASSERT_TRUE(SendKeysTo("Feedwell", "Return"));
  std::string secondBox;
  EXPECT_TRUE(WaitUntil([&] {
    secondBox = FindShownWindow("Feedwell");
    return !secondBox.empty() && secondBox != firstBox;
  })) << "the box that says the log can be written again";
  ASSERT_TRUE(SendKeysTo("Feedwell", "Return"));
  EXPECT_TRUE(WaitUntil([&] { return VisibleWindows("Feedwell") == 0; })) << "the second box stays";
  // No third comes.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(VisibleWindows("Feedwell"), 0) << "each is told once";
  EXPECT_EQ(Output("log.out").find("Error from logging"), std::string::npos) << Output("log.out");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << Output("log.out");
}

// A log place that is no file holds no start: with a FIFO in the day file's place (which would hold
// the start in its open for ever) the log goes to the next name, and with Logs a link to a device
// or to a file there is no day file; either way a box and the log say so, and standard output keeps
// every line with its logger's name.
TEST_F(FeedwellProgram, ALogPlaceThatIsNoFileIsToldInABoxAndTheProgramRuns) {
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n");
  home_.WriteFile("data/Feedwell/Machines/Machine.ini", "[Dimensions]\nX=300\nY=200\nZ=50\n");
  const std::string job = home_.WriteFile("jobs/part.nc", "G0 X1\n").string();
  home_.WriteFile("a-file", "");
  const std::string logs = home_.Native() + "/data/Feedwell/Logs";
  const std::string dayFile = logs + "/debug_" + LocalDateText() + "_";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string told;
  } cases[] = {
      {"a FIFO as the day's file",
       [&] {
         fs::create_directories(logs);
         ASSERT_EQ(::mkfifo((dayFile + "0.log").c_str(), 0600), 0);
       },
       "[Logging] [warning] The log goes to " + dayFile + "1.log, since " + dayFile +
           "0.log cannot be opened: Not a regular file."},
      {"Logs a link to a device", [&] { fs::create_symlink("/dev/full", logs); },
       "[Logging] [error] No log file can be opened in " + logs + ": Not a directory."},
      {"Logs a link to a file", [&] { fs::create_symlink(home_.Native() + "/a-file", logs); },
       "[Logging] [error] No log file can be opened in " + logs + ": Not a directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(logs);
    c.make();
    ChildProcess program(Start("log.out", "part '" + job + "'"));
    EXPECT_TRUE(WaitUntil([&] {
      return !program.IsRunning() || (Output("log.out").find(c.told) != std::string::npos && BoxShown("part"));
    })) << Output("log.out");
    EXPECT_TRUE(program.IsRunning());
    EXPECT_NE(std::string::npos, Output("log.out").find("] [wxApp] [info] Started Dorvane Feedwell")) << Output("log.out");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Output("log.out");
    EXPECT_EQ(TemporaryFolder::ReadFile(home_.Path() / "a-file"), "") << "the log went into the file";
  }
}

// A settings file that is no file holds no start: the program runs with the default settings, and
// the log and a box say why. A job named on the command line with a name longer than a file name
// may be is refused the same way, and the program goes on.
TEST_F(FeedwellProgram, ASettingsFileThatIsAFifoAndAnOverlongJobNameAreToldAndTheProgramRuns) {
  const std::string settings = home_.Native() + "/data/Feedwell/Feedwell.ini";
  fs::create_directories(home_.Path() / "data/Feedwell");
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  const std::string job = home_.WriteFile("jobs/part.nc", "G0 X1\n").string();
  ChildProcess program(Start("fifo.out", std::string(300, 'n') + " '" + job + "'"));
  const std::string settingsTold = "Settings file " + settings + " was not read: it is not a regular file";
  const std::string nameTold = "Toolpath \"" + std::string(48, 'n') + "...\" not loaded: its name is 300 bytes long";
  EXPECT_TRUE(WaitUntil([&] {
    const std::string output = Output("fifo.out");
    return !program.IsRunning() || (output.find(settingsTold) != std::string::npos &&
                                    output.find(nameTold) != std::string::npos && VisibleWindows("Feedwell") > 0);
  })) << Output("fifo.out");
  EXPECT_TRUE(program.IsRunning());
  EXPECT_NE(std::string::npos, Output("fifo.out").find("Started Dorvane Feedwell"));
  EXPECT_EQ(std::string::npos, Output("fifo.out").find(std::string(49, 'n'))) << "a long name reached the log whole";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << Output("fifo.out");
}

// Another user of the computer made both objects first, open to everyone: Feedwell leaves them
// alone, says so in its window and runs on, with its instance lock, which refuses a second start.
TEST_F(FeedwellProgram, ObjectsOfAnotherUserAreLeftAloneAndTheWindowSaysSo) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  ChildProcess squatter(AsUser(kOtherUser, {FEEDWELL_IPC_PEER, "make-objects", "666"}));
  ASSERT_EQ(squatter.WaitForExit(), 0);
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\n");

  const std::string job = home_.WriteFile("jobs/part.nc", "G0 X1\n").string();
  ChildProcess feedwell(Start("feedwell.out", "part '" + job + "'"));
  const auto told = [&] {
    const std::string output = Output("feedwell.out");
    return output.find("The shared machine state") != std::string::npos && BoxShown("part");
  };
  EXPECT_TRUE(WaitUntil([&] { return told() || !feedwell.IsRunning(); })) << Output("feedwell.out");
  // A search can miss a window that another one's coming or going makes it read while it vanishes.
  EXPECT_TRUE(WaitUntil([] { return BoxShown("part"); }, std::chrono::seconds(10))) << "no box in the window";
  EXPECT_TRUE(feedwell.IsRunning());
  const std::string output = Output("feedwell.out");
  EXPECT_NE(output.find("The message queue \"" + MessageQueueName() + "\" is held by another user of this computer"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("The shared machine state \"" + MachineStateMemoryName() +
                        "\" is held by another user of this computer"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("single-instance lock"), std::string::npos) << output;
  for (const std::string& path : {"/dev/shm/" + MessageQueueName(), "/dev/shm/" + MachineStateMemoryName()}) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path << " was removed";
    EXPECT_EQ(status.st_uid, kOtherUser) << path;
  }
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  EXPECT_EQ(queue.get_num_msg(), 0u);
  struct stat status {};
  ASSERT_EQ(::stat(InstanceLock::Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, ::geteuid());
  ChildProcess second(Start("second.out"));
  EXPECT_TRUE(EndsOnceItsRefusalIsDismissed(second)) << "the second instance did not end";
  EXPECT_EQ(std::string::npos, Output("second.out").find("Started Dorvane Feedwell")) << Output("second.out");
  EXPECT_TRUE(feedwell.IsRunning());
}

// Neither of the instance lock's parts can be taken (another user holds the socket's name, and the
// home's state folder is read-only): the start is refused with a box that says why, and nothing
// else of it happens. Two could not be told apart otherwise, and would make each other's objects
// anew.
TEST_F(FeedwellProgram, AStartThatCannotTakeTheInstanceLockIsRefusedWithABoxThatSaysWhy) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "another user and a tmpfs of its own need root";
  TemporaryFolder shared;
  ASSERT_EQ(::chmod(shared.Native().c_str(), 0777), 0);
  const std::string ready = shared.Native() + "/squatting";
  ChildProcess squatter(AsUser(kOtherUser, {FEEDWELL_IPC_PEER, "squat-socket", ready, InstanceLock::SocketName()}));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(10)));
  const std::string path = InstanceLock::Path();
  const std::string state = fs::path(path).parent_path().parent_path().string();
  fs::create_directories(state);
  PrivateTmpfs tmpfs(state, "size=65536,mode=0755");
  tmpfs.MakeReadOnly();
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\n");

  ChildProcess refused(Start("refused.out"));
  EXPECT_TRUE(WaitForWindow("Feedwell Error")) << Output("refused.out");
  EXPECT_TRUE(EndsOnceItsRefusalIsDismissed(refused)) << "the refused start did not end";
  const std::string output = Output("refused.out");
  EXPECT_NE(output.find("Feedwell does not start, so that two never run at once"), std::string::npos) << output;
  EXPECT_EQ(output.find("Started Dorvane Feedwell"), std::string::npos) << output;
  EXPECT_EQ(ObjectsAndLockLeft(), std::vector<std::string>{});
}

// A file alone on the command line is the job, named by its path as "Load Toolpath" names one, and
// runs ("Auto Run" is on).
TEST_F(FeedwellProgram, AFileAloneOnTheCommandLineIsTheJob) {
  MachineSetUp machine(*this, "G1 X1 F1000\nG1 X2\nG1 X3\n");
  ChildProcess program(Start("alone.out", "'" + machine.job + "'"));
  EXPECT_TRUE(machine.grbl.WaitUntil(
      [&] { return ReceivedInOrder(machine.grbl.Lines(), {"G1 X1 F1000", "G1 X2", "G1 X3"}); }, kBound))
      << Output("alone.out");
  EXPECT_TRUE(WaitForWindow("Dorvane Feedwell - " + machine.job)) << "the title names the job by its path";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << Output("alone.out");
}

// Arguments after a name and a file are no job's: the job loads, and the log says what was ignored.
TEST_F(FeedwellProgram, ArgumentsAfterANameAndAFileAreIgnored) {
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[MachineTool]\nController=Grbl\n");
  const std::string job = home_.WriteFile("jobs/part.nc", "G0 X1\n").string();
  ChildProcess program(Start("more.out", "Part '" + job + "' extra more"));
  EXPECT_TRUE(WaitUntil([&] {
    return !program.IsRunning() ||
           (Output("more.out").find("The command line's arguments after the job's file were ignored (2 of them)") !=
                std::string::npos &&
            VisibleWindows("Dorvane Feedwell - Part") > 0);
  })) << Output("more.out");
  EXPECT_TRUE(program.IsRunning());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << Output("more.out");
}

// The HTTP API's port is taken by another program: the program runs without it, and a box says that
// what is sent to that port does not reach it.
TEST_F(FeedwellProgram, ATakenPortOfTheHttpApiIsToldInABox) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a network of its own needs root";
  // Settings that are all read: the port's is the only box.
  home_.WriteFile("data/Feedwell/Feedwell.ini", "[Setup]\nWebInterface=true\n[MachineTool]\nController=Grbl\n"
                                                "MachineSettingsFile=Machine.ini\n");
  home_.WriteFile("data/Feedwell/Machines/Machine.ini", "[Dimensions]\nX=300\nY=200\nZ=50\n");
  const std::string job = home_.WriteFile("jobs/part.nc", "G0 X1\n").string();
  PrivateNetwork network;
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor holder(context, {boost::asio::ip::tcp::v4(), 8080});
  ChildProcess program(Start("port.out", "part '" + job + "'"));
  EXPECT_TRUE(WaitUntil([&] {
    return !program.IsRunning() ||
           (Output("port.out").find("Cannot start the web interface: bind: Address already in use") !=
                std::string::npos &&
            BoxShown("part"));
  })) << Output("port.out");
  EXPECT_TRUE(program.IsRunning());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << Output("port.out");
}
