// The single-instance lock of a set of interprocess objects, between real processes.
#include "feedwell/core/ipc/InstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "feedwell/core/ipc/InterprocessNotices.h"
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

struct FolderCase {
  const char* name;
  // The runtime folder's mode, or 0 when XDG_RUNTIME_DIR names a relative path or nothing.
  mode_t mode;
  bool ofAnotherUser;
  // What XDG_RUNTIME_DIR holds when there is no folder (nullptr: it is unset); else the folder's path.
  const char* variable;
  bool lockInIt;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class LockFolder : public InstanceLockTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LockFolder, IsThePrivateRuntimeFolderOnlyWhenNoOtherUserCanWriteToIt) {
  const FolderCase& c = GetParam();
  if (c.ofAnotherUser && !CanStartAsOtherUsers()) GTEST_SKIP() << "a folder of another user needs root";
  ScopedEnvironment environment;
  const std::string folder = folder_.Native() + "/run";
  if (c.mode != 0) {
    ASSERT_EQ(::mkdir(folder.c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.ofAnotherUser) {
      ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    }
  }
  if (c.variable == nullptr) {
    environment.Unset("XDG_RUNTIME_DIR");
  } else {
    environment.Set("XDG_RUNTIME_DIR", c.mode != 0 ? folder : c.variable);
  }
  const std::string path = InstanceLock::Path();
  EXPECT_EQ(path.rfind((c.lockInIt ? folder : std::string("/dev/shm")) + "/", 0), 0u) << path;
  {
    const InstanceLock lock;
    EXPECT_EQ(lock.Result(), InstanceLock::Outcome::Taken);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Table, LockFolder,
                         ::testing::Values(FolderCase{"Private", 0700, false, "", true},
                                           FolderCase{"ReadableByOthers", 0755, false, "", true},
                                           FolderCase{"WritableByOthers", 0777, false, "", false},
                                           FolderCase{"WritableByItsGroup", 0770, false, "", false},
                                           FolderCase{"OfAnotherUser", 0700, true, "", false},
                                           FolderCase{"Relative", 0, false, "run", false},
                                           FolderCase{"Unset", 0, false, nullptr, false}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// Another user makes the file where the lock used to live, before this user's first start.
TEST_F(InstanceLockTest, AnotherUsersFileInSharedMemoryLeavesTheLockInThePrivateFolderWhole) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  ScopedEnvironment environment;
  environment.Unset("XDG_RUNTIME_DIR");
  const std::string shared = InstanceLock::Path();
  const std::string folder = folder_.Native() + "/run";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  environment.Set("XDG_RUNTIME_DIR", folder);
  ChildProcess squatter(AsUser(kOtherUser, {"touch", shared}));
  ASSERT_EQ(squatter.WaitForExit(), 0);

  std::unique_ptr<ChildProcess> first;
  EXPECT_EQ(HoldInPeer(first), "taken");
  EXPECT_EQ(InstanceLock().Result(), InstanceLock::Outcome::HeldByAnotherInstance);
  EXPECT_TRUE(TakeInterprocessNotices().empty());
  ::unlink(shared.c_str());
}

struct SquatterCase {
  const char* name;
  // What another user runs, with the lock's path added.
  std::vector<std::string> command;
};

void PrintTo(const SquatterCase& c, std::ostream* out) { *out << c.name; }

class LockFileOfAnotherUser : public InstanceLockTest, public ::testing::WithParamInterface<SquatterCase> {};

// Without a private runtime folder, the lock lives in /dev/shm, where any user may make its file.
TEST_P(LockFileOfAnotherUser, IsNotUsedAndTheUserIsTold) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  ScopedEnvironment environment;
  environment.Unset("XDG_RUNTIME_DIR");
  const std::string path = InstanceLock::Path();
  std::vector<std::string> command = GetParam().command;
  command.push_back(path);
  ChildProcess squatter(AsUser(kOtherUser, command));
  ASSERT_EQ(squatter.WaitForExit(), 0);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(InstanceLock().Result(), InstanceLock::Outcome::Unavailable);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("The single-instance lock \"" + path + "\" is held by another user of this computer"),
            std::string::npos)
      << printed;
  const std::vector<std::string> notices = TakeInterprocessNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("would not be refused"), std::string::npos) << notices[0];
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kOtherUser);
  ::unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockFileOfAnotherUser,
    ::testing::Values(SquatterCase{"OpenToAll", {"touch"}}, SquatterCase{"Private", {"sh", "-c", "umask 077 && touch \"$0\""}},
                      SquatterCase{"Link", {"ln", "-s", "/etc/hostname"}}),
    [](const ::testing::TestParamInfo<SquatterCase>& info) { return std::string(info.param.name); });

}  // namespace
