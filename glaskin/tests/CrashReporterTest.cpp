/*
 * Checks crash reporting from outside and from within. The fixture starts a separate probe program
 * that crashes in a chosen manner, then reads its exit status and the folder it leaves, because a
 * crash cannot be observed from the process that dies. The callback registry and the name helpers
 * need no crash, so they are called directly in the test process.
 */
#include "glaskin/CrashReporter.h"

#include <sys/stat.h>

#include <csignal>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "testing/ChildProcess.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;

std::vector<fs::path> CrashFolders(const fs::path& root) {
  std::vector<fs::path> folders;
  // A directory_iterator throws on a missing folder, and before the first crash there is none;
  // that counts as an empty list.
  if (!fs::exists(root)) return folders;
  for (const auto& entry : fs::directory_iterator(root)) folders.push_back(entry.path());
  return folders;
}

class CrashProbe : public ::testing::Test {
 protected:
  // The probe derives its report folder from this variable, so its reports land below the
  // temporary folder, where reports_ looks for them.
  CrashProbe() { environment_.Set("FEEDWELL_COMMON_APPDATA", (temp_.Path() / "data").string()); }

  // The probe's exit status (128 + the signal that ended it).
  int Crash(const std::string& mode) {
    ChildProcess probe({CRASH_PROBE, logFile_.string(), mode});
    // No exit status in time reads as -1, which cannot equal any 128 + signal.
    return probe.WaitForExit().value_or(-1);
  }

  TemporaryFolder temp_;
  ScopedEnvironment environment_;
  // Glaskin's Logs folder, which only a crash makes.
  const fs::path reports_ = temp_.Path() / "data" / "Dorvane" / "Glaskin" / "V12.0" / "Logs";
  const fs::path logFile_ = temp_.WriteFile("debug_2026-12-15_0.log", "a log line\n");
};

