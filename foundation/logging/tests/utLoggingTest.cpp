// Logging state is process-wide: every case starts from a fresh state.
#include "foundation/logging/utLogging.h"

#include <algorithm>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "testing/FreshLogging.h"
#include "testing/LogFileReading.h"
#include "testing/SimultaneousCalls.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The console is off, so the day file is the only place a case's lines can go and nothing lands in
// the test program's own output.
LoggingConfig FileOnly(const std::string& folder, const std::string& pattern = "debug_{}") {
  LoggingConfig config;
  config.folder = FilePath(folder);
  config.pattern = pattern;
  config.console = false;
  return config;
}

// Expected path for the date at the moment of this call: stem "debug_" and index 0 give
// "<folder>/debug_2026-12-13_0.log". A case that runs over midnight would compare two different
// days, hence the date guards in several cases.
std::string DayFile(const std::string& folder, const std::string& stem, int index) {
  return folder + "/" + stem + LocalDateText() + "_" + std::to_string(index) + ".log";
}

::testing::Matcher<const std::string&> Line(const std::string& logger, const std::string& level,
                                            const std::string& message) {
  // MatchesRegex has to match the whole line, so text before or after the expected entry fails the
  // comparison too.
  return MatchesRegex(LogLinePattern(logger, level, message));
}

// Sub-folders are listed as well as files. A directory iterator gives no fixed order, so the names
// are sorted before anyone compares them.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// gtest builds a new fixture object for each case, so fresh_ exists before the body runs and
// outlives the body's locals, the TemporaryFolder among them.
class utLogging : public ::testing::Test {
 private:
  FreshLogging fresh_;
};

TEST_F(utLogging, DayFileNameAndLineFormat) {
  TemporaryFolder temp;
  const std::string folder = temp.Native() + "/Logs";
  // Read before the set-up and compared again after it: when both agree, the engine named its file
  // on that same day.
  const std::string date = LocalDateText();
  ASSERT_TRUE(utSetupLogging(FileOnly(folder)));
  if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
  const std::string file = DayFile(folder, "debug_", 0);
  EXPECT_EQ(utGetCurrentLogFile().ToUtf8(), file);
  EXPECT_EQ(utGetLogFilePath().ToUtf8(), file);

  utLogInfoToCategory("Main", L"Controller confirmed");
  utLogTextToCategory("Main", 3, "Careful");
  // Level 1 is spdlog's debug, below the default level info. Level 7 further down lies beyond
  // spdlog's last level (6, off). Neither may leave a line.
  utLogToCategory("Main", 1, L"debug lines are dropped");
  utLogErrorToCategory("Serial", L"Port lost");
  utLogToCategory("Main", 7, L"no such level");
  utFlushLogs();
  // ElementsAre wants exactly these four lines in this order, so a dropped message that slipped
  // through would show up as an extra element.
  EXPECT_THAT(
      ReadLogLines(file),
      ElementsAre(Line("Logging", "info", "Setup Logging, logging to " + file),
                  Line("Main", "info", "Controller confirmed"), Line("Main", "warning", "Careful"),
                  Line("Serial", "error", "Port lost")));
  EXPECT_THAT(ReadLogLines(file).front(),
              MatchesRegex("\\[" + date + " [0-9:.]+ [0-9]+\\] \\[Logging\\] .*"));

  EXPECT_TRUE(utDestroyLogging());
  // The tear-down drops the shared sink, and under this front's rules a request without one gets
  // null, not a console logger.
  EXPECT_EQ(utGetCategoryLogger("Main"), nullptr);
  utLogInfoToCategory("Main", L"after tear-down");
  utFlushLogs();
  const auto lines = ReadLogLines(file);
  // The four lines from before plus the tear-down's own; the message logged afterwards must not
  // have reached the file.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_THAT(lines.back(), Line("Logging", "info", "Destroy Logging"));
}

TEST_F(utLogging, NothingHappensBeforeSetup) {
  EXPECT_EQ(utGetCategoryLogger("Main"), nullptr);
  utLogInfoToCategory("Main", L"nobody hears this");
  utLogFormatToCategory("Main", 2, "port {}", std::string("x"));
  utFlushLogs();
  EXPECT_TRUE(utGetCurrentLogFile().IsEmpty());
  EXPECT_TRUE(utGetLogFilePath().IsEmpty());
  // The function hands over a heap-allocated shared_ptr that the caller must delete. The holder
  // exists even when there is no logger; only the pointer inside it is null.
  std::unique_ptr<std::shared_ptr<spdlog::logger>> holder(utGetCategoryLoggerPtr("Main"));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(*holder, nullptr);
}

