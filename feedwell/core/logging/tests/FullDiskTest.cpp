// A Logs folder on a disk that fills while the program logs, a real file system of its own: the
// failure is told once, with the file and the system's reason, standard output keeps every line,
// and once there is room again the file takes lines again, says what it lacks, and that is told
// once too. The C library drops what its buffer held when a write fails and then reports a flush of
// the empty buffer as a success, so nothing of this shows unless the log watches its file.
#include <chrono>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feedwell/core/logging/Logging.h"
#include "testing/FreshLogging.h"
#include "testing/LogFileReading.h"
#include "testing/OtherUser.h"
#include "testing/PrivateTmpfs.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The notices for the user, once there are any within the bound; waits the whole bound for none.
std::vector<std::string> NoticesWithin(std::chrono::milliseconds bound) {
  std::vector<std::string> notices;
  WaitUntil(
      [&] {
        for (std::string& notice : TakeLogFileNotices()) notices.push_back(std::move(notice));
        return !notices.empty();
      },
      bound);
  return notices;
}

// What the process writes to standard output while it lives; shown when the test ends before it
// was taken, since the test's failures are among it.
class StandardOutput {
 public:
  StandardOutput() { ::testing::internal::CaptureStdout(); }
  ~StandardOutput() {
    if (!taken_) std::cout << ::testing::internal::GetCapturedStdout();
  }
  std::string Take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

TEST(FullLogDisk, IsToldOnceWithWhereAndWhyAndAgainWithWhatIsMissingOnceTheFileCanBeWritten) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a file system of its own needs root";
  FreshLogging fresh;
  TemporaryFolder home;
  const std::string logs = home.Native() + "/Logs";
  boost::filesystem::create_directory(logs);
  PrivateTmpfs disk(logs, "size=64k,nr_inodes=32,mode=0700");
  StandardOutput output;
  ASSERT_TRUE(StartLogging(FilePath(logs), "debug_{}"));
  const std::string file = GetCurrentLogFile().ToUtf8();
  LogNamed("Main", spdlog::level::info, "before the disk is full");
  FlushAllLoggers();

  disk.Fill();
  for (int line = 0; line < 100; ++line) LogNamed("Main", spdlog::level::info, "while it is full " + std::to_string(line));
  const std::string failed = "The log file " + file +
                             " cannot be written: No space left on device. Until it can be, the log goes to "
                             "standard output only.";
  EXPECT_THAT(NoticesWithin(10s), ElementsAre(failed));
  // More lines, and the tries again meanwhile, tell nothing more.
  for (int line = 100; line < 200; ++line) LogNamed("Main", spdlog::level::info, "while it is full " + std::to_string(line));
  FlushAllLoggers();
  EXPECT_THAT(NoticesWithin(2s), ElementsAre());

  disk.FreeRoom();
  const std::string missing = R"(up to [0-9]+ lines logged from [0-9:]{8} to [0-9:]{8} are missing)";
  const std::vector<std::string> writable = NoticesWithin(10s);
  EXPECT_THAT(writable, ElementsAre(MatchesRegex("The log file " + Escaped(file) + " can be written again; " +
                                                 missing + R"( from it \(No space left on device\)\.)")));
  LogNamed("Main", spdlog::level::info, "once there is room again");
  FlushAllLoggers();
  EXPECT_THAT(NoticesWithin(1s), ElementsAre()) << "told once";

  // The file holds the lines it took before it was full (its last page had room for some), the
  // last of them perhaps cut, then on a line of its own the note of what is missing, and goes on.
  const std::vector<std::string> lines = ReadLogLines(file);
  ASSERT_GE(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_THAT(lines[1], MatchesRegex(LogLinePattern("Main", "info", "before the disk is full")));
  const std::size_t note = lines.size() - 2;
  EXPECT_THAT(lines[note], MatchesRegex(R"(\[[^]]+\] \[Logging\] \[warning\] The log file could not be written \(No )"
                                        R"(space left on device\): )" +
                                        missing + " here\\."));
  EXPECT_THAT(lines.back(), MatchesRegex(LogLinePattern("Main", "info", "once there is room again")));
  for (std::size_t line = 2; line < note; ++line) {
    const bool whole = std::regex_match(lines[line], std::regex(LogLinePattern("Main", "info", "while it is full " + std::to_string(line - 2))));
    EXPECT_TRUE(whole || (line + 1 == note && lines[line].rfind("[", 0) == 0)) << "a whole line taken, or the last one cut: " << lines[line];
  }

  // Standard output has had every line, and what became of the file.
  StopLogging();
  const std::string out = output.Take();
  for (int line = 0; line < 200; ++line)
    EXPECT_NE(out.find("[Main] [info] while it is full " + std::to_string(line) + "\r\n"), std::string::npos) << line;
  EXPECT_NE(out.find("[Logging] [error] " + failed + "\r\n"), std::string::npos) << out;
  if (!writable.empty()) {
    EXPECT_NE(out.find("[Logging] [warning] " + writable[0] + "\r\n"), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("Error from logging"), std::string::npos) << out;
}

}  // namespace
