// Logging state is process-wide: every case starts from a fresh state.
#include "feedwell/core/logging/Logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include "feedwell/core/logging/LogInfo.h"
#include "foundation/logging/LoggingEngine.h"
#include "foundation/logging/utLogging.h"
#include "support/text/TextConversions.h"
#include "testing/FreshLogging.h"
#include "testing/LogFileReading.h"
#include "testing/SimultaneousCalls.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

LoggingConfig FileOnly(const std::string& folder) {
  LoggingConfig config;
  config.folder = FilePath(folder);
  config.console = false;
  return config;
}

std::string DayFile(const std::string& folder, int index) {
  return folder + "/debug_" + LocalDateText() + "_" + std::to_string(index) + ".log";
}

::testing::Matcher<const std::string&> Line(const std::string& logger, const std::string& level,
                                            const std::string& message) {
  return MatchesRegex(LogLinePattern(logger, level, message));
}

// The lines written to standard output, each without its CR LF.
std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find("\r\n", start);
    lines.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 2;
  }
  return lines;
}

class Logging : public ::testing::Test {
 private:
  FreshLogging fresh_;
};

TEST_F(Logging, ConfigDefaults) {
  const LoggingConfig config;
  EXPECT_TRUE(config.folder.IsEmpty());
  EXPECT_EQ(config.pattern, "debug_{}");
  EXPECT_TRUE(config.console);
}

TEST_F(Logging, DefaultConsoleLoggerBeforeStartNothingAfterStop) {
  const auto before = GetLogger("Main").lock();
  ASSERT_NE(before, nullptr) << "spdlog's default logger";
  EXPECT_EQ(before->name(), "");
  EXPECT_FALSE(HasLogSink());

  TemporaryFolder temp;
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native())));
  const std::string file = GetCurrentLogFile().ToUtf8();
  EXPECT_EQ(GetLogger("Main").lock()->name(), "Main");
  ASSERT_TRUE(StopLogging());
  EXPECT_FALSE(HasLogSink());
  EXPECT_EQ(GetLogger("Main").lock(), nullptr);
  LogInfo("Main", L"dropped");
  LogNamed("Main", spdlog::level::err, "dropped");
  FlushAllLoggers();
  const auto lines = ReadLogLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines.back(), Line("Logging", "info", "Destroy Logging"));
}

TEST_F(Logging, StartsAgainAfterStop) {
  TemporaryFolder temp;
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native())));
  ASSERT_TRUE(StopLogging());
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native())));
  const auto logger = GetLogger("Main").lock();
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->name(), "Main");
  logger->info("after restart");
  logger->debug("still below the level");
  FlushAllLoggers();
  const auto lines = ReadLogLines(GetCurrentLogFile().ToUtf8());
  EXPECT_THAT(lines.back(), Line("Main", "info", "after restart"));
  ASSERT_TRUE(StopLogging());
}

TEST_F(Logging, LinesFormatLevelsAndFlushing) {
  TemporaryFolder temp;
  const std::string date = LocalDateText();
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native() + "/Logs")));
  if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
  const std::string file = DayFile(temp.Native() + "/Logs", 0);
  ASSERT_EQ(GetCurrentLogFile().ToUtf8(), file);

  if (auto log = GetLogger("Main").lock()) log->info("Controller confirmed");
  if (auto log = GetLogger("Main").lock()) log->debug("never written");
  if (auto log = GetLogger("SerialPort").lock()) log->warn("Port {} lost", "/dev/ttyUSB0");
  EXPECT_THAT(ReadLogLines(file),
              ElementsAre(Line("Logging", "info", "Setup Logging, logging to " + file),
                          Line("Main", "info", "Controller confirmed"),
                          Line("SerialPort", "warning", "Port /dev/ttyUSB0 lost")))
      << "a warning flushes at once";

  LogInfo("SPE", L"Serial port list refreshed {0} {");
  LogInfo("SPE", nullptr);
  LogNamed("App", spdlog::level::info, "text {as it stands}");
  LogNamed("App", spdlog::level::err, "Started {}", std::string("Feedwell"));
  LogNamed("App", spdlog::level::info, "bad {:q}", 1);
  FlushAllLoggers();
  const auto lines = ReadLogLines(file);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_THAT(lines[3], Line("SPE", "info", "Serial port list refreshed {0} {"));
  EXPECT_THAT(lines[4], Line("SPE", "info", ""));
  EXPECT_THAT(lines[5], Line("App", "info", "text {as it stands}"));
  EXPECT_THAT(lines[6], Line("App", "error", "Started Feedwell"));
  EXPECT_THAT(lines[7], MatchesRegex(".*\\[Logging\\] \\[error\\] Error from logging: .+"))
      << "a format that fmt rejects loses its line";
}

