#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct WriteCase {
  const char* name;
  std::string path;
  int flags;
  bool opens;
  platform::OpenRefusal refusal;
  int error;  // for a refusal of the system's
};

// Only a regular file is opened, or one that the open makes, and never through a link: a FIFO (with
// or without its other end) and a device are refused unopened or at once, and what a link leads to
// is never touched.
TEST(RegularFile, OpensOnlyARegularFileAndNeverWaits) {
  TemporaryFolder folder;
  const std::string root = folder.Native();
  folder.WriteFile("file", "kept");
  folder.WriteFile("target", "");
  boost::filesystem::create_directory(root + "/folder");
  ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root + "/read-fifo").c_str(), 0600), 0);
  const int reader = ::open((root + "/read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  boost::filesystem::create_symlink(root + "/target", root + "/link-to-file");
  boost::filesystem::create_symlink(root + "/nowhere", root + "/link-to-nothing");
  boost::filesystem::create_symlink("/dev/full", root + "/link-to-device");
  constexpr int kAppend = O_WRONLY | O_APPEND;
  constexpr int kCreate = O_WRONLY | O_APPEND | O_CREAT;
  using platform::OpenRefusal;
  const WriteCase cases[] = {
      {"a regular file", root + "/file", kAppend, true, OpenRefusal::System, 0},
      {"nothing, made", root + "/made", kCreate, true, OpenRefusal::System, 0},
      {"nothing", root + "/missing", kAppend, false, OpenRefusal::System, ENOENT},
      {"a folder", root + "/folder", kCreate, false, OpenRefusal::System, EISDIR},
      {"a FIFO", root + "/fifo", kCreate, false, OpenRefusal::Special, 0},
      {"a FIFO with a reader", root + "/read-fifo", O_RDWR | O_APPEND, false, OpenRefusal::Special, 0},
      {"a FIFO, to read", root + "/fifo", O_RDONLY, false, OpenRefusal::Special, 0},
      {"a device", "/dev/null", kAppend, false, OpenRefusal::Special, 0},
      {"a link to a file", root + "/link-to-file", kCreate, false, OpenRefusal::Link, 0},
      {"a link to nothing", root + "/link-to-nothing", kCreate, false, OpenRefusal::Link, 0},
      {"a link to a device", root + "/link-to-device", kCreate, false, OpenRefusal::Link, 0},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    OpenRefusal refusal = OpenRefusal::System;
    errno = 0;
    const int fd = platform::OpenOnlyRegularFile(c.path.c_str(), c.flags, 0600, refusal);
    const int error = errno;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (!c.opens) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(refusal, c.refusal);
      if (c.error != 0) {
        EXPECT_EQ(error, c.error) << std::strerror(error);
      }
      continue;
    }
    ASSERT_GE(fd, 0) << std::strerror(error);
    EXPECT_EQ(::write(fd, "+", 1), 1);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "not closed on exec";
    ::close(fd);
  }
  EXPECT_EQ(TemporaryFolder::ReadFile(root + "/file"), "kept+");
  EXPECT_EQ(TemporaryFolder::ReadFile(root + "/made"), "+");
  EXPECT_EQ(TemporaryFolder::ReadFile(root + "/target"), "") << "written through the link";
  EXPECT_FALSE(boost::filesystem::exists(root + "/nowhere")) << "made through the link";
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO's reader got something";
  ::close(reader);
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