TEST_F(utLogging, RefusedFormatsTouchNothing) {
  TemporaryFolder temp;
  const std::string folder = temp.Native() + "/never-made";
  // No "{}", two of them, and an empty pattern: each is refused before the folder is created,
  // which the exists check below relies on.
  for (const std::string pattern : {"debug", "a{}b{}", ""}) {
    EXPECT_FALSE(utSetupLogging(FileOnly(folder, pattern))) << pattern;
  }
  EXPECT_FALSE(fs::exists(folder));
  const std::string file = temp.WriteFile("a-file", "").string();
  // A folder cannot be made beneath a regular file. With the console off too, no shared sink is
  // installed, so the logger request still yields null.
  EXPECT_FALSE(utSetupLogging(FileOnly(file + "/Logs")));
  EXPECT_EQ(utGetCategoryLogger("Main"), nullptr);
}

TEST_F(utLogging, NextIndexWhenANameCannotBeOpened) {
  TemporaryFolder temp;
  const std::string folder = temp.Native();
  const std::string date = LocalDateText();
  fs::create_directory(DayFile(folder, "debug_", 0));  // a folder where the file would go
  ASSERT_TRUE(utSetupLogging(FileOnly(folder)));
  if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(utGetCurrentLogFile().ToUtf8(), DayFile(folder, "debug_", 1));
  EXPECT_TRUE(fs::is_regular_file(DayFile(folder, "debug_", 1)));
}

TEST_F(utLogging, SetupFailsWhenElevenNamesAreBlocked) {
  TemporaryFolder temp;
  const std::string folder = temp.Native();
  // Indexes 0 to 10 are all the names the engine tries, so blocking these eleven leaves it none to
  // open.
  for (int index = 0; index <= 10; ++index) fs::create_directory(DayFile(folder, "debug_", index));
  EXPECT_FALSE(utSetupLogging(FileOnly(folder)));
  EXPECT_EQ(utGetCategoryLogger("Main"), nullptr) << "no sink was installed";
  EXPECT_TRUE(utGetCurrentLogFile().IsEmpty());
}

TEST_F(utLogging, FormatWithExtensionStillWritesDotLog) {
  TemporaryFolder temp;
  // The pattern's own extension gives way to ".log": "x_{}.txt" becomes "x_2026-12-13_0.log".
  ASSERT_TRUE(utSetupLogging(FileOnly(temp.Native(), "x_{}.txt")));
  EXPECT_EQ(utGetCurrentLogFile().ToUtf8(), DayFile(temp.Native(), "x_", 0));
}

TEST_F(utLogging, BracesAreTextInFoldersAndMessages) {
  TemporaryFolder temp;
  // The once-only rule for "{}" applies to the pattern, not the folder. The full base holds two
  // here, and only the last is replaced, so the folder keeps its braces.
  const std::string folder = temp.Native() + "/we{ir}d {} {:x}";
  ASSERT_TRUE(utSetupLogging(FileOnly(folder)));
  const std::string file = DayFile(folder, "debug_", 0);
  EXPECT_EQ(utGetCurrentLogFile().ToUtf8(), file);

  utLogInfoToCategory("Main", L"G-code {unpaired and {named}");
  utLogTextToCategory("Main", 2, "}{");
  utLogFormatToCategory("Main", 2, L"{} lines", std::uint32_t{42});
  // 2 to the power 40 does not fit in 32 bits, so a narrowed argument would print a different
  // number.
  utLogFormatToCategory("Main", 2, L"{} bytes", std::uint64_t{1} << 40);
  utLogFormatToCategory("Main", 2, L"job {}", std::wstring(L"caf\u00e9 {x}"));
  utLogFormatToCategory("Main", 2, "port {}", std::string("/dev/ttyUSB0"));
  // "q" is no valid format type for an integer, so formatting fails at run time. The failure
  // becomes an error line on the engine's category and does not reach the caller.
  utLogFormatToCategory("Main", 2, L"bad {:q}", std::uint32_t{1});
  utFlushLogs();
  const auto lines = ReadLogLines(file);
  // The set-up line at index 0, then one line for each of the seven calls.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_THAT(lines[1], Line("Main", "info", "G-code {unpaired and {named}"));
  EXPECT_THAT(lines[2], Line("Main", "info", "}{"));
  EXPECT_THAT(lines[3], Line("Main", "info", "42 lines"));
  EXPECT_THAT(lines[4], Line("Main", "info", "1099511627776 bytes"));
  EXPECT_THAT(lines[5], Line("Main", "info", "job caf\xC3\xA9 {x}"));
  EXPECT_THAT(lines[6], Line("Main", "info", "port /dev/ttyUSB0"));
  EXPECT_THAT(lines[7], MatchesRegex(".*\\[Logging\\] \\[error\\] Error from logging: .+"));
}

TEST_F(utLogging, EmptyFolderWritesNoFile) {
  LoggingConfig config;
  config.console = false;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(utSetupLogging(config));
  utLogInfoToCategory("Main", L"nowhere");
  utFlushLogs();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(utGetCurrentLogFile().IsEmpty());
  // A set-up with no target still installs a shared sink, so loggers exist, unlike before any
  // set-up.
  EXPECT_NE(utGetCategoryLogger("Main"), nullptr);
}

