// Logging state is process-wide: CTest runs every case in a process of its own.
#include "foundation/applog/utLogger.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "foundation/applog/utReportError.h"
#include "foundation/logging/utLogging.h"
#include "foundation/signals/ASyncProcessor.h"
#include "testing/CollectingLogTarget.h"
#include "testing/LogFileReading.h"
#include "testing/TaskThread.h"
#include "testing/TemporaryFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using namespace std::chrono_literals;

// Logging into a file of a temporary folder, with a collecting target attached.
class utLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoggingConfig config;
    config.folder = FilePath(temp_.Native());
    config.console = false;
    // A failure here ends SetUp, and GoogleTest then skips the test body.
    ASSERT_TRUE(utSetupLogging(config));
    // Asked for only after the setup, which decides the file.
    file_ = utGetCurrentLogFile().ToUtf8();
    utLogger::GetInstance()->AddTarget(&target_);
  }
  // Runs before the fixture's members are destroyed, so logging has ended by the time temp_ goes.
  void TearDown() override { utDestroyLogging(); }

  // The lines of the category "Logger" in the log file.
  std::vector<std::string> LoggerLines() {
    // Lines still held in a buffer would otherwise be missing from the file.
    utFlushLogs();
    std::vector<std::string> lines;
    for (const std::string& line : ReadLogLines(file_)) {
      // Leaves out what other categories write, so that tests can compare the complete list of
      // lines.
      if (line.find("] [Logger] [") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // MatchesRegex has to match the whole line, so extra text before or after the message fails as
  // well.
  static ::testing::Matcher<const std::string&> Line(const std::string& level,
                                                     const std::string& message) {
    return MatchesRegex(LogLinePattern("Logger", level, message));
  }

  // Declared first and therefore destroyed last, after the target.
  TemporaryFolder temp_;
  std::string file_;
  CollectingLogTarget target_;
};

TEST_F(utLoggerTest, LevelsReachTheBackEndAndTheTargets) {
  // Without this the back end drops debug lines, and the rows expecting "debug" would find nothing
  // in the file.
  utGetCategoryLogger("Logger")->set_level(spdlog::level::debug);
  // The levels 7 and -1 have no name but are valid: they reach the targets unchanged and the back
  // end as debug. Only kNoLevel is turned away, by Log, before either sees it. Its row must stay
  // last, because the loop over the messages below pairs them with the rows by index.
  const struct {
    std::int32_t level;
    const char* backEnd;  // empty: not written
    const wchar_t* levelName;
  } cases[] = {
      {utLogMessage::kInfo, "info", L"INFO"},     {utLogMessage::kWarning, "warning", L"WARNING"},
      {utLogMessage::kError, "error", L"ERROR"},  {utLogMessage::kDebug, "debug", L"DEBUG"},
      {7, "debug", L""},                          {-1, "debug", L""},
      {utLogMessage::kNoLevel, "", L""},
  };
  std::vector<::testing::Matcher<const std::string&>> expectedLines;
  for (const auto& test : cases) {
    const std::string text = "level " + std::to_string(test.level);
    utLogger::LogText(text, test.level);
    // The row with an empty back end level adds no expected line, so a line written for it would
    // fail the comparison.
    if (*test.backEnd) expectedLines.push_back(Line(test.backEnd, text));
    EXPECT_EQ(utLogMessage::GetLevelName(test.level), test.levelName) << test.level;
  }
  EXPECT_THAT(LoggerLines(), ::testing::ElementsAreArray(expectedLines));

  const auto messages = target_.Messages();
  ASSERT_EQ(messages.size(), 6u) << "all but the invalid level";
  // The six messages belong to the first six rows; message 4, for example, must carry level 7.
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i]->GetLevel(), cases[i].level);
    EXPECT_EQ(messages[i]->GetText(), L"level " + std::to_wstring(cases[i].level));
  }
}

