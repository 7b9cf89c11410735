// The single-instance lock of a set of interprocess objects, between real processes.
#include "feedwell/core/ipc/InstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/OtherUser.h"
#include "testing/PrivateTmpfs.h"
#include "testing/ScopedEnvironment.h"

namespace {

class InstanceLockTest : public InterprocessTest {
 protected:
  // A peer that holds the lock (or says why it does not); its report.
  std::string HoldInPeer(std::unique_ptr<ChildProcess>& peer) {
    const std::string report = (folder_.Path() / ("instance-" + std::to_string(++peers_))).string();
    peer = std::make_unique<ChildProcess>(std::vector<std::string>{PeerProgram(), "hold-instance", report});
    return ReadOnceWritten(report);
  }

  // A first start holds the lock, and a second (after between) is refused while the first runs on;
  // the first.
  std::unique_ptr<ChildProcess> FirstHoldsAndSecondIsRefused(const std::function<void()>& between = [] {}) {
    std::unique_ptr<ChildProcess> first;
    EXPECT_EQ(HoldInPeer(first), "taken");
    between();
    std::unique_ptr<ChildProcess> second;
    const std::string outcome = HoldInPeer(second);
    EXPECT_EQ(outcome, "held");
    if (outcome == "held") {
      EXPECT_EQ(second->WaitForExit(), 1);
    }
    EXPECT_TRUE(first->IsRunning());
    return first;
  }

  // What a peer wrote into the file, once it has (a file is made before it is written); empty when
  // it wrote nothing within 10 seconds.
  static std::string ReadOnceWritten(const std::string& file) {
    std::string text;
    for (int i = 0; i < 2000 && text.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (std::filesystem::exists(file)) text = TemporaryFolder::ReadFile(file);
    }
    return text;
  }

  // A folder below the test's own that another user may write to.
  std::string FolderForAnotherUser() {
    EXPECT_EQ(::chmod(folder_.Native().c_str(), 0711), 0);
    const std::string shared = folder_.Native() + "/shared";
    EXPECT_EQ(::mkdir(shared.c_str(), 0777), 0);
    EXPECT_EQ(::chmod(shared.c_str(), 0777), 0);
    return shared;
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

struct LockPlaceCase {
  const char* name;
  // What stands where the lock's file goes before the first start: "link", "fifo", "folder".
  std::string planted;
};

void PrintTo(const LockPlaceCase& c, std::ostream* out) { *out << c.name; }

class LockPlace : public InstanceLockTest, public ::testing::WithParamInterface<LockPlaceCase> {};

// Whatever this user left in the lock's place, the first start holds the lock and the second is
// refused.
TEST_P(LockPlace, IsTakenBackAndTheSecondStartIsRefused) {
  const std::string path = InstanceLock::Path();
  const std::string folder = path.substr(0, path.rfind('/'));
  { const InstanceLock madeTheFolder; }
  const std::string& planted = GetParam().planted;
  if (planted == "link") {
    ASSERT_EQ(::symlink("/etc/hostname", path.c_str()), 0);
  } else if (planted == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  }

  const std::unique_ptr<ChildProcess> first = FirstHoldsAndSecondIsRefused();
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode)) << "the first start holds only the socket";
  first->Kill();
  first->WaitForExit();
  ::rmdir(path.c_str());
  ::unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, LockPlace,
                         ::testing::Values(LockPlaceCase{"Link", "link"}, LockPlaceCase{"Fifo", "fifo"},
                                           LockPlaceCase{"EmptyFolder", "folder"}),
                         [](const ::testing::TestParamInfo<LockPlaceCase>& info) { return std::string(info.param.name); });

// A user whose home does not exist (a system account) holds the socket alone, and a second start of
// that user is refused.
TEST_F(InstanceLockTest, AUserWithoutAHomeHoldsTheSocketAlone) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  const std::string reports = FolderForAnotherUser();
  const auto start = [&](const std::string& name) {
    return std::make_unique<ChildProcess>(AsUser(
        kOtherUser, {"sh", "-c", "exec \"$0\" hold-instance \"$1\" > \"$2\"", PeerProgram(), reports + "/" + name,
                     reports + "/" + name + ".log"}));
  };
  const auto first = start("first");
  EXPECT_EQ(ReadOnceWritten(reports + "/first"), "taken");
  const auto second = start("second");
  EXPECT_EQ(ReadOnceWritten(reports + "/second"), "held");
  EXPECT_EQ(second->WaitForExit(), 1);
  EXPECT_TRUE(first->IsRunning());
  const std::string log = TemporaryFolder::ReadFile(reports + "/first.log");
  EXPECT_NE(log.find("The instance lock's file cannot be taken"), std::string::npos) << log;
}

