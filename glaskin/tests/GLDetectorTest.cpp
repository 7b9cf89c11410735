/*
 * Checks the parsing of OpenGL version texts and the detector's last-resort handlers. The handler
 * tests build a GLDetector in a forked child, which installs the handlers and then dies on
 * purpose; the parent checks the exit code and reads the log files that the child left. A sink
 * that aborts while logging covers the case where the crashed thread itself holds the logger's
 * locks.
 */
#include "glaskin/GLDetector.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "foundation/logging/LoggingEngine.h"
#include "foundation/logging/utLogging.h"

#include "testing/LogFileReading.h"
#include "testing/PureVirtualCall.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;

TEST(GLDetector, VersionTextTable) {
  const struct {
    const char* text;
    bool parsed;
    int major, minor;
    const char* failure;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5, ""},
      {"4", true, 4, 0, ""},
      {" 3.3.0 NVIDIA", true, 3, 3, ""},
      {"2.1 Mesa", true, 2, 1, ""},
      {"4.x", true, 4, 0, ""},
      {"", false, 7, 7, "invalid stod argument"},
      {"OpenGL ES 3.2", false, 7, 7, "invalid stod argument"},
      {"99999999999.0", false, 7, 7, "stod argument out of range"},
      {"1e999.0", false, 7, 7, "stod argument out of range"},
  };
  for (const auto& c : cases) {
    // Both numbers start at 7, a value that no successful row expects, so the failing rows also
    // prove that a failure leaves the outputs untouched.
    int major = 7;
    int minor = 7;
    std::string failure;
    // The two range rows fail differently: 99999999999 is a valid double but too large for an int,
    // while 1e999 already exceeds a double.
    EXPECT_EQ(ParseGlVersion(c.text, major, minor, failure), c.parsed) << c.text;
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(failure, c.failure) << c.text;
  }
}

class DetectorHandlers : public ::testing::Test {
 protected:
  // The dying child is a fork of this process, so it logs into this fixture's folder.
  DetectorHandlers() {
    // The other style, "threadsafe", starts the test program afresh, and that child would build a
    // fixture with another temporary folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    environment_.Set("LIBGL_ALWAYS_SOFTWARE", "1");
  }

  std::string LogText() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(logs_)) {
      for (const std::string& line : ReadLogLines(entry.path().string())) text += line + "\n";
    }
    return text;
  }

  TemporaryFolder temp_;
  ScopedEnvironment environment_;
  const fs::path logs_ = temp_.Path() / "logs";
};

// ExitedWithCode(1) rejects a death by signal, so the handler must have run and ended the process
// itself. The log is read after the child is gone, so the line must have reached the file before
// the exit.
TEST_F(DetectorHandlers, AbortAndPureCallEndWithOneAfterTheirLogLine) {
  EXPECT_EXIT(
      {
        GLDetector detector("Plenor", FilePath(logs_.string()));
        std::raise(SIGABRT);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(LogText().find("[GLDetector] [error] Abort detected"), std::string::npos) << LogText();
  // Emptying the folder makes the second search see only the second child's lines.
  fs::remove_all(logs_);
  EXPECT_EXIT(
      {
        GLDetector detector("Plenor", FilePath(logs_.string()));
        CallPureVirtualFunction();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(LogText().find("[GLDetector] [error] Pure call detected"), std::string::npos) << LogText();
}

// A log sink that aborts while the logger holds its locks: the abort handler must not log on the
// crashed thread, which would wait for those locks for ever.
class AbortingSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  // base_sink calls this with its mutex held, so the signal arrives on a thread that owns the
  // lock.
  void sink_it_(const spdlog::details::log_msg&) override { std::raise(SIGABRT); }
  void flush_() override {}
};

TEST_F(DetectorHandlers, AbortInsideTheLoggerStillEndsWithOne) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        GLDetector detector("Plenor", FilePath(logs_.string()));
        // Loggers made from now on write to the aborting sink, the detector's own among them.
        utDestroyLogging();
        auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
        sink->add_sink(std::make_shared<AbortingSink>());
        LoggingEngine::Instance().SetSink(sink);
        utLogToCategory("GLDetector", 2, L"the last line");
      },
      ::testing::ExitedWithCode(1), "");
  // The handler waits a few seconds for its logging thread before it gives up; ten seconds leaves
  // room for that and still catches a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