// The threshold belongs to the back end alone. Log hands a valid message to the back end and then
// emits it without looking at the level, so a debug text is missing from the file but present in
// the target.
TEST_F(utLoggerTest, DebugMessagesBelowTheThresholdStillReachTargets) {
  utLogger::LogText(L"hidden detail", utLogMessage::kDebug);
  utLogger::LogText(L"shown", utLogMessage::kInfo);
  EXPECT_THAT(LoggerLines(), ElementsAre(Line("info", "shown")));
  EXPECT_THAT(target_.Texts(), ElementsAre(L"hidden detail", L"shown"));
}

TEST_F(utLoggerTest, TextIsNeverAFormatString) {
  // Mixes replacement fields, a doubled brace and printf conversions. Any formatting pass would
  // alter the text or fail: fmt, for instance, turns "{{" into "{".
  const std::string text = "X{} Y{0} {:>5} {{ %s %n 100%";
  utLogger::LogText(text, utLogMessage::kInfo);
  utLogger::LogText(std::wstring(L"wide {} {:d}"), utLogMessage::kWarning);
  utLogger::LogTextA("narrow {1}", utLogMessage::kError);
  EXPECT_THAT(LoggerLines(), ElementsAre(Line("info", text), Line("warning", "wide {} {:d}"),
                                         Line("error", "narrow {1}")));
  EXPECT_THAT(target_.Texts(), ElementsAre(L"X{} Y{0} {:>5} {{ %s %n 100%", L"wide {} {:d}",
                                           L"narrow {1}"));
}

// The bytes C3 A9 are the UTF-8 form of U+00E9. A lone E9 is not valid UTF-8 and is taken as the
// Latin-1 character of the same number, so both calls give the same wide text, and the file holds
// it as UTF-8 both times.
TEST_F(utLoggerTest, NarrowTextIsUtf8AndOtherBytesLatin1) {
  utLogger::LogText(std::string("caf\xC3\xA9"), utLogMessage::kInfo);
  utLogger::LogTextA("caf\xE9", utLogMessage::kInfo);
  EXPECT_THAT(target_.Texts(), ElementsAre(L"caf\u00E9", L"caf\u00E9"));
  EXPECT_THAT(LoggerLines(), ElementsAre(Line("info", "caf\xC3\xA9"), Line("info", "caf\xC3\xA9")));
}

// Eight calls give five messages. Null pointers and a source without a function count as empty
// text, which is still logged; a source that throws, a null message and a default-constructed one
// leave nothing.
TEST_F(utLoggerTest, EveryEntryPoint) {
  utLogger::LogText(static_cast<const wchar_t*>(nullptr), utLogMessage::kInfo);
  utLogger::LogTextA(nullptr, utLogMessage::kInfo);
  utLogger::LogText(L"pointer", utLogMessage::kInfo);
  utLogger::LogText(utLogTextSource{[] { return std::wstring(L"made late"); }},
                    utLogMessage::kWarning);
  utLogger::LogText(utLogTextSource{}, utLogMessage::kInfo);
  // Throws before a message exists; LogMade catches it, so the caller notices nothing.
  utLogger::LogText(utLogTextSource{[]() -> std::wstring { throw std::runtime_error("no"); }},
                    utLogMessage::kInfo);
  utLogger::GetInstance()->Log(nullptr);
  utLogger::GetInstance()->Log(std::make_shared<utLogMessage>());
  EXPECT_THAT(target_.Texts(), ElementsAre(L"", L"", L"pointer", L"made late", L""));
  EXPECT_THAT(target_.Texts(utLogMessage::kWarning), ElementsAre(L"made late"));
}

TEST_F(utLoggerTest, ReportErrorLogsCategoryAndMessage) {
  utReportError("Geometry", "singular matrix; can't invert");
  // Null category and message count as empty, which leaves just the space that joins them.
  utReportError(nullptr, nullptr);
  EXPECT_THAT(target_.Texts(utLogMessage::kError),
              ElementsAre(L"Geometry singular matrix; can't invert", L" "));
  EXPECT_THAT(LoggerLines(),
              ElementsAre(Line("error", "Geometry singular matrix; can't invert"), Line("error", " ")));
}