TEST_F(Logging, StartAppendsToTheDaysFile) {
  TemporaryFolder temp;
  const std::string date = LocalDateText();
  const std::string file = DayFile(temp.Native(), 0);
  temp.WriteFile(fs::path(file).filename().string(), "earlier run\r\n");
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native())));
  if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
  FlushAllLoggers();
  const auto lines = ReadLogLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_THAT(lines[1], Line("Logging", "info", "Setup Logging, logging to " + file));
}

TEST_F(Logging, RefusedPatternsChangeNothing) {
  TemporaryFolder temp;
  for (int day = 1; day <= 8; ++day) {
    temp.WriteFile("debug_2020-01-0" + std::to_string(day) + "_0.log", "");
  }
  for (const std::string pattern : {"debug", "a{}b{}"}) {
    LoggingConfig config = FileOnly(temp.Native() + "/sub");
    config.pattern = pattern;
    EXPECT_FALSE(StartLogging(config)) << pattern;
    config.folder = FilePath(temp.Native());
    EXPECT_FALSE(StartLogging(config)) << pattern;
  }
  EXPECT_FALSE(fs::exists(temp.Path() / "sub"));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 8)
      << "nothing pruned";
  EXPECT_FALSE(HasLogSink());
  EXPECT_NE(GetLogger("Main").lock(), nullptr) << "the console flag was never set";
}

TEST_F(Logging, BlockedNameMovesToTheNextIndexAndNotifies) {
  TemporaryFolder temp;
  const std::string date = LocalDateText();
  fs::create_directory(DayFile(temp.Native(), 0));
  std::vector<std::string> notified;
  SetNewLogFileCallback([&](const FilePath& file) { notified.push_back(file.ToUtf8()); });
  ASSERT_TRUE(HasNewLogFileCallback());
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native())));
  if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(GetCurrentLogFile().ToUtf8(), DayFile(temp.Native(), 1));
  EXPECT_THAT(notified, ElementsAre(DayFile(temp.Native(), 1)));
  EXPECT_EQ(MakeDailyLogFileName("debug_{}", true), "debug_" + date + "_1.log")
      << "the present index";

  NotifyNewLogFile();
  EXPECT_EQ(notified.size(), 2u);
  ClearNewLogFileCallback();
  EXPECT_FALSE(HasNewLogFileCallback());
  EXPECT_THROW(NotifyNewLogFile(), std::bad_function_call);
}

// No day file opens under any of the eleven names: the start fails, and says so once, for the user.
TEST_F(Logging, ElevenBlockedNamesFailTheStart) {
  TemporaryFolder temp;
  for (int index = 0; index <= 10; ++index) fs::create_directory(DayFile(temp.Native(), index));
  EXPECT_FALSE(StartLogging(FileOnly(temp.Native())));
  EXPECT_THAT(TakeLogFileNotices(), ElementsAre("No log file can be opened in " + temp.Native() +
                                                ": Is a directory. Until the program starts again, nothing is logged."));
  EXPECT_THAT(TakeLogFileNotices(), ElementsAre());
  EXPECT_FALSE(HasLogSink());
  EXPECT_EQ(GetLogger("Main").lock(), nullptr) << "console off: an empty handle";
  EXPECT_EQ(MakeDailyLogFileName("debug_{}", false), "debug_" + LocalDateText() + "_0")
      << "the index is back at 0";
  EXPECT_EQ(MakeDailyLogFileName("debug", false), "");

  LoggingConfig config = FileOnly(temp.Native());
  config.console = true;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(StartLogging(config));
  const std::string told = "No log file can be opened in " + temp.Native() +
                           ": Is a directory. Until the program starts again, the log goes to standard output only.";
  EXPECT_THAT(TakeLogFileNotices(), ElementsAre(told));
  LogInfo("Main", L"on standard output");
  EXPECT_THAT(OutputLines(::testing::internal::GetCapturedStdout()),
              ElementsAre(Line("Logging", "error", told), Line("Main", "info", "on standard output")))
      << "logged, and every line keeps its logger's name";
}

