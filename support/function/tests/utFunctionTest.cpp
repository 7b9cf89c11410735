/*
 * Pins down when wrapped calls run and what happens when they are empty or throw. Deferred calls
 * run only on Invoke, while scope guards also run on destruction, the last one declared first. The
 * final test sets up real logging in a temporary folder, because a guard's exception can be seen
 * only in the log.
 */
#include "support/function/utFunction.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/logging/utLogging.h"
#include "testing/LogFileReading.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(utFunction, DeferredFunctionRunsOnEveryInvoke) {
  int calls = 0;
  utDeferredFunction<void> deferred([&] { ++calls; });
  utFunction<void>& call = deferred;
  call.Invoke();
  call.Invoke();
  EXPECT_EQ(calls, 2);
  utDeferredFunction<void> empty{std::function<void()>()};
  EXPECT_FALSE(empty);
  EXPECT_THROW(empty.Invoke(), std::bad_function_call);
}

TEST(utFunction, GuardRunsOnceAtTheEndAndAgainAfterInvoke) {
  int calls = 0;
  {
    utStackFunction<> guard([&] { ++calls; });
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(calls, 1);
  {
    utStackFunction<> guard([&] { ++calls; });
    guard.Invoke();
    // Construction runs nothing, so the count goes from 1 to 2 by Invoke and to 3 when the scope
    // ends.
    EXPECT_EQ(calls, 2);
  }
  EXPECT_EQ(calls, 3) << "Invoke does not disarm the guard";
  { utStackFunction<> empty{std::function<void()>()}; }
  // The destructor skips an empty call, but an explicit Invoke on one still throws.
  utStackFunction<> empty{std::function<void()>()};
  EXPECT_THROW(empty.Invoke(), std::bad_function_call);
}

TEST(utFunction, GuardsRunInReverseOrderWhenAnExceptionLeavesTheScope) {
  std::vector<std::string> order;
  try {
    utStackFunction<> closePrinter([&] { order.push_back("close printer"); });
    utStackFunction<> endDocument([&] { order.push_back("end document"); });
    utStackFunction<> endPage([&] { order.push_back("end page"); });
    // The guards are destroyed during unwinding, before the handler is entered, so the order is
    // complete when it is checked.
    throw std::runtime_error("spooler failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(order, (std::vector<std::string>{"end page", "end document", "close printer"}));
}

TEST(utFunction, ThrowingGuardedCallIsCaughtAndLogged) {
  TemporaryFolder temp;
  LoggingConfig config;
  config.folder = FilePath(temp.Native());
  config.console = false;
  ASSERT_TRUE(utSetupLogging(config));
  bool laterGuardRan = false;
  {
    utStackFunction<> later([&] { laterGuardRan = true; });
    utStackFunction<> failing([] { throw std::runtime_error("printer gone"); });
    utStackFunction<> unknown([] { throw 42; });
  }
  EXPECT_TRUE(laterGuardRan) << "the other guards still run";
  const auto lines = ReadLogLines(utGetCurrentLogFile().ToUtf8());
  ASSERT_EQ(lines.size(), 3u);
  // The guard declared last is destroyed first, so the thrown 42 is logged in lines[1] and the
  // runtime_error in lines[2]. The first line comes from neither guard.
  EXPECT_THAT(lines[1], ::testing::MatchesRegex(LogLinePattern(
                            "ScopeGuard", "error", "Guarded call threw an unknown exception")));
  EXPECT_THAT(lines[2], ::testing::MatchesRegex(LogLinePattern(
                            "ScopeGuard", "error", "Guarded call threw: printer gone")));
}

}  // namespace