// The four crashes share one report folder and may fall within the same second. Each must end the
// probe by its signal, for instance 128 + 11 = 139 for segv and 128 + 6 = 134 for the other three,
// so reporting must not swallow the signal.
TEST_F(CrashProbe, EachCrashLeavesItsReportAndEndsByTheSignal) {
  const struct {
    const char* mode;
    int signal;
    const char* code;
  } cases[] = {
      {"segv", SIGSEGV, "Exception code: 0x0000000B\nSignal: 11 (SIGSEGV)\nAddress: 0x"},
      {"abort", SIGABRT, "Exception code: 0x0000DEAD\n"},
      {"purecall", SIGABRT, "Exception code: 0x00000BAD\n"},
      {"terminate", SIGABRT, "Exception code: 0xE06D7363\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<fs::path> before = CrashFolders(reports_);
    EXPECT_EQ(Crash(c.mode), 128 + c.signal);
    const std::vector<fs::path> after = CrashFolders(reports_);
    ASSERT_EQ(after.size(), before.size() + 1) << "two crashes in one second keep their own folders";
    fs::path folder;
    // The new folder is the one that was not in the listing taken before the crash; its name
    // cannot be predicted, as it holds the time and a number.
    for (const fs::path& candidate : after) {
      if (std::find(before.begin(), before.end(), candidate) == before.end()) folder = candidate;
    }
    EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(\d{8}_\d{6}-crash-\d+)")))
        << folder.filename();
    const std::string report = TemporaryFolder::ReadFile(folder / "report.txt");
    // rfind with position 0 can match only at the start, so this requires the report to begin with
    // exactly these lines.
    EXPECT_EQ(report.rfind("Crash report\nApplication: Glaskin\nVersion: 12.0.0.5\nDatabase: Dorvane_X64\n", 0), 0u)
        << report;
    EXPECT_NE(report.find(c.code), std::string::npos) << report;
    EXPECT_NE(report.find("Dump type: 32\n"), std::string::npos);
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
    // The heading with its line break takes 11 characters, so at least 10 more must follow it.
    EXPECT_GT(report.size(), report.find("Backtrace:\n") + 20) << "the backtrace has frames";
    EXPECT_EQ(TemporaryFolder::ReadFile(folder / logFile_.filename()), "a log line\n");
  }
}

// Something in the additional file's place that is no regular file (a FIFO, whose open would wait
// for a writer for ever) holds no crash: the report is written without it.
TEST_F(CrashProbe, AFifoAsTheAdditionalFileHoldsNoCrash) {
  const fs::path fifo = temp_.Path() / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess probe({CRASH_PROBE, fifo.string(), "abort"});
  // If the wait runs out, the result is an empty optional, which equals no number, so a hanging
  // probe fails here.
  EXPECT_EQ(probe.WaitForExit(), 128 + SIGABRT) << "the crash waited in the open of the FIFO";
  const std::vector<fs::path> folders = CrashFolders(reports_);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(fs::exists(folders[0] / "report.txt"));
  EXPECT_FALSE(fs::exists(folders[0] / "fifo.log"));
}

TEST_F(CrashProbe, ACrashInsideTheFilterIsNotHandledAgain) {
  // The probe first aborts, and the callback then faults. Ending by SIGSEGV, not SIGABRT, shows
  // that the second crash took the process down at once.
  EXPECT_EQ(Crash("callback-segv"), 128 + SIGSEGV);
  const std::vector<fs::path> folders = CrashFolders(reports_);
  EXPECT_TRUE(folders.empty()) << "the callback crashed before the report";
}

TEST(CrashCallbacks, IdsOrderStopAndSendReport) {
  std::vector<std::string> calls;
  const auto record = [&calls](const std::string& name) {
    return [&calls, name](CrashCallbackResult&, std::uint32_t code, const platform::ExceptionPointers*) {
      calls.push_back(name + std::to_string(code));
    };
  };
  // The registry hands out ids from 0 upwards. Removing 1 leaves a and c, called in the order they
  // were added, each with the code 7.
  CrashCallbackRegistry registry;
  EXPECT_EQ(registry.Add(record("a")), 0u);
  EXPECT_EQ(registry.Add(record("b")), 1u);
  EXPECT_EQ(registry.Add(record("c")), 2u);
  CrashReporter::RemoveCrashCallback(registry, 1);
  CrashCallbackResult result;
  registry.Invoke(result, 7, nullptr, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"a7", "c7"}));

  calls.clear();
  const std::uint32_t stopper = registry.Add([](CrashCallbackResult& r, std::uint32_t, const platform::ExceptionPointers*) {
    r.ClearSendReport();
    r.ClearRunDefaultAction();
    r.SetStop();
  });
  registry.Add(record("late"));
  // With a gone, c, the stopper and late remain. The stopper ends the round after c has run, so
  // late must not appear in the calls.
  registry.Remove(0);
  CrashCallbackResult stopped;
  registry.Invoke(stopped, 1, nullptr, true);
  // Ids are not reused: 1 is free by now, yet the fourth callback gets 3.
  EXPECT_EQ(stopper, 3u);
  EXPECT_EQ(calls, (std::vector<std::string>{"c1"}));
  EXPECT_FALSE(stopped.SendReport());
  EXPECT_FALSE(stopped.RunDefaultAction());
  EXPECT_TRUE(stopped.Stop());
}

TEST(CrashReporterNames, TimestampAndVersion) {
  const std::string name = CrashReporter::MakeTimestampedName("-crash.zip");
  // This name has hours and minutes only, four digits, where the crash folders above have six.
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{8}_\d{4}-crash\.zip)"))) << name;
  const std::time_t now = std::time(nullptr);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y%m%d", std::localtime(&now));
  EXPECT_EQ(name.substr(0, 8), expected);
  EXPECT_EQ(CrashReporter::MakeVersionString(12, 0, 0, 5), L"12.0.0.5");
}

TEST(CrashReporterWithoutSender, ChangesNothing) {
  // Nothing in this test starts crash reporting first; the calls must still return and answer with
  // false or an empty path.
  EXPECT_FALSE(CrashReporter::SetSilent(true));
  EXPECT_TRUE(CrashReporter::GetMinidumpPath().IsEmpty());
  EXPECT_FALSE(CrashReporter::IsHandlingCrash());
}

}  // namespace