// Whatever stands in the place of the day's file that is no regular file is passed over without
// waiting in its open (a FIFO without a reader would hold the start for ever) and without writing
// through it: the next name takes the lines, and the user learns why.
TEST_F(Logging, ADayFileThatIsNoRegularFileIsPassedOverAtOnceAndTold) {
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& folder)> make;
    std::string why;
  } cases[] = {
      {"a FIFO", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "Not a regular file"},
      {"a link to a device", [](const std::string& path, const std::string&) { fs::create_symlink("/dev/full", path); },
       "Is a symbolic link"},
      {"a link to a file",
       [](const std::string& path, const std::string& folder) {
         std::ofstream(folder + "/elsewhere").close();
         fs::create_symlink(folder + "/elsewhere", path);
       },
       "Is a symbolic link"},
      {"a link to nothing",
       [](const std::string& path, const std::string& folder) { fs::create_symlink(folder + "/nowhere", path); },
       "Is a symbolic link"},
      {"a folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshLogging fresh;
    TemporaryFolder temp;
    const std::string date = LocalDateText();
    const std::string first = DayFile(temp.Native(), 0);
    c.make(first, temp.Native());
    std::future<bool> started = std::async(std::launch::async, [&] { return StartLogging(FileOnly(temp.Native())); });
    if (started.wait_for(ForThisBuild(std::chrono::seconds(10))) != std::future_status::ready) {
      // The open waits for a reader: one comes, so that the test can end.
      const int reader = ::open(first.c_str(), O_RDONLY | O_NONBLOCK);
      started.wait();
      if (reader >= 0) ::close(reader);
      ADD_FAILURE() << "the start waited in the open of the day's file";
      continue;
    }
    ASSERT_TRUE(started.get());
    if (LocalDateText() != date) GTEST_SKIP() << "the date changed during the test";
    const std::string second = DayFile(temp.Native(), 1);
    EXPECT_EQ(GetCurrentLogFile().ToUtf8(), second);
    std::vector<std::string> notices;
    EXPECT_TRUE(WaitUntil([&] {
      for (std::string& notice : TakeLogFileNotices()) notices.push_back(std::move(notice));
      return !notices.empty();
    }, std::chrono::seconds(10)));
    const std::string told = "The log goes to " + second + ", since " + first + " cannot be opened: " + c.why + ".";
    EXPECT_THAT(notices, ElementsAre(told));
    FlushAllLoggers();
    EXPECT_THAT(ReadLogLines(second), ElementsAre(Line("Logging", "info", "Setup Logging, logging to " + second),
                                                  Line("Logging", "warning", told)));
    if (fs::exists(temp.Path() / "elsewhere")) {
      EXPECT_EQ(fs::file_size(temp.Path() / "elsewhere"), 0u) << "the log was written through the link";
    }
    EXPECT_FALSE(fs::exists(temp.Path() / "nowhere")) << "a file was made through the link";
  }
}

// A Logs folder that is no folder (a link to a device or to a file) holds no day file: the user is
// told why, in the log too, and standard output keeps every line with its logger's name.
TEST_F(Logging, ALogsFolderThatIsNoFolderIsToldAndStandardOutputKeepsEveryLine) {
  TemporaryFolder temp;
  std::ofstream(temp.Native() + "/a-file").close();
  for (const std::string& target : {std::string("/dev/full"), temp.Native() + "/a-file"}) {
    SCOPED_TRACE(target);
    FreshLogging fresh;
    const std::string logs = temp.Native() + "/Logs";
    fs::remove(logs);
    fs::create_symlink(target, logs);
    LoggingConfig config;
    config.folder = FilePath(logs);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(StartLogging(config));
    LogInfo("Main", L"Controller confirmed");
    FlushAllLoggers();
    const std::string told = "No log file can be opened in " + logs +
                             ": Not a directory. Until the program starts again, the log goes to standard output only.";
    EXPECT_THAT(OutputLines(::testing::internal::GetCapturedStdout()),
                ElementsAre(Line("Logging", "error", told), Line("Main", "info", "Controller confirmed")));
    EXPECT_THAT(TakeLogFileNotices(), ElementsAre(told));
    EXPECT_TRUE(GetCurrentLogFile().IsEmpty());
  }
  EXPECT_EQ(fs::file_size(temp.Path() / "a-file"), 0u);
}

