// The logging engine lives as long as the process: static destructors and detached threads that
// log while the process ends cost it nothing.
#include <string>

#include <gtest/gtest.h>

#include "testing/ChildProcess.h"
#include "testing/LogFileReading.h"
#include "testing/TemporaryFolder.h"

namespace {

int Count(const std::vector<std::string>& lines, const std::string& text) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

TEST(LoggingAtExit, StaticDestructorsAndDetachedThreadsMayLogUntilTheEnd) {
  for (const bool stopped : {false, true}) {
    // The thread meets the end of the process at another point each time.
    for (int run = 0; run < 20; ++run) {
      TemporaryFolder logs;
      std::vector<std::string> arguments{EXIT_PROBE, logs.Native()};
      if (stopped) arguments.push_back("stop");
      ChildProcess probe(arguments);
      ASSERT_EQ(probe.WaitForExit(), 0) << (stopped ? "stopped" : "running") << ", run " << run;
      const auto lines = ReadLogLines(logs.Native() + "/debug_" + LocalDateText() + "_0.log");
      EXPECT_GT(Count(lines, "spooling"), 0);
      // Written while the statics went, unless logging had been stopped.
      EXPECT_EQ(Count(lines, "static target destroyed"), stopped ? 0 : 1) << run;
    }
  }
}

}  // namespace
