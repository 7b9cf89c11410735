#include "platform/files/RegularFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "testing/TemporaryFolder.h"

namespace {

using platform::FileRead;

struct ReadCase {
  const char* name;
  std::string path;
  FileRead read;
  std::string reason;
};

// What is at each path is read whole, or refused unopened with the reason, and never blocks: a
// FIFO without a writer would hold an open for ever.
TEST(RegularFile, ReadsOnlyRegularFilesOfTheLimitAndSaysWhyNot) {
  TemporaryFolder folder;
  const std::string root = folder.Native();
  folder.WriteFile("ten.txt", std::string(10, 't'));
  folder.WriteFile("eleven.txt", std::string(11, 'e'));
  boost::filesystem::create_directory(root + "/folder");
  ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
  boost::filesystem::create_symlink(root + "/fifo", root + "/link-to-fifo");
  const ReadCase cases[] = {
      {"a file of the limit", root + "/ten.txt", FileRead::Read, ""},
      {"a file beyond it", root + "/eleven.txt", FileRead::TooLarge, "it is larger than 10 bytes (11 bytes)"},
      {"nothing", root + "/missing", FileRead::Missing, std::strerror(ENOENT)},
      {"a folder", root + "/folder", FileRead::Unreadable, "it is a folder"},
      {"a FIFO", root + "/fifo", FileRead::Unreadable, "it is not a regular file"},
      {"a link to a FIFO", root + "/link-to-fifo", FileRead::Unreadable, "it is not a regular file"},
      {"a device", "/dev/zero", FileRead::Unreadable, "it is not a regular file"},
  };
  for (const ReadCase& c : cases) {
    std::string text = "left over";
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::ReadRegularFile(c.path, 10, text, reason), c.read) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    if (c.read == FileRead::Read) {
      EXPECT_EQ(text, std::string(10, 't'));
    }
  }
}

TEST(RegularFile, SizesAreStatedInTheirLargestWholeUnit) {
  EXPECT_EQ(platform::ByteSizeText(1ULL << 30), "1 GiB");
  EXPECT_EQ(platform::ByteSizeText(1ULL << 20), "1 MiB");
  EXPECT_EQ(platform::ByteSizeText(5ULL << 20), "5 MiB");
  EXPECT_EQ(platform::ByteSizeText(64 * 1024), "64 KiB");
  EXPECT_EQ(platform::ByteSizeText(1000), "1000 bytes");
  EXPECT_EQ(platform::ByteSizeText((1ULL << 20) + 1), "1048577 bytes");
}

}  // namespace