TEST_F(utLogging, ConsoleGetsTheSameLines) {
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(utSetupLogging(FilePath(), "debug_{}"));
  utLogInfoToCategory("Main", L"to the console");
  utFlushLogs();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // With no folder the set-up line names no file. Both lines end with CR LF on standard output
  // too.
  EXPECT_THAT(out, MatchesRegex("\\[[^]]+\\] \\[Logging\\] \\[info\\] Setup Logging\r\n"
                                "\\[[^]]+\\] \\[Main\\] \\[info\\] to the console\r\n"));
}

TEST_F(utLogging, PruningKeepsTheSevenNewestAndLeavesDecoys) {
  TemporaryFolder temp;
  const fs::path folder = temp.Path();
  std::vector<std::string> expected;
  for (int day = 1; day <= 9; ++day) {
    const std::string name = "debug_2020-01-0" + std::to_string(day) + "_0.log";
    // Write times run against the names, so that only the times can give the order.
    TemporaryFolder::SetWriteTime(temp.WriteFile(name, "x"), 1600000000 - day * 1000);
    // Day 1 has the newest time (1599999000) and day 9 the oldest (1599991000), so days 8 and 9
    // are the two to go.
    if (day <= 7) expected.push_back(name);
  }
  // Each name misses the pattern in its own way: no date, no valid date, another stem, text after
  // ".log", text before the stem. Their write time is the oldest here, so a wrong match would be
  // deleted first.
  const std::vector<std::string> decoys = {"debug_.log", "debug_x.log", "other_2023-06-15_0.log",
                                           "debug_2020-01-01_0.log.bak", "xdebug_2020-01-01_0.log"};
  for (const std::string& decoy : decoys) {
    TemporaryFolder::SetWriteTime(temp.WriteFile(decoy, "x"), 1000);
    expected.push_back(decoy);
  }
  fs::create_directory(folder / "debug_1999-01-01_0.log");
  expected.push_back("debug_1999-01-01_0.log");
  // Today's file stands beside seven old ones, so the set-up's pruning does not count it among the
  // seven kept.
  expected.push_back("debug_" + LocalDateText() + "_0.log");
  std::sort(expected.begin(), expected.end());

  ASSERT_TRUE(utSetupLogging(FileOnly(temp.Native())));
  EXPECT_EQ(FileNames(folder), expected);
}

TEST_F(utLogging, PruningTakesTheFormatLiterally) {
  TemporaryFolder temp;
  for (int day = 1; day <= 8; ++day) {
    TemporaryFolder::SetWriteTime(
        temp.WriteFile("log+2020-01-0" + std::to_string(day) + "_0.log", "x"), 1600000000 + day);
  }
  // Read as a regular expression, "log+" would match these and not the files above.
  TemporaryFolder::SetWriteTime(temp.WriteFile("logg2020-01-01_0.log", "x"), 1);
  TemporaryFolder::SetWriteTime(temp.WriteFile("log2020-01-01_0.log", "x"), 1);

  utPruneOldLogs(FilePath(temp.Native()), "log+{}");
  const auto names = FileNames(temp.Path());
  // Eight matching files less the oldest (day 1), plus the two that do not match: 8 - 1 + 2 = 9.
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "log+2020-01-01_0.log"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "logg2020-01-01_0.log"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "log2020-01-01_0.log"), 1);

  // A folder that does not exist must be taken quietly; an exception here would fail the case.
  utPruneOldLogs(FilePath(temp.Native() + "/missing"), "log+{}");
}

TEST_F(utLogging, TwoThreadsAskingForOneNameGetOneLogger) {
  LoggingConfig config;
  config.console = false;
  ASSERT_TRUE(utSetupLogging(config));
  for (int round = 0; round < 200; ++round) {
    // Only the first request for a name creates a logger, so each round needs a new name to race
    // on the creation again.
    const std::string name = "Race" + std::to_string(round);
    const auto [first, second] =
        CallFromTwoThreadsAtOnce([&] { return utGetCategoryLogger(name); });
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first, second) << name;
  }
}

TEST_F(utLogging, DailyFileNames) {
  const std::string date = LocalDateText();
  const std::string name = utGetDailyLogFileName("debug_{}", true);
  const std::string bare = utGetDailyLogFileName("/a{b}/debug_{}", false);
  if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(name, "debug_" + date + "_0.log");
  EXPECT_EQ(bare, "/a{b}/debug_" + date + "_0");
  // Without "{}" this function returns an empty string, while FormatDailyLogFileName lets the
  // exception through.
  EXPECT_EQ(utGetDailyLogFileName("debug", true), "");
  EXPECT_THROW(FormatDailyLogFileName("debug", true), std::invalid_argument);
}

TEST_F(utLogging, ErrorHandlerLogsOnTheLoggingCategory) {
  TemporaryFolder temp;
  ASSERT_TRUE(utSetupLogging(FileOnly(temp.Native())));
  utLogErrorHandler("disk full");
  utFlushLogs();
  // The path comes from the engine and not from DayFile, so a change of date before the check
  // needs no guard.
  const auto lines = ReadLogLines(utGetCurrentLogFile().ToUtf8());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], Line("Logging", "error", "Error from logging: disk full"));
}

}  // namespace
