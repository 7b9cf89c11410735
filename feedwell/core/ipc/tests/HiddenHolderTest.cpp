// Live holders of a lock that /proc does not show to Feedwell: Feedwell in a PID namespace of its
// own (as in a container or a sandbox) with the host outside, a host that made itself undumpable,
// a host whose first thread has ended. Feedwell and its hosts are real processes of one ordinary
// user (root reads every process's /proc), on real shared memory.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "feedwell/core/ipc/tests/LockViews.h"
#include "testing/OtherUser.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

struct HiddenCase {
  const char* name;
  // "queue": the host holds the queue's lock; "state": it holds the state's lock shared, as a reader.
  const char* object;
  // Feedwell runs in a PID namespace of its own, with a /proc of its own.
  bool ownNamespace;
  // How the host hides (a command of the peer's that runs the hold), or nullptr.
  const char* hiding;
};

void PrintTo(const HiddenCase& c, std::ostream* out) { *out << c.name; }

// The command line that runs the arguments in a PID namespace of their own, with /proc mounted for
// it.
std::vector<std::string> InOwnPidNamespace(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "--"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

bool CanMakePidNamespaces() {
  ChildProcess probe(InOwnPidNamespace({"true"}));
  return probe.WaitForExit() == 0;
}

class HiddenLiveHolder : public InterprocessTest, public ::testing::WithParamInterface<HiddenCase> {
 protected:
  void SetUp() override {
    if (!CanStartAsOtherUsers()) GTEST_SKIP() << "processes of an ordinary user are started through root";
    if (GetParam().ownNamespace && !CanMakePidNamespaces()) GTEST_SKIP() << "no PID namespace can be made here";
    // The ordinary user's processes write their files here.
    std::filesystem::permissions(folder_.Native(), std::filesystem::perms::all);
  }

  bool AwaitFile(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(10s);
    while (!std::filesystem::exists(folder_.Native() + "/" + name)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

// Feedwell uses its object for 3 s while the host holds the lock: every use waits, nothing is put
// right or made anew under the host, and once the host lets go the object is whole: the queue's
// waiting message arrives, the state's lock is free.
TEST_P(HiddenLiveHolder, IsNeverTakenForGone) {
  const HiddenCase& c = GetParam();
  const std::string folder = folder_.Native();
  std::vector<std::string> feedwell = AsUser(kOtherUser, {PeerProgram(), "own-while-held", c.object, folder, "3"});
  if (c.ownNamespace) feedwell = InOwnPidNamespace(feedwell);
  const int log = ::open((folder + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log, 0);
  ChildProcess owner(feedwell, -1, log);
  ::close(log);
  ASSERT_TRUE(AwaitFile("owned")) << TemporaryFolder::ReadFile(folder_.Path() / "log");

  std::vector<std::string> hold{PeerProgram()};
  if (c.hiding != nullptr) hold.emplace_back(c.hiding);
  hold.insert(hold.end(), {std::string(c.object) == "queue" ? "hold-queue-lock" : "hold-shared-lock",
                           folder + "/held", folder + "/release"});
  ChildProcess host(AsUser(kOtherUser, hold));
  EXPECT_EQ(owner.WaitForExit(40s), 0);
  EXPECT_EQ(host.WaitForExit(), 0) << "the host did not let go";

  const std::string printed = TemporaryFolder::ReadFile(folder_.Path() / "log");
  ASSERT_TRUE(std::filesystem::exists(folder_.Native() + "/report")) << printed;
  const std::string after = std::string(c.object) == "queue" ? "kept" : "published";
  EXPECT_EQ(TemporaryFolder::ReadFile(folder_.Path() / "report"), "held 0\nafter " + after + "\n") << printed;
  EXPECT_EQ(Occurrences(printed, "put right"), 0) << printed;
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
  if (std::string(c.object) == "state") {
    StateLockView view;
    EXPECT_EQ(view.Word(0).load(), 0u) << "the lock's count was changed under its holder";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HiddenLiveHolder,
    ::testing::Values(HiddenCase{"QueueFeedwellInItsOwnPidNamespace", "queue", true, nullptr},
                      HiddenCase{"QueueUndumpableHost", "queue", false, "undumpable"},
                      HiddenCase{"QueueHostWhoseFirstThreadEnded", "queue", false, "leader-ends"},
                      HiddenCase{"StateFeedwellInItsOwnPidNamespace", "state", true, nullptr},
                      HiddenCase{"StateUndumpableReader", "state", false, "undumpable"},
                      HiddenCase{"StateReaderWhoseFirstThreadEnded", "state", false, "leader-ends"}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

}  // namespace
