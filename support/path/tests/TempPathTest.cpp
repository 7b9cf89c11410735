/*
 * Exercises FilePath::MakeUniqueTempPath in its three uses: only naming a path, creating a file
 * and creating a folder. The fixture points TMPDIR at a folder of its own before each test, so
 * expected paths can be built from temp_. Failure is expected as an empty path.
 */
#include "support/path/FilePath.h"

#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

// Lower-case version 4 UUID: the third group starts with 4, the fourth with 8, 9, a or b.
const std::string kIdentifier =
    "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

// The mask drops the file type, so 0100600 gives 0600. A failed stat gives 0, which matches
// neither expected mode.
mode_t Permissions(const FilePath& path) {
  struct stat status {};
  return ::stat(path.ToUtf8().c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class TempPath : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("TMPDIR", temp_.Native()); }
  TemporaryFolder temp_;
  ScopedEnvironment env_;
};

TEST_F(TempPath, NamesWithoutCreating) {
  const FilePath first = FilePath::MakeUniqueTempPath(L"job-", false, false);
  const FilePath second = FilePath::MakeUniqueTempPath(L"job-", false, false);
  EXPECT_TRUE(std::regex_match(first.ToUtf8(), std::regex(temp_.Native() + "/job-" + kIdentifier)))
      << first.ToUtf8();
  EXPECT_NE(first.ToUtf8(), second.ToUtf8());
  EXPECT_FALSE(first.Exists());
  const FilePath bare = FilePath::MakeUniqueTempPath(L"", false, false);
  EXPECT_TRUE(std::regex_match(bare.ToUtf8(), std::regex(temp_.Native() + "/" + kIdentifier)))
      << bare.ToUtf8();
}

TEST_F(TempPath, CreatesPrivateFilesAndFolders) {
  const FilePath file = FilePath::MakeUniqueTempPath(L"upload", true, false);
  ASSERT_FALSE(file.IsEmpty());
  EXPECT_EQ(file.GetKind(), FilePath::kRegularFile);
  EXPECT_EQ(file.GetFileSize(), 0u);
  EXPECT_EQ(Permissions(file), 0600u);

  // The folder "nested" doesn't exist yet; creating a folder makes it too, while the file case
  // below comes back empty.
  const FilePath folder = FilePath::MakeUniqueTempPath(L"nested/work-", true, true);
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_EQ(folder.GetKind(), FilePath::kDirectory);
  EXPECT_EQ(folder.GetParentUtf8(), temp_.Native() + "/nested");
  EXPECT_EQ(Permissions(folder), 0700u);

  EXPECT_TRUE(FilePath::MakeUniqueTempPath(L"missing/file-", true, false).IsEmpty())
      << "a file is not given parents";
}

TEST_F(TempPath, NoTemporaryFolder) {
  // Even a mere name needs an existing temporary folder.
  env_.Set("TMPDIR", temp_.Native() + "/does-not-exist");
  EXPECT_TRUE(FilePath::MakeUniqueTempPath(L"x", false, false).IsEmpty());
}

}  // namespace
