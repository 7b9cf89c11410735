// Every line at info level and above is on disk a moment after it was logged, through either
// logging front, while the program runs on and logs nothing more; a program killed then has lost
// none of it. So is standard output written to a file, as a service manager keeps it. The
// flushing thread runs from the set-up to the tear-down.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "feedwell/core/logging/Logging.h"
#include "foundation/logging/LogFlusher.h"
#include "foundation/logging/utLogging.h"
#include "testing/ChildProcess.h"
#include "testing/FreshLogging.h"
#include "testing/LogFileReading.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

// The threads of this process that carry the flushing thread's name.
int FlushingThreads() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string name = TemporaryFolder::ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
      count += name == std::string(LogFlusher::ThreadName) + "\n" ? 1 : 0;
    }
    ::closedir(tasks);
  }
  return count;
}

TEST(LogOnDisk, AnInfoLineIsInTheFileWhileTheProgramRunsOnAndAfterItIsKilled) {
  for (const char* front : {"feedwell", "foundation"}) {
    SCOPED_TRACE(front);
    TemporaryFolder logs;
    ChildProcess probe({FLUSH_PROBE, logs.Native(), front});
    const std::string file = logs.Native() + "/debug_" + LocalDateText() + "_0.log";
    const auto written = [&] { return ContainsLogLine(ReadLogLines(file), "Main", "info", "the line", probe.Pid()); };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil(written, 20s)) << "the line is on disk while the program runs";
    RecordProperty("seconds_to_disk",
                   std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    probe.Kill();
    EXPECT_TRUE(probe.WaitForExit().has_value());
    EXPECT_TRUE(written()) << "and after the program was killed";
  }
}

TEST(LogOnDisk, StandardOutputInAFileHoldsTheLineWhileTheProgramRunsOnAndAfterItIsKilled) {
  for (const char* front : {"feedwell", "foundation"}) {
    SCOPED_TRACE(front);
    TemporaryFolder logs;
    const std::string output = logs.Native() + "/standard-output";
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ChildProcess probe({FLUSH_PROBE, logs.Native(), front, "console"}, -1, file);
    ::close(file);
    const auto written = [&] {
      return ContainsLogLine(ReadLogLines(output), "Main", "info", "the line", probe.Pid());
    };
    EXPECT_TRUE(WaitUntil(written, 20s)) << "the line is in the file while the program runs";
    probe.Kill();
    EXPECT_TRUE(probe.WaitForExit().has_value());
    EXPECT_TRUE(written()) << "and after the program was killed";
  }
}

TEST(LogOnDisk, TheFlushingThreadRunsFromTheSetUpToTheTearDownOfEitherFront) {
  const struct {
    const char* front;
    bool (*setUp)(const LoggingConfig&);
    bool (*tearDown)();
  } fronts[] = {{"feedwell", [](const LoggingConfig& config) { return StartLogging(config); }, &StopLogging},
                {"foundation", [](const LoggingConfig& config) { return utSetupLogging(config); }, &utDestroyLogging}};
  for (const auto& front : fronts) {
    SCOPED_TRACE(front.front);
    FreshLogging fresh;
    TemporaryFolder logs;
    LoggingConfig config;
    config.folder = FilePath(logs.Native());
    config.console = false;
    EXPECT_EQ(0, FlushingThreads());
    ASSERT_TRUE(front.setUp(config));
    EXPECT_EQ(1, FlushingThreads());
    ASSERT_TRUE(front.setUp(config)) << "a second set-up";
    EXPECT_EQ(1, FlushingThreads()) << "keeps the one thread";
    LogNamed("Main", spdlog::level::info, "before the tear-down");
    ASSERT_TRUE(front.tearDown());
    EXPECT_TRUE(WaitUntil([&] { return FlushingThreads() == 0; }, 20s)) << "the thread has ended";
    const auto lines = ReadLogLines(GetCurrentLogFile().ToUtf8());
    EXPECT_TRUE(ContainsLogLine(lines, "Main", "info", "before the tear-down", ::getpid()));
  }
}

}  // namespace
