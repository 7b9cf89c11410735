// The store as files and processes see it: its location, other processes, damaged files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "platform/registry/RegistryFile.h"
#include "platform/registry/RegistryKey.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"
#include "testing/TemporaryRegistry.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;

// Runs body in a child process; its result is the child's exit code (0 for true).
template <class Body>
pid_t Spawn(Body body) {
  // The child leaves through _exit, so it never returns into the test body, where it would run the
  // rest of the test a second time and destroy its copy of the fixture.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body() ? 0 : 1);
  return pid;
}

// Waits for the child, so whatever it wrote is complete once this returns. A failed fork (-1) is
// turned away before waitpid, which would take -1 to mean any child. A child ended by a signal
// counts as failed, since WIFEXITED is then false.
bool Succeeded(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A failure to create the key is handed back as it is, so a test can tell BadDatabase, IoFailed
// and AccessDenied apart.
Result WriteDWord(Root root, const std::wstring& path, const std::wstring& name, uint32_t value) {
  Key key;
  const Result result = Key::Create(root, path, Access::ReadWrite, key);
  return result == Result::Success ? key.SetDWord(name, value) : result;
}

// Opens the key rather than creating it, so a missing key comes back as an error instead of being
// made by the read.
Result ReadDWord(Root root, const std::wstring& path, const std::wstring& name, uint32_t& value) {
  Key key;
  const Result result = Key::Open(root, path, Access::Read, key);
  return result == Result::Success ? key.GetDWord(name, value) : result;
}

// Gives -1 when the key cannot be opened, which keeps that case apart from a key without values
// (0). The count doubles as the index of the next value, and the first result other than Success
// ends the loop.
int CountValues(const std::wstring& path) {
  Key key;
  if (Key::Open(Root::CurrentUser, path, Access::Read, key) != Result::Success) return -1;
  uint32_t count = 0;
  std::wstring name;
  while (key.EnumValue(count, name) == Result::Success) ++count;
  return static_cast<int>(count);
}

// GoogleTest builds a new fixture object for each test, so each one has its own registry_.
class RegistryStore : public ::testing::Test {
 protected:
  std::string StoreFile() const { return platform::registry::StoreFilePath(Root::CurrentUser); }

  TemporaryRegistry registry_;
};

TEST_F(RegistryStore, LivesBelowTheConfigurationFolderForItsOwnerOnly) {
  const std::string expected = registry_.ConfigFolder().Native() + "/Dorvane/registry.dat";
  EXPECT_EQ(StoreFile(), expected);
  EXPECT_FALSE(boost::filesystem::exists(expected)) << "reading creates nothing";
  uint32_t value = 0;
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"A", L"v", value), Result::NotFound);
  EXPECT_FALSE(boost::filesystem::exists(expected));

  ASSERT_EQ(WriteDWord(Root::CurrentUser, L"A", L"v", 1), Result::Success);
  struct stat status {};
  ASSERT_EQ(::stat(expected.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also holds. 0600 is read and write for the
  // owner alone; the folder's 0700 adds the search permission needed to reach the file.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((registry_.ConfigFolder().Native() + "/Dorvane").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RegistryStore, ValueWrittenByOneProcessIsReadByAnother) {
  ASSERT_TRUE(Succeeded(Spawn([] {
    return WriteDWord(Root::CurrentUser, L"Software\\Shared", L"FromChild", 41) == Result::Success;
  })));
  uint32_t value = 0;
  // Key path and value name differ in case from what the child wrote, so this also requires
  // look-ups to disregard case.
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"SOFTWARE\\shared", L"fromchild", value),
            Result::Success);
  EXPECT_EQ(value, 41u);

  ASSERT_EQ(WriteDWord(Root::CurrentUser, L"Software\\Shared", L"FromParent", 42), Result::Success);
  EXPECT_TRUE(Succeeded(Spawn([] {
    uint32_t seen = 0;
    return ReadDWord(Root::CurrentUser, L"Software\\Shared", L"FromParent", seen) ==
               Result::Success &&
           seen == 42;
  })));
}

// Four processes write 40 values each under one key, with names from p0v0 to p3v39 that do not
// repeat. A writer that replaced the store from an outdated copy would drop another's values and
// bring the count below 160.
TEST_F(RegistryStore, ConcurrentWritersLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kValues = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // The children are started in this loop and waited for only in the next one, so that their
    // writes can overlap.
    children.push_back(Spawn([p] {
      for (int i = 0; i < kValues; ++i) {
        const std::wstring name = L"p" + std::to_wstring(p) + L"v" + std::to_wstring(i);
        if (WriteDWord(Root::CurrentUser, L"Busy", name, static_cast<uint32_t>(i)) !=
            Result::Success) {
          return false;
        }
      }
      return true;
    }));
  }
  for (pid_t child : children) EXPECT_TRUE(Succeeded(child));
  EXPECT_EQ(CountValues(L"Busy"), kProcesses * kValues);
}

TEST_F(RegistryStore, ConcurrentThreadsLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kValues = 25;
  std::vector<std::thread> threads;
  // One slot per thread, allocated before the threads start: each thread changes only its own
  // element, so the counters need no lock.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while earlier threads are
    // still running.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kValues; ++i) {
        const std::wstring name = L"t" + std::to_wstring(t) + L"v" + std::to_wstring(i);
        if (WriteDWord(Root::CurrentUser, L"Threads", name, 1) != Result::Success) ++failures[t];
      }
    });
  }
  // The joins must come before the checks, which read the counters and expect 4 * 25 = 100 values.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_EQ(CountValues(L"Threads"), kThreads * kValues);
}

