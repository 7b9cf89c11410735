// The single-instance lock of a set of interprocess objects, between real processes.
#include "feedwell/core/ipc/InstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/OtherUser.h"
#include "testing/ScopedEnvironment.h"

namespace {

class InstanceLockTest : public InterprocessTest {
 protected:
  // A peer that holds the lock (or says why it does not); its report.
  std::string HoldInPeer(std::unique_ptr<ChildProcess>& peer) {
    const auto report = folder_.Path() / ("instance-" + std::to_string(++peers_));
    peer = std::make_unique<ChildProcess>(std::vector<std::string>{PeerProgram(), "hold-instance", report.string()});
    // The report is written after its file is made.
    std::string text;
    for (int i = 0; i < 2000 && text.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (std::filesystem::exists(report.string())) text = TemporaryFolder::ReadFile(report);
    }
    return text;
  }

  int peers_ = 0;
};

TEST_F(InstanceLockTest, SecondStartWithTheSameNamesIsRefusedWhateverItsHome) {
  ScopedEnvironment environment;
  environment.Set("HOME", folder_.Native() + "/first");
  std::unique_ptr<ChildProcess> first;
  ASSERT_EQ(HoldInPeer(first), "taken");

  environment.Set("HOME", folder_.Native() + "/second");
  environment.Set("XDG_DATA_HOME", folder_.Native() + "/second/data");
  std::unique_ptr<ChildProcess> second;
  EXPECT_EQ(HoldInPeer(second), "held");
  EXPECT_EQ(second->WaitForExit(), 1);
  EXPECT_EQ(InstanceLock().Result(), InstanceLock::Outcome::HeldByAnotherInstance);

  // Other names are another set of objects.
  const std::string suffix = std::getenv("FEEDWELL_IPC_SUFFIX");
  environment.Set("FEEDWELL_IPC_SUFFIX", suffix + "_other");
  {
    const InstanceLock other;
    EXPECT_EQ(other.Result(), InstanceLock::Outcome::Taken);
  }
  environment.Set("FEEDWELL_IPC_SUFFIX", suffix);
  EXPECT_TRUE(first->IsRunning());
}

TEST_F(InstanceLockTest, LockOfAnInstanceThatEndedIsFree) {
  std::unique_ptr<ChildProcess> killed;
  ASSERT_EQ(HoldInPeer(killed), "taken");
  killed->Kill();
  ASSERT_TRUE(killed->WaitForExit().has_value());
  {
    const InstanceLock lock;
    EXPECT_EQ(lock.Result(), InstanceLock::Outcome::Taken);
    struct stat status {};
    ASSERT_EQ(::stat(InstanceLock::Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }
  // The file goes with the lock; the next start makes it anew.
  EXPECT_FALSE(std::filesystem::exists(InstanceLock::Path()));
  std::unique_ptr<ChildProcess> next;
  EXPECT_EQ(HoldInPeer(next), "taken");
}

TEST_F(InstanceLockTest, LockFileMadeByAnotherUserIsNotUsed) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  const std::string path = InstanceLock::Path();
  ChildProcess squatter(AsUser(kOtherUser, {"touch", path}));
  ASSERT_EQ(squatter.WaitForExit(), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(InstanceLock().Result(), InstanceLock::Outcome::Unavailable);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("cannot be taken (it is not this user's alone)"), std::string::npos) << printed;
  ::unlink(path.c_str());
}

}  // namespace
