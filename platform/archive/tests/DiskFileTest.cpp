/*
 * Checks a disk file against a real temporary folder: values stored through an archive load back
 * unchanged, a replacement that is never committed changes nothing, and a failed open throws an
 * exception carrying errno's number. Each test makes its own folder, so no state passes between
 * them.
 */
#include "platform/archive/DiskFile.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/archive/FileException.h"
#include "testing/TemporaryFolder.h"

namespace {

using platform::Archive;
using platform::DiskFile;

// Answers the exception's error number, or 0 when the file opens. No errno constant is 0, so an
// unexpected success fails the comparison.
int OpenError(const std::string& path, DiskFile::Mode mode) {
  try {
    DiskFile file(path, mode);
  } catch (const platform::FileException& e) {
    EXPECT_EQ(e.GetFileName(), std::wstring(path.begin(), path.end()));
    return e.GetOsError();
  }
  return 0;
}

TEST(DiskFile, ArchiveRoundTripThroughAFile) {
  TemporaryFolder folder;
  const std::string path = (folder.Path() / "values.bin").string();
  {
    DiskFile file(path, DiskFile::Mode::Replace);
    Archive archive(file, Archive::Mode::Store);
    // Quarters are exact in binary, so the loaded doubles can be compared for equality.
    for (int32_t i = 0; i < 3000; ++i) archive << i << static_cast<double>(i) / 4;
    archive << L"end";
    archive.Close();
    file.Commit();
  }
  // Each pair takes 4 + 8 bytes and each of the three characters two, whatever the size of
  // wchar_t: 36010 bytes.
  EXPECT_EQ(boost::filesystem::file_size(path), 3000u * 12 + 4 + 6) << "values, then the text's marker, length and units";
  DiskFile file(path, DiskFile::Mode::Read);
  Archive archive(file, Archive::Mode::Load);
  for (int32_t i = 0; i < 3000; ++i) {
    int32_t n = 0;
    double d = 0;
    archive >> n >> d;
    ASSERT_EQ(n, i);
    ASSERT_EQ(d, i / 4.0);
  }
  std::wstring text;
  archive >> text;
  EXPECT_EQ(text, L"end");
  int32_t beyond = 0;
  try {
    archive >> beyond;
    ADD_FAILURE() << "read past the end";
  } catch (const platform::ArchiveException& e) {
    EXPECT_EQ(e.GetCause(), platform::ArchiveException::Cause::EndOfFile);
    EXPECT_EQ(e.GetFileName(), std::wstring(path.begin(), path.end()));
  }
}

TEST(DiskFile, UncommittedReplacementLeavesTheOldFile) {
  TemporaryFolder folder;
  const boost::filesystem::path path = folder.WriteFile("old.bin", "old contents");
  {
    // The inner scope destroys the file without a Commit before the folder is examined.
    DiskFile file(path.string(), DiskFile::Mode::Replace);
    file.Write("new", 3);
  }
  EXPECT_EQ(TemporaryFolder::ReadFile(path), "old contents");
  size_t entries = 0;
  for (boost::filesystem::directory_iterator it(folder.Path()), end; it != end; ++it) ++entries;
  // A second entry would be a leftover of the abandoned replacement.
  EXPECT_EQ(entries, 1u);
}

TEST(DiskFile, OpenFailuresCarryTheErrorNumber) {
  TemporaryFolder folder;
  EXPECT_EQ(OpenError((folder.Path() / "missing.bin").string(), DiskFile::Mode::Read), ENOENT);
  EXPECT_EQ(OpenError(folder.Native(), DiskFile::Mode::Read), EISDIR);
  EXPECT_EQ(OpenError((folder.Path() / "no" / "x.bin").string(), DiskFile::Mode::Replace), ENOENT);
}

}  // namespace