TEST_F(utLoggerTest, TargetsAttachOnceAndDetach) {
  // SetUp has attached this target already. AddTarget removes a target before connecting it, so
  // "once" arrives once and not twice.
  utLogger::GetInstance()->AddTarget(&target_);
  utLogger::GetInstance()->AddTarget(nullptr);
  utLogger::LogText(L"once", utLogMessage::kInfo);
  EXPECT_THAT(target_.Texts(), ElementsAre(L"once"));

  utLogger::GetInstance()->RemoveTarget(&target_);
  utLogger::LogText(L"nobody listens", utLogMessage::kInfo);
  EXPECT_THAT(target_.Texts(), ElementsAre(L"once"));
  EXPECT_THAT(LoggerLines(), ElementsAre(Line("info", "once"), Line("info", "nobody listens")))
      << "the back end is written without targets";

  {
    CollectingLogTarget shortLived;
    // Goes out of scope while still attached, so its destructor has to detach it.
    utLogger::GetInstance()->AddTarget(&shortLived);
  }
  // Has no expectation of its own: a connection left over from shortLived would deliver to a
  // destroyed object here.
  utLogger::LogText(L"after a target went", utLogMessage::kInfo);
}

class ThrowingTarget : public utLogTarget {
 public:
  void OnLogMessage(std::shared_ptr<utLogMessage>) override { throw std::runtime_error("full"); }
};

TEST_F(utLoggerTest, AFailingTargetCostsNothing) {
  // Detached and attached again below, so that the failing target is connected ahead of target_
  // and its exception comes where it could cost target_ the message.
  utLogger::GetInstance()->RemoveTarget(&target_);
  ThrowingTarget thrower;
  utLogger::GetInstance()->AddTarget(&thrower);
  utLogger::GetInstance()->AddTarget(&target_);
  EXPECT_NO_THROW(utLogger::LogText(L"still logged", utLogMessage::kInfo));
  // The failure report goes straight to the back end and not to the targets. Otherwise target_
  // would see it too, and the thrower would fail again on each report.
  EXPECT_THAT(target_.Texts(), ElementsAre(L"still logged"));
  EXPECT_THAT(LoggerLines(), ElementsAre(Line("info", "still logged"),
                                         Line("error", "A log target failed: full")));
}

TEST_F(utLoggerTest, TargetsReceiveOnTheirOwnThread) {
  TaskThread thread;
  std::unique_ptr<cb::ASyncProcessor> processor;
  std::unique_ptr<CollectingLogTarget> remote;
  // A target belongs to the thread that constructs it, so both objects are made there, the call
  // processor first.
  thread.Run([&] {
    processor = std::make_unique<cb::ASyncProcessor>(false);
    remote = std::make_unique<CollectingLogTarget>();
  });
  utLogger::GetInstance()->AddTarget(remote.get());
  utLogger::LogText(L"queued", utLogMessage::kInfo);
  EXPECT_THAT(target_.Texts(), ElementsAre(L"queued")) << "a target of this thread: at once";
  EXPECT_THAT(remote->Texts(), IsEmpty());
  EXPECT_TRUE(processor->HasPendingCalls());
  // The queued message is delivered only when the target's own thread processes its calls.
  thread.Run([&] { processor->ProcessCalls(); });
  EXPECT_THAT(remote->Texts(), ElementsAre(L"queued"));
  EXPECT_EQ(remote->Messages()[0], target_.Messages()[0]) << "one message object for all";

  // Logged on the target's thread: at once.
  thread.Run([] { utLogger::LogText(L"there", utLogMessage::kInfo); });
  EXPECT_THAT(remote->Texts(), ElementsAre(L"queued", L"there"));
  // Both go on the thread that made them, the target before the processor that serves it.
  thread.Run([&] {
    remote.reset();
    processor.reset();
  });
}