// The lock's folder below the home (.local/state) on a tmpfs of the test's own, in a state that no
// file can be made in, or that another user could reach, or reached through a link.
struct FolderCase {
  const char* name;
  // What the tmpfs holds: "full", "read-only" (with nothing in it), "read-only folder" (the lock's
  // folder made first), "a file" where the lock's folder goes, "open folder" (mode 0777), "link to
  // open" (the lock's folder a link to a folder of mode 1777), "link to private" (to one of 0700).
  std::string state;
  // The lock's file is made and held.
  bool fileHeld;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class LockFolder : public InstanceLockTest, public ::testing::WithParamInterface<FolderCase> {};

// Whatever the state of the disk, the first start holds the lock and the second is refused, and no
// folder's mode is changed.
TEST_P(LockFolder, SecondStartIsRefusedWhateverItsState) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own needs root";
  const FolderCase& c = GetParam();
  const std::string path = InstanceLock::Path();
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string state = folder.substr(0, folder.rfind('/'));
  std::filesystem::create_directories(state);
  PrivateTmpfs tmpfs(state, "size=65536,nr_inodes=32,mode=0755");
  std::string target;
  if (c.state == "full") {
    tmpfs.Fill();
  } else if (c.state == "read-only") {
    tmpfs.MakeReadOnly();
  } else if (c.state == "read-only folder") {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    tmpfs.MakeReadOnly();
  } else if (c.state == "a file") {
    ASSERT_TRUE(std::filesystem::copy_file(folder_.WriteFile("plain", "").string(), folder));
  } else if (c.state == "open folder") {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    target = folder;
  } else {
    target = state + "/elsewhere";
    const mode_t mode = c.state == "link to open" ? 01777 : 0700;
    ASSERT_EQ(::mkdir(target.c_str(), mode), 0);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
  }
  struct stat before {};
  if (!target.empty()) {
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
  }

  const std::unique_ptr<ChildProcess> first = FirstHoldsAndSecondIsRefused();
  EXPECT_EQ(std::filesystem::is_regular_file(path), c.fileHeld);
  if (!target.empty()) {
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "the folder's mode was changed";
  }
  first->Kill();
  first->WaitForExit();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockFolder,
    ::testing::Values(FolderCase{"Full", "full", false}, FolderCase{"ReadOnly", "read-only", false},
                      FolderCase{"ReadOnlyWithItsFolder", "read-only folder", false},
                      FolderCase{"FileWhereItsFolderShouldBe", "a file", false},
                      FolderCase{"FolderOpenToEveryone", "open folder", false},
                      FolderCase{"LinkToAFolderOpenToEveryone", "link to open", false},
                      FolderCase{"LinkToAPrivateFolder", "link to private", true}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// Another user binds the socket's name first: the file holds the lock, and the second start is
// refused by it. With the file out of reach too, no start runs, and the log says why.
TEST_F(InstanceLockTest, SocketNameTakenByAnotherUserLeavesTheFileToRefuseTheSecondStart) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "another user needs root";
  const std::string ready = FolderForAnotherUser() + "/squatting";
  ChildProcess squatter(AsUser(kOtherUser, {PeerProgram(), "squat-socket", ready, InstanceLock::SocketName()}));
  ASSERT_EQ(ReadOnceWritten(ready), "ready");

  ::testing::internal::CaptureStdout();
  {
    std::unique_ptr<ChildProcess> first;
    EXPECT_EQ(HoldInPeer(first), "taken");
    EXPECT_TRUE(std::filesystem::is_regular_file(InstanceLock::Path()));
    std::unique_ptr<ChildProcess> second;
    EXPECT_EQ(HoldInPeer(second), "held");
    EXPECT_TRUE(first->IsRunning());
  }
  const std::string path = InstanceLock::Path();
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string state = folder.substr(0, folder.rfind('/'));
  PrivateTmpfs tmpfs(state, "size=65536,mode=0755");
  tmpfs.MakeReadOnly();
  std::unique_ptr<ChildProcess> alone;
  EXPECT_EQ(HoldInPeer(alone), "unavailable");
  EXPECT_EQ(alone->WaitForExit(), 1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("its name is held by process"), std::string::npos) << printed;
}

// The places in each start's environment and beside the objects where a lock could be looked for,
// and what may stand there.
struct Surroundings {
  // XDG_RUNTIME_DIR: "" unset, else a folder below the test's own ("run1", "link->run1").
  std::string runtime;
  // That folder's mode when it is made.
  mode_t mode = 0700;
};

struct EnvironmentCase {
  const char* name;
  Surroundings first;
  Surroundings second;
  // What stands, before the first start, where a lock file named after the objects would go
  // beside them in /dev/shm or in a runtime folder: "link", "fifo", "another user's file".
  std::string planted;
};

void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }

