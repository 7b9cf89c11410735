#include "platform/files/ReplacementFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;

size_t EntryCount(const fs::path& folder) {
  size_t count = 0;
  for (fs::directory_iterator it(folder), end; it != end; ++it) ++count;
  return count;
}

mode_t Permissions(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// Sets the process's umask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(ReplacementFile, TargetChangesOnlyAtCommit) {
  TemporaryFolder folder;
  const fs::path target = folder.WriteFile("data.bin", "old");
  platform::ReplacementFile file;
  ASSERT_TRUE(file.Open(target.string(), 0666));
  ASSERT_TRUE(file.Write("new bytes", 9));
  EXPECT_EQ(TemporaryFolder::ReadFile(target), "old");
  EXPECT_EQ(EntryCount(folder.Path()), 2u) << "the temporary file sits beside the target";
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(TemporaryFolder::ReadFile(target), "new bytes");
  EXPECT_EQ(EntryCount(folder.Path()), 1u);
}

TEST(ReplacementFile, AbandonedWriteLeavesTheTargetAndNoTemporaryFile) {
  TemporaryFolder folder;
  const fs::path target = folder.WriteFile("data.bin", "old");
  {
    platform::ReplacementFile file;
    ASSERT_TRUE(file.Open(target.string(), 0666));
    ASSERT_TRUE(file.Write("half", 4));
  }
  EXPECT_EQ(TemporaryFolder::ReadFile(target), "old");
  EXPECT_EQ(EntryCount(folder.Path()), 1u);

  platform::ReplacementFile discarded;
  ASSERT_TRUE(discarded.Open((folder.Path() / "new.bin").string(), 0666));
  discarded.Discard();
  EXPECT_FALSE(discarded.IsOpen());
  EXPECT_FALSE(fs::exists(folder.Path() / "new.bin"));
  EXPECT_EQ(EntryCount(folder.Path()), 1u);
  EXPECT_FALSE(discarded.Commit()) << "nothing left to commit";
  EXPECT_EQ(discarded.GetError(), EBADF);
}

TEST(ReplacementFile, PermissionsOfNewAndReplacedFiles) {
  const ScopedUmask mask(022);
  TemporaryFolder folder;
  struct Case {
    const char* name;
    mode_t newFileMode;
    mode_t existing;  // 0: no file yet
    mode_t expected;
  };
  const Case cases[] = {
      {"shared.bin", 0666, 0, 0644},
      {"private.bin", 0600, 0, 0600},
      {"kept.bin", 0666, 0640, 0640},
  };
  for (const Case& c : cases) {
    const fs::path target = folder.Path() / c.name;
    if (c.existing != 0) {
      folder.WriteFile(c.name, "old");
      ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
    }
    platform::ReplacementFile file;
    ASSERT_TRUE(file.Open(target.string(), c.newFileMode));
    ASSERT_TRUE(file.Write("x", 1) && file.Commit());
    EXPECT_EQ(Permissions(target), c.expected) << c.name;
  }
}

TEST(ReplacementFile, MissingFolderFailsWithItsErrorNumber) {
  TemporaryFolder folder;
  platform::ReplacementFile file;
  EXPECT_FALSE(file.Open((folder.Path() / "missing" / "data.bin").string(), 0666));
  EXPECT_EQ(file.GetError(), ENOENT);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Write("x", 1));
}

}  // namespace
