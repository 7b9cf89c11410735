#pragma once
// Writes the log into a fresh folder while it lives, so that a test can read the lines back.
// Logging is process-wide: before and after, it is as a fresh program has it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feedwell/core/logging/Logging.h"
#include "testing/FreshLogging.h"
#include "testing/LogFileReading.h"
#include "testing/TemporaryFolder.h"

class LogCapture {
 public:
  LogCapture() {
    LoggingConfig config;
    config.folder = FilePath(folder_.Native());
    config.console = false;
    EXPECT_TRUE(StartLogging(config));
    file_ = GetCurrentLogFile().ToUtf8();
  }
  ~LogCapture() { StopLogging(); }

  // The lines holding the text.
  long Count(const std::string& text) const {
    FlushAllLoggers();
    const std::vector<std::string> lines = ReadLogLines(file_);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

 private:
  // First made and last gone.
  FreshLogging fresh_;
  TemporaryFolder folder_;
  std::string file_;
};