TEST_F(RegistryStore, MachineRootSharesTheUserStoreUnlessAnotherFileIsNamed) {
  ASSERT_EQ(WriteDWord(Root::LocalMachine, L"Software\\Flags", L"Machine", 1), Result::Success);
  uint32_t value = 0;
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"Software\\Flags", L"Machine", value), Result::Success);

  TemporaryFolder machineFolder;
  ScopedEnvironment environment;
  // The test does not make the etc folder itself; the write below has to succeed without it.
  const std::string machineFile = machineFolder.Native() + "/etc/machine.dat";
  environment.Set("FEEDWELL_MACHINE_REGISTRY", machineFile);
  EXPECT_EQ(platform::registry::StoreFilePath(Root::LocalMachine), machineFile);
  // The variable takes effect within the running process: the value written above stays in the
  // user's store and is no longer found through the machine root.
  EXPECT_EQ(ReadDWord(Root::LocalMachine, L"Software\\Flags", L"Machine", value),
            Result::NotFound);
  ASSERT_EQ(WriteDWord(Root::LocalMachine, L"Software\\Flags", L"Other", 2), Result::Success);
  EXPECT_TRUE(boost::filesystem::exists(machineFile));
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"Software\\Flags", L"Other", value), Result::NotFound);
}

TEST_F(RegistryStore, DamagedStoreIsReportedAndNeverOverwritten) {
  ASSERT_EQ(WriteDWord(Root::CurrentUser, L"Keep", L"v", 7), Result::Success);
  const std::string good = TemporaryFolder::ReadFile(StoreFile());
  // One byte short, one byte too long, unrelated text, and only the first ten bytes.
  std::vector<std::string> damaged = {good.substr(0, good.size() - 1), good + "x",
                                      "not a store at all", good.substr(0, 10)};
  std::string flipped = good;
  // Changes a single bit and leaves the length alone, so a check of the size would not notice this
  // damage.
  flipped[flipped.size() - 3] ^= 0x01;
  damaged.push_back(flipped);

  for (const auto& bytes : damaged) {
    registry_.ConfigFolder().WriteFile("Dorvane/registry.dat", bytes);
    uint32_t value = 0;
    EXPECT_EQ(ReadDWord(Root::CurrentUser, L"Keep", L"v", value), Result::BadDatabase);
    // The write must be refused as well: starting afresh from an unreadable store would destroy
    // what the file still holds.
    EXPECT_EQ(WriteDWord(Root::CurrentUser, L"Keep", L"w", 8), Result::BadDatabase);
    EXPECT_EQ(TemporaryFolder::ReadFile(StoreFile()), bytes) << "the damaged file is kept";
  }
}

// A file of zero bytes is told apart from a damaged one: reading gives NotFound, not BadDatabase,
// and writing fills it.
TEST_F(RegistryStore, EmptyFileIsAnEmptyStore) {
  registry_.ConfigFolder().WriteFile("Dorvane/registry.dat", "");
  uint32_t value = 0;
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"A", L"v", value), Result::NotFound);
  EXPECT_EQ(WriteDWord(Root::CurrentUser, L"A", L"v", 3), Result::Success);
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"A", L"v", value), Result::Success);
  EXPECT_EQ(value, 3u);
}

// A folder or a FIFO in the store's place fails at once; opening the FIFO would wait for a writer.
TEST_F(RegistryStore, WhatIsNoFileInPlaceOfTheStoreFails) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    // Clears the folder left by the first round before the FIFO takes its place; in the first
    // round there is nothing to remove, which is no error.
    boost::filesystem::remove_all(StoreFile());
    // No write has gone before, so the parent folder has to be made here; mkfifo would fail
    // without it.
    boost::filesystem::create_directories(boost::filesystem::path(StoreFile()).parent_path());
    if (fifo) {
      ASSERT_EQ(::mkfifo(StoreFile().c_str(), 0600), 0);
    } else {
      boost::filesystem::create_directories(StoreFile());
    }
    uint32_t value = 0;
    EXPECT_EQ(ReadDWord(Root::CurrentUser, L"A", L"v", value), Result::IoFailed);
    EXPECT_EQ(WriteDWord(Root::CurrentUser, L"A", L"v", 3), Result::IoFailed);
  }
}

TEST_F(RegistryStore, UnwritableFolderIsAccessDenied) {
  // Permission bits do not hold root back, so the expected refusal would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  ASSERT_EQ(WriteDWord(Root::CurrentUser, L"A", L"v", 1), Result::Success);
  const std::string folder = registry_.ConfigFolder().Native() + "/Dorvane";
  // 0500 lets the owner list and enter the folder but not create, rename or remove anything in it.
  // The store file's own mode is unchanged, so reading goes on working.
  ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  EXPECT_EQ(WriteDWord(Root::CurrentUser, L"A", L"v", 2), Result::AccessDenied);
  uint32_t value = 0;
  EXPECT_EQ(ReadDWord(Root::CurrentUser, L"A", L"v", value), Result::Success);
  // Still the first value: the refused write left the store as it was.
  EXPECT_EQ(value, 1u);
  ::chmod(folder.c_str(), 0700);
}

}  // namespace