class SecondStart : public InstanceLockTest, public ::testing::WithParamInterface<EnvironmentCase> {
 protected:
  // Sets XDG_RUNTIME_DIR as given, making its folder (or its link) when it does not exist.
  void Enter(const Surroundings& place, ScopedEnvironment& environment) {
    if (place.runtime.empty()) {
      environment.Unset("XDG_RUNTIME_DIR");
      return;
    }
    const std::string::size_type arrow = place.runtime.find("->");
    const std::string path = folder_.Native() + "/" + place.runtime.substr(0, arrow);
    if (arrow != std::string::npos) {
      const std::string target = folder_.Native() + "/" + place.runtime.substr(arrow + 2);
      ::mkdir(target.c_str(), place.mode);
      ::symlink(target.c_str(), path.c_str());
    } else {
      ::mkdir(path.c_str(), place.mode);
      ASSERT_EQ(::chmod(path.c_str(), place.mode), 0);
    }
    environment.Set("XDG_RUNTIME_DIR", path);
  }

  // The paths beside the objects and in the runtime folders where a lock file named after them
  // could stand.
  std::vector<std::string> PlacesNamedAfterTheObjects() const {
    const std::string name = MessageQueueName() + ".instance-" + std::to_string(::geteuid());
    std::vector<std::string> places{"/dev/shm/" + name};
    // Another user may make files in /dev/shm alone.
    if (GetParam().planted == "another user's file") return places;
    for (const Surroundings& place : {GetParam().first, GetParam().second}) {
      if (!place.runtime.empty()) places.push_back(folder_.Native() + "/" + place.runtime.substr(0, place.runtime.find("->")) + "/" + name);
    }
    return places;
  }

  void Plant(const std::string& what, const std::string& path) {
    if (what == "link") {
      ASSERT_EQ(::symlink("/etc/hostname", path.c_str()), 0) << path;
    } else if (what == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    } else if (what == "another user's file") {
      ChildProcess squatter(AsUser(kOtherUser, {"sh", "-c", "umask 077 && touch \"$0\"", path}));
      ASSERT_EQ(squatter.WaitForExit(), 0) << path;
    }
  }
};

// The second start is refused whatever its environment, and whatever stands in the places that
// another user or a stale file could take.
TEST_P(SecondStart, IsRefusedWhateverItsEnvironment) {
  const EnvironmentCase& c = GetParam();
  if (c.planted == "another user's file" && !CanStartAsOtherUsers()) GTEST_SKIP() << "another user needs root";
  ScopedEnvironment environment;
  Enter(c.first, environment);
  Enter(c.second, environment);
  std::vector<std::string> planted;
  if (!c.planted.empty()) {
    for (const std::string& path : PlacesNamedAfterTheObjects()) {
      struct stat status {};
      if (::lstat(path.c_str(), &status) == 0) continue;
      Plant(c.planted, path);
      planted.push_back(path);
    }
  }

  Enter(c.first, environment);
  FirstHoldsAndSecondIsRefused([&] { Enter(c.second, environment); });
  for (const std::string& path : planted) ::unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondStart,
    ::testing::Values(EnvironmentCase{"RuntimeFoldersDiffer", {"run1"}, {"run2"}, ""},
                      EnvironmentCase{"SecondHasNoRuntimeFolder", {"run1"}, {""}, ""},
                      EnvironmentCase{"FirstHasNoRuntimeFolder", {""}, {"run1"}, ""},
                      EnvironmentCase{"SecondsFolderIsWritableByOthers", {"run1"}, {"run2", 0777}, ""},
                      EnvironmentCase{"SecondsFolderIsALink", {"run1"}, {"link->run1"}, ""},
                      EnvironmentCase{"LinkBesideTheObjects", {""}, {""}, "link"},
                      EnvironmentCase{"FifoBesideTheObjects", {""}, {""}, "fifo"},
                      EnvironmentCase{"LinkInTheRuntimeFolder", {"run1"}, {"run1"}, "link"},
                      EnvironmentCase{"FifoInTheRuntimeFolder", {"run1"}, {"run1"}, "fifo"},
                      EnvironmentCase{"AnotherUsersFileBesideTheObjects", {""}, {""}, "another user's file"},
                      EnvironmentCase{"AnotherUsersFileWhereTheSecondLooks", {"run1"}, {""}, "another user's file"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.name); });

// Another user who holds the objects' names, or made files named after them, keeps neither the
// lock nor the refusal of a second start: the lock is in a folder of this user's own.
TEST_F(InstanceLockTest, AnotherUsersObjectsKeepNeitherTheLockNorTheRefusal) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
  ChildProcess squatter(AsUser(kOtherUser, {PeerProgram(), "make-objects", "666"}));
  ASSERT_EQ(squatter.WaitForExit(), 0);
  std::unique_ptr<ChildProcess> first;
  EXPECT_EQ(HoldInPeer(first), "taken");
  EXPECT_EQ(InstanceLock().Result(), InstanceLock::Outcome::HeldByAnotherInstance);
  struct stat status {};
  ASSERT_EQ(::stat(InstanceLock::Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, ::geteuid());
  struct stat folder {};
  ASSERT_EQ(::stat(InstanceLock::Path().substr(0, InstanceLock::Path().rfind('/')).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  EXPECT_EQ(folder.st_mode & 022, 0u) << "no one else may make files in the lock's folder";
}

}  // namespace
