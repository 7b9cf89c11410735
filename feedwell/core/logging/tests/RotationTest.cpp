// Rotation at 01:00, with the clock of a child process set by faketime.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/LogFileReading.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

using ::testing::ElementsAre;

// Runs the probe under faketime from the given start time; answers its exit code and output.
int RunProbe(const std::string& start, const std::string& folder, const std::string& scenario,
             std::string& output) {
  const std::string outputFile = folder + "/probe-output";
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::setenv("FAKETIME_NO_CACHE", "1", 1);
    ::setenv("TZ", "UTC", 1);
    // faketime preloads its library ahead of AddressSanitizer's runtime in sanitizer builds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    const std::string logs = folder + "/Logs";
    ::execlp("faketime", "faketime", start.c_str(), ROTATION_PROBE, logs.c_str(), scenario.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A probe that hangs (in the open of a FIFO, say) is ended.
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  output = TemporaryFolder::ReadFile(outputFile);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Messages(const std::string& file) {
  std::vector<std::string> messages;
  for (const std::string& line : ReadLogLines(file)) {
    // Past the third "] ": first brackets, logger, level.
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) at = line.find("] ", at ? at + 2 : 0);
    messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
  }
  return messages;
}

TEST(Rotation, FirstLineAfterOneOpensTheNewDaysFile) {
  TemporaryFolder temp;
  std::string output;
  ASSERT_EQ(RunProbe("2026-12-12 23:59:58", temp.Native(), "overnight", output), 0) << output;
  const std::string logs = temp.Native() + "/Logs/";
  const std::string first = logs + "debug_2026-12-12_0.log";
  const std::string second = logs + "debug_2026-12-13_0.log";
  EXPECT_EQ(output, "new file " + first + "\nnew file " + second + "\ncurrent " + second + "\n");
  EXPECT_THAT(Messages(first), ElementsAre("Setup Logging, logging to " + first, "before midnight",
                                           "after midnight"));
  EXPECT_THAT(Messages(second), ElementsAre("after one", "Destroy Logging"));
}

// A FIFO in the place of the next day's file is passed over at once: the first line after one goes
// to the next name.
TEST(Rotation, AFifoInTheNextDaysPlaceIsPassedOver) {
  TemporaryFolder temp;
  std::string output;
  ASSERT_EQ(RunProbe("2026-12-12 23:59:58", temp.Native(), "fifo-overnight", output), 0) << output;
  const std::string logs = temp.Native() + "/Logs/";
  const std::string first = logs + "debug_2026-12-12_0.log";
  const std::string second = logs + "debug_2026-12-13_1.log";
  EXPECT_EQ(output, "new file " + first + "\nnew file " + second + "\ncurrent " + second + "\n");
  EXPECT_THAT(Messages(first), ElementsAre("Setup Logging, logging to " + first, "before midnight"));
  const std::vector<std::string> messages = Messages(second);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "after one");
  EXPECT_EQ(messages.back(), "Destroy Logging");
}

TEST(Rotation, AStartAfterMidnightKeepsItsFileAtOne) {
  TemporaryFolder temp;
  std::string output;
  ASSERT_EQ(RunProbe("2026-12-13 00:30:00", temp.Native(), "after-midnight", output), 0) << output;
  const std::string file = temp.Native() + "/Logs/debug_2026-12-13_0.log";
  EXPECT_EQ(output, "new file " + file + "\ncurrent " + file + "\n")
      << "the same file named again is no new file";
  EXPECT_THAT(Messages(file),
              ElementsAre("Setup Logging, logging to " + file, "started after midnight",
                          "after one", "Destroy Logging"));
}

}  // namespace
