#include "platform/crash/CrashReporterThread.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr unsigned kReportSeconds = 3;

std::atomic<bool> claimed{false};
// What the reporter runs, set by the handler before it wakes the reporter.
std::atomic<CrashReport> pendingReport{nullptr};
std::atomic<int> pendingExitCode{1};
// The reporter's wake-up pipe; the write end is -1 until the reporter runs.
std::atomic<int> wakeReporter{-1};

[[noreturn]] void RunReporter(int wakeFd) {
  char byte = 0;
  while (::read(wakeFd, &byte, 1) < 0 && errno == EINTR) {
  }
  if (const CrashReport report = pendingReport.load()) report();
  ::_exit(pendingExitCode.load());
}

}  // namespace

void StartCrashReporter() {
  static std::once_flag started;
  std::call_once(started, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Every signal goes to the other threads: a crash handler on the reporter would wait for
    // itself.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread(RunReporter, fds[0]).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    wakeReporter.store(fds[1]);
  });
}

bool ClaimCrashReport() { return !claimed.exchange(true); }

void WaitForTheEnd() {
  for (;;) ::pause();
}

void RunCrashReportAndExit(CrashReport report, int exitCode) {
  pendingExitCode.store(exitCode);
  pendingReport.store(report);
  const int wake = wakeReporter.load();
  if (wake < 0) ::_exit(exitCode);
  timespec end{};
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += kReportSeconds;
  const char byte = 1;
  while (::write(wake, &byte, 1) < 0 && errno == EINTR) {
  }
  // The crashed thread ends the process itself should the report hang: a signal to end it
  // could reach a thread that waits in a lock, where the thread checker holds it back.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
  }
  ::_exit(exitCode);
}

}  // namespace platform
