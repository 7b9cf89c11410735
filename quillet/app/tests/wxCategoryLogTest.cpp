// wxWidgets' log messages land in the log file, at the level they were sent with.
#include "quillet/app/wxCategoryLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/logging/utLogging.h"
#include "testing/LogFileReading.h"
#include "testing/TemporaryFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Follows messages from the wx logging calls through DoLogRecord to the log file, and pins the
// level each one arrives with.
TEST(wxCategoryLog, ToolkitMessagesGoToTheCategoryLogger) {
  TemporaryFolder logs;
  LoggingConfig config;
  config.folder = FilePath(logs.Native());
  config.console = false;
  ASSERT_TRUE(utSetupLogging(config));
  // SetActiveTarget hands back the previous target, which the caller must delete.
  delete wxLog::SetActiveTarget(new wxCategoryLog("Dialog"));
  // The accented name shows that text outside ASCII reaches the file as UTF-8.
  wxLogError("Cannot open %s", wxString::FromUTF8("/tmp/d\xc3\xa9j\xc3\xa0"));
  wxLogWarning("Careful");
  wxLogMessage("Told");
  wxLogDebug("Dropped at the info level");
  // Takes the category target out again and deletes it, so that it does not outlive the test.
  delete wxLog::SetActiveTarget(nullptr);
  utFlushLogs();
  const std::vector<std::string> lines = ReadLogLines(utGetCurrentLogFile().ToUtf8());
  ASSERT_EQ(4u, lines.size());
  // The first of the four lines belongs to none of the messages sent here, so the comparison
  // starts at the second.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
              ElementsAre(MatchesRegex(LogLinePattern("Dialog", "error", "Cannot open /tmp/d\xc3\xa9j\xc3\xa0")),
                          MatchesRegex(LogLinePattern("Dialog", "warning", "Careful")),
                          MatchesRegex(LogLinePattern("Dialog", "info", "Told"))));
}

}  // namespace