TEST_F(Logging, ConsoleOutput) {
  ::testing::internal::CaptureStdout();
  TemporaryFolder temp;
  ASSERT_TRUE(StartLogging(FilePath(temp.Native()), "debug_{}"));
  LogInfo("Main", L"Controller confirmed");
  FlushAllLoggers();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out,
              MatchesRegex("\\[[^]]+\\] \\[Logging\\] \\[info\\] Setup Logging, logging to "
                           ".*\r\n\\[[^]]+\\] \\[Main\\] \\[info\\] Controller confirmed\r\n"));
}

// However long a message, and whoever logs it (either front, before the set-up too), its entry holds
// at most kMaxEntryBytes of it, cut where a character begins, and says how long it was: in the day
// file and on standard output alike.
TEST_F(Logging, EveryEntryIsBoundedInEverySink) {
  constexpr std::size_t kBound = LoggingEngine::kMaxEntryBytes;
  const std::string huge(4 << 20, 'h');
  // One byte and then two-byte characters: the bound falls inside one of them.
  std::string accented = "a";
  for (std::size_t i = 0; i < kBound; ++i) accented += "\xc3\xa9";
  const auto expectBounded = [&](const std::string& entry, std::size_t length) {
    const std::string note = " [... cut: the entry held " + std::to_string(length) + " bytes]";
    ASSERT_GE(entry.size(), note.size());
    EXPECT_LE(entry.size(), kBound + 100 + note.size());
    EXPECT_EQ(entry.substr(entry.size() - note.size()), note);
    EXPECT_FALSE(Utf8ToWide(entry).empty()) << "cut inside a character";
  };

  ::testing::internal::CaptureStdout();
  if (auto log = GetLogger("Main").lock()) log->info("{}", huge);
  std::string out = ::testing::internal::GetCapturedStdout();
  expectBounded(out.substr(0, out.find_last_not_of("\r\n") + 1), huge.size());

  TemporaryFolder temp;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(StartLogging(FilePath(temp.Native()), "debug_{}"));
  if (auto log = GetLogger("Main").lock()) log->info("name {}", huge);
  LogNamed("Main", spdlog::level::warn, accented);
  utLogTextToCategory("Dialog", 2, huge.c_str());
  FlushAllLoggers();
  out = ::testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = ReadLogLines(GetCurrentLogFile().ToUtf8());
  std::vector<std::string> printed;
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find("\r\n", start);
    printed.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 2;
  }
  const std::vector<std::string>* const sinks[] = {&lines, &printed};
  for (const auto* sink : sinks) {
    ASSERT_EQ(sink->size(), 4u) << "Setup Logging and the three entries";
    expectBounded((*sink)[1], huge.size() + 5);
    expectBounded((*sink)[2], accented.size());
    expectBounded((*sink)[3], huge.size());
  }
}

TEST_F(Logging, TwoThreadsAskingForOneNameGetOneLogger) {
  LoggingConfig config;
  config.console = false;
  ASSERT_TRUE(StartLogging(config));
  for (int round = 0; round < 200; ++round) {
    const std::string name = "Race" + std::to_string(round);
    const auto [first, second] = CallFromTwoThreadsAtOnce([&] { return GetLogger(name).lock(); });
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first, second) << name;
  }
  std::unique_ptr<std::weak_ptr<spdlog::logger>> handle(NewLoggerHandle("Race0"));
  EXPECT_EQ(handle->lock(), GetLogger("Race0").lock());
}

TEST_F(Logging, ReplacedSinkReachesOnlyNewLoggers) {
  LoggingConfig config;
  config.console = false;
  ASSERT_TRUE(StartLogging(config));
  const auto old = GetLogger("Old").lock();

  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  sink->add_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
  SetLogSink(sink);
  ASSERT_TRUE(HasLogSink());
  if (auto log = GetLogger("New").lock()) log->info("to the new sink");
  old->info("to the old sinks");
  EXPECT_THAT(captured.str(), MatchesRegex(".*\\[New\\] \\[info\\] to the new sink\r\n"));

  ResetLogSink();
  EXPECT_FALSE(HasLogSink());
  EXPECT_EQ(GetLogger("Other").lock(), nullptr);
}

TEST_F(Logging, ErrorHandler) {
  TemporaryFolder temp;
  ASSERT_TRUE(StartLogging(FileOnly(temp.Native())));
  LogErrorHandler("Failed writing to file x");
  const auto lines = ReadLogLines(GetCurrentLogFile().ToUtf8());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], Line("Logging", "error", "Error from logging: Failed writing to file x"));
}

}  // namespace
