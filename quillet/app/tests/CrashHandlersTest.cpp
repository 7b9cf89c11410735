// Every crash runs in a child process of its own, whose standard output is a pipe and whose log
// is a file in a temporary folder: the record, the exit and the log line as a parent meets them.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "foundation/logging/LoggingEngine.h"
#include "foundation/logging/utLogging.h"
#include "quillet/app/CrashHandlers.h"
#include "quillet/app/FaultGuard.h"
#include "quillet/protocol/DialogStream.h"
#include "testing/LogFileReading.h"
#include "testing/TemporaryFolder.h"

// Calls a pure virtual function the way a real fault does: through an object whose derived part is
// not built yet. The types have external linkage, so that the compiler cannot tell that Derived
// is the only class there is and call its Run directly.
namespace pure_call {

struct Base {
  Base() { CallRun(this); }
  virtual ~Base() = default;
  virtual void Run() = 0;
  static void CallRun(Base* base);
};

struct Derived : Base {
  void Run() override {}
};

__attribute__((noinline)) void Base::CallRun(Base* base) {
  asm volatile("" : "+r"(base));
  base->Run();
}

}  // namespace pure_call

namespace {

using pure_call::Derived;

// Deep enough to overflow any stack; the condition only hides that from the compiler.
__attribute__((noinline)) int Recurse(volatile int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// A log sink that never returns, as logging does when a crash interrupted it inside its locks.
class HangingSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg&) override {
    for (;;) ::pause();
  }
  void flush_() override {}
};

struct ChildEnd {
  std::string output;
  // The exit code, or 128 + the signal that ended the child.
  int status = -1;
  std::vector<std::string> logLines;
  int pid = -1;
};

ChildEnd RunInChild(const std::function<void()>& body) {
  TemporaryFolder logs;
  int pipeFds[2];
  EXPECT_EQ(0, ::pipe(pipeFds));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    LoggingConfig config;
    config.folder = FilePath(logs.Native());
    config.console = false;
    utSetupLogging(config);
    body();
    ::_exit(99);
  }
  ::close(pipeFds[1]);
  ChildEnd end;
  end.pid = pid;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) end.output.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end.logLines = ReadLogLines(logs.Native() + "/debug_" + LocalDateText() + "_0.log");
  return end;
}

std::string Record(DialogStatus status) {
  std::ostringstream record;
  WriteValue(WriteMarker(record), status);
  return record.str();
}

std::string FaultRecord(std::uint32_t code) {
  std::ostringstream record;
  WriteValue(WriteValue(WriteMarker(record), DialogStatus::StructuredException), code);
  return record.str();
}

bool HasLine(const ChildEnd& end, const std::string& level, const std::string& message) {
  return ContainsLogLine(end.logLines, "Dialog", level, message, end.pid);
}

TEST(CrashHandlers, AnAbortRepliesAbortAndExitsWithOne) {
  const ChildEnd end = RunInChild([] {
    InstallCrashHandlers();
    std::abort();
  });
  EXPECT_EQ(Record(DialogStatus::Abort), end.output);
  EXPECT_EQ(1, end.status);
  EXPECT_TRUE(HasLine(end, "error", "Abort detected"));
}

TEST(CrashHandlers, AnAbortOnAnotherThreadRepliesTheSame) {
  const ChildEnd end = RunInChild([] {
    InstallCrashHandlers();
    std::thread([] { std::abort(); }).join();
  });
  EXPECT_EQ(Record(DialogStatus::Abort), end.output);
  EXPECT_EQ(1, end.status);
}

TEST(CrashHandlers, LoggingThatHangsStillEndsTheProcessWithTheSameCode) {
  const ChildEnd end = RunInChild([] {
    auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
    sink->add_sink(std::make_shared<HangingSink>());
    LoggingEngine::Instance().SetSink(sink);
    InstallCrashHandlers();
    std::abort();
  });
  EXPECT_EQ(Record(DialogStatus::Abort), end.output);
  EXPECT_EQ(1, end.status);
}

TEST(CrashHandlers, APureCallRepliesPureCallAndExitsWithOne) {
  const ChildEnd end = RunInChild([] {
    InstallCrashHandlers();
    Derived derived;
  });
  EXPECT_EQ(Record(DialogStatus::PureCall), end.output);
  EXPECT_EQ(1, end.status);
  EXPECT_TRUE(HasLine(end, "error", "Pure call detected"));
}

TEST(CrashHandlers, WithoutHandlersAPureCallTerminates) {
  const ChildEnd end = RunInChild([] { Derived derived; });
  EXPECT_EQ("", end.output);
  EXPECT_EQ(128 + SIGABRT, end.status);
}

TEST(FaultGuard, EachFaultRepliesItsCodeAndExitsWithZero) {
  const struct {
    int signal;
    std::uint32_t code;
    const char* logged;
  } cases[] = {{SIGSEGV, 0xC0000005, "Crash detected. Code 0xc0000005"},
               {SIGBUS, 0xC0000005, "Crash detected. Code 0xc0000005"},
               {SIGFPE, 0xC0000094, "Crash detected. Code 0xc0000094"},
               {SIGILL, 0xC000001D, "Crash detected. Code 0xc000001d"}};
  for (const auto& c : cases) {
    const ChildEnd end = RunInChild([&] {
      const FaultGuard guard;
      ::raise(c.signal);
    });
    EXPECT_EQ(FaultRecord(c.code), end.output) << c.signal;
    EXPECT_EQ(0, end.status) << c.signal;
    EXPECT_TRUE(HasLine(end, "error", c.logged)) << c.signal;
  }
}

TEST(FaultGuard, CatchesARealAccessViolation) {
  const ChildEnd end = RunInChild([] {
    const FaultGuard guard;
    // A page that may not be touched: a hardware fault, which no sanitizer takes for a null store.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  });
  EXPECT_EQ(FaultRecord(0xC0000005), end.output);
  EXPECT_EQ(0, end.status);
}

TEST(FaultGuard, CatchesAStackOverflowOnItsOwnStack) {
  const ChildEnd end = RunInChild([] {
    const FaultGuard guard;
    Recurse(0);
  });
  EXPECT_EQ(FaultRecord(0xC0000005), end.output);
  EXPECT_EQ(0, end.status);
}

TEST(FaultGuard, GivesTheFaultsBackWhenItEnds) {
  const ChildEnd end = RunInChild([] {
    { const FaultGuard guard; }
    ::raise(SIGSEGV);
  });
  EXPECT_EQ("", end.output);
  // The default action, or a sanitizer's own handler where one was there before.
  EXPECT_NE(0, end.status);
}

}  // namespace