// Holds the one message it is sent until it is released, so that a removal meets its delivery
// under way.
class HoldingTarget : public CollectingLogTarget {
 public:
  void OnLogMessage(std::shared_ptr<utLogMessage> message) override {
    // Collected before the wait, so the text is recorded even while the delivery is held.
    CollectingLogTarget::OnLogMessage(std::move(message));
    // A promise can be set only once, so a second message would throw here.
    entered_.set_value();
    // The time limit lets a failing test end instead of hanging.
    release_.wait_for(60s);
  }
  std::future<void> Entered() { return entered_.get_future(); }
  void Release() { released_.set_value(); }

 private:
  std::promise<void> entered_, released_;
  // Initialised from released_, which must therefore be declared before it.
  std::future<void> release_ = released_.get_future();
};

TEST_F(utLoggerTest, RemovingATargetWaitsForItsDeliveryOnAnotherThread) {
  HoldingTarget holding;
  std::future<void> entered = holding.Entered();
  utLogger::GetInstance()->AddTarget(&holding);
  // The test's thread, which made the target, has no call processor, so the message is delivered
  // on this logging thread, which then stays inside the gate.
  std::thread logging([] { utLogger::LogText(L"held", utLogMessage::kInfo); });
  // Makes sure that the delivery is under way; a removal that came earlier would have nothing to
  // wait for.
  EXPECT_EQ(entered.wait_for(60s), std::future_status::ready);
  // The async policy forces a thread of its own. A deferred call would not start until it is
  // waited for without a time limit, and wait_for would report deferred.
  std::future<void> removed =
      std::async(std::launch::async, [&] { utLogger::GetInstance()->RemoveTarget(&holding); });
  // The timeout is the expected outcome: RemoveTarget is still waiting in the gate's Close for the
  // held delivery.
  EXPECT_EQ(removed.wait_for(200ms), std::future_status::timeout)
      << "removed while a message was still reaching it";
  holding.Release();
  removed.wait();
  logging.join();
  utLogger::LogText(L"after the removal", utLogMessage::kInfo);
  EXPECT_THAT(holding.Texts(), ElementsAre(L"held"));
}

// Removes itself from the logger as it receives a message.
class SelfRemovingTarget : public CollectingLogTarget {
 public:
  void OnLogMessage(std::shared_ptr<utLogMessage> message) override {
    CollectingLogTarget::OnLogMessage(std::move(message));
    // Called inside the delivery, on the same thread. Close does not wait for its own thread's
    // entry; if it did, this call would never return.
    utLogger::GetInstance()->RemoveTarget(this);
  }
};

TEST_F(utLoggerTest, ATargetMayRemoveItselfAsItReceives) {
  SelfRemovingTarget leaving;
  utLogger::GetInstance()->AddTarget(&leaving);
  utLogger::LogText(L"first", utLogMessage::kInfo);
  utLogger::LogText(L"second", utLogMessage::kInfo);
  EXPECT_THAT(leaving.Texts(), ElementsAre(L"first"));
  // The removal in the middle of an emission must not cost the other target either message.
  EXPECT_THAT(target_.Texts(), ElementsAre(L"first", L"second"));
}

// A target that logs from its destructor, as a window's log view may at exit.
class LoggingAtExitTarget : public CollectingLogTarget {
 public:
  // The target is still attached here, so it receives this text itself; its base parts are not
  // destroyed until this body has ended.
  ~LoggingAtExitTarget() override { utLogger::LogText(L"target going", utLogMessage::kInfo); }
};

// GetInstance allocates its shared pointer with new and never deletes it, so no static destructor
// releases the logger, and a target destroyed during exit can still log and detach.
TEST(utLoggerExit, TheLoggerOutlivesStaticDestructors) {
  // This style runs the test program afresh for the child process instead of going on from a fork,
  // which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 needs both halves: the target got exactly one message before std::exit, and the
  // static destructors then ran without a crash.
  EXPECT_EXIT(
      {
        // Made before the logger, so destroyed after it would be if it were released at exit.
        static LoggingAtExitTarget target;
        utLogger::GetInstance()->AddTarget(&target);
        utLogger::LogText(L"before exit", utLogMessage::kInfo);
        std::exit(target.Texts().size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
