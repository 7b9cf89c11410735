// Jobs and commands that would take more than Feedwell can give: commands nested deep enough to
// exhaust a recursive parser's stack or longer than any command, job files larger than the
// limit, and allocations that fail while a job is loaded or started. Messages come from another
// process through the real queue; the controller is a real Grbl on a pseudo-terminal where a job
// must start. None of it may end the program.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "feedwell/core/FeedwellApp.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/tests/CoreTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/FailingAllocations.h"
#include "testing/GrblFake.h"
#include "support/text/TextConversions.h"
#include "testing/LogCapture.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

class LoadLimitsTest : public CoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateMessageQueue());
    MakeAppWithController();
    app_->SetPollIntervalMs(100);
    app_->ErrorMessage.connect([this](const std::wstring& text) { errors_.push_back(text); });
    app_->ToolpathLoadFailed.connect([this] { ++loadFailures_; });
  }

  // A peer process sends the message; the twenty ticks after which the queue is read follow.
  void DeliverFromPeer(const std::string& message) {
    const auto file = home_.WriteFile("message-" + std::to_string(++messages_), message);
    ChildProcess peer({FEEDWELL_IPC_PEER, "send", file.string()});
    ASSERT_EQ(peer.WaitForExit(), 0);
    for (int tick = 0; tick < 20; ++tick) app_->Poll();
  }

  bool ErrorSays(const std::wstring& text) const {
    for (const auto& error : errors_) {
      if (error.find(text) != std::wstring::npos) return true;
    }
    return false;
  }

  std::vector<std::wstring> errors_;
  int loadFailures_ = 0;
  int messages_ = 0;
};

std::string Nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct CommandCase {
  const char* name;
  std::string json;
  bool runs;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandLimits : public LoadLimitsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLimits, OnlyCommandsOfACommandsShapeRun) {
  LogCapture log;
  DeliverFromPeer("COMMAND\n" + GetParam().json);
  EXPECT_EQ(fake_->CallsOf("Jog").size(), GetParam().runs ? 1u : 0u);
  EXPECT_EQ(log.Count("Dropped a command"), GetParam().runs ? 0 : 1);
}

const std::string kJog = R"("commandName": "JogXPositive")";

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLimits,
    ::testing::Values(
        CommandCase{"Nested75000Deep", Nested(75000, ""), false},
        CommandCase{"NineLevels", "{" + kJog + R"(, "a": )" + Nested(8, "1") + "}", false},
        CommandCase{"EightLevels", "{" + kJog + R"(, "a": )" + Nested(7, "1") + "}", true},
        CommandCase{"BracketsInAStringDoNotCount", "{" + kJog + R"(, "a": "[[[[[[[[[{{{{{{\"[[[[")" + "}", true},
        CommandCase{"LongerThan64KiB", "{" + kJog + R"(, "a": ")" + std::string(65536, 'x') + "\"}", false},
        CommandCase{"Just64KiB", "{" + kJog + R"(, "a": ")" + std::string(65536 - 40, 'x') + "\"}", true}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(LoadLimitsTest, JobFilesLargerThanOneGibibyteAreRefusedWithTheReason) {
  for (const long long size : {(1LL << 30) + 1, 3LL << 30}) {
    errors_.clear();
    loadFailures_ = 0;
    // Sparse: the file takes no room on the disk.
    const std::string path = home_.Native() + "/large-" + std::to_string(size) + ".nc";
    std::ofstream(path).put('G');
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    ASSERT_TRUE(AwaitLoad([&] { DeliverFromPeer("PATH\nlarge\n" + path); })) << size;
    EXPECT_EQ(loadFailures_, 1) << size;
    EXPECT_TRUE(ErrorSays(L"was not loaded: it is larger than 1 GiB")) << size;
    EXPECT_FALSE(app_->GetQueue().GetCurrent()) << size;
  }
}

// A real controller that starts jobs, on a machine fake.
class AllocationFailureTest : public CoreTest {
 protected:
  AllocationFailureTest() : machine_(GrblFake::Dialect::Grbl11) {}

  void SetUp() override {
    home_.WriteFile("data/Feedwell/Feedwell.ini", "[Setup]\nCutImmediately=true\n[MachineTool]\nController=Grbl\n");
    ASSERT_TRUE(CreateMessageQueue());
    ASSERT_TRUE(CreateMachineStateMemory());
    app_ = std::make_unique<FeedwellApp>();
    app_->ErrorMessage.connect([this](const std::wstring& text) { errors_.push_back(text); });
    app_->ToolpathLoadFailed.connect([this] { ++loadFailures_; });
    app_->CreateController(L"Grbl");
    ASSERT_TRUE(app_->GetController()->Connect(machine_.PortName()));
    MachineState state;
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(20s);
    while (state.State != MachineStateKind::Idle && std::chrono::steady_clock::now() < deadline) {
      app_->Poll();
      app_->GetMachineState(state);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(state.State, MachineStateKind::Idle);
  }

  // Polls until the machine has had the line.
  bool MachineGets(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(20s);
    for (;;) {
      const std::vector<std::string> lines = machine_.Lines();
      if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      app_->Poll();
      std::this_thread::sleep_for(5ms);
    }
  }

  GrblFake machine_;
  std::vector<std::wstring> errors_;
  int loadFailures_ = 0;
};

std::string JobText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() + 12 <= bytes) text += "G1 X1 Y2 Z3\n";
  return text;
}

// A job costs no memory of its size: one of 40 MiB loads and starts where no allocation of 2 MiB
// succeeds. A load that cannot have even its blocks is refused with a box, and the next job runs.
TEST_F(AllocationFailureTest, AJobTakesNoMemoryOfItsSizeAndALoadWithoutMemoryEndsNothing) {
  constexpr std::size_t kJobBytes = 40 << 20;
  const std::string path = home_.WriteFile("jobs/big.nc", JobText(kJobBytes)).string();
  {
    const FailingAllocations failing(2 << 20);
    ASSERT_TRUE(LoadAndWait("big", path));
    EXPECT_EQ(loadFailures_, 0);
    EXPECT_TRUE(errors_.empty()) << WideToUtf8(errors_.front());
    EXPECT_TRUE(MachineGets("G1 X1 Y2 Z3")) << "the job did not start";
    app_->EmergencyStop();
  }
  EXPECT_EQ(FailingAllocations::Failures(), 0u);

  const std::string small = home_.WriteFile("jobs/small.nc", JobText(4 << 20)).string();
  {
    const FailingAllocations failing(64 << 10);
    ASSERT_TRUE(LoadAndWait("small", small));
  }
  EXPECT_EQ(loadFailures_, 1);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find(L"was not loaded: there is not enough memory for it"), std::wstring::npos);
  EXPECT_GT(FailingAllocations::Failures(), 0u);

  // The controller runs the next job.
  app_->AddToolpath("next", "G0 X7\n");
  EXPECT_TRUE(MachineGets("G0 X7"));
}

}  // namespace
