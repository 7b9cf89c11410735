#include "quillet/app/CrashReport.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <thread>

#include "foundation/logging/utLogging.h"
#include "quillet/app/DialogRun.h"
#include "quillet/app/StandardOutput.h"
#include "quillet/protocol/DialogStream.h"

namespace {

constexpr unsigned kLoggingSeconds = 3;
constexpr std::int32_t kError = 4;

std::atomic<bool> reporting{false};
// What the reporter logs, set by the handler before it wakes the reporter.
std::atomic<int> pendingExitCode{1};
std::atomic<const wchar_t*> pendingMessage{nullptr};
std::atomic<bool> pendingHasCode{false};
std::atomic<std::uint32_t> pendingCode{0};
// The reporter's wake-up pipe; the write end is -1 until the reporter runs.
std::atomic<int> wakeReporter{-1};

// A record assembled without allocating: the marker, then numbers each with its blank.
class Record {
 public:
  void Append(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size && length_ < sizeof bytes_; ++i) bytes_[length_++] = text[i];
  }
  void AppendNumber(std::uint64_t value) {
    char digits[20];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) Append(&digits[--count], 1);
    Append(" ", 1);
  }
  bool Write() const { return WriteToStandardOutput(bytes_, length_); }

 private:
  char bytes_[64];
  std::size_t length_ = 0;
};

void EndOnAlarm(int) { ::_exit(pendingExitCode.load()); }

[[noreturn]] void RunReporter(int wakeFd) {
  char byte = 0;
  while (::read(wakeFd, &byte, 1) < 0 && errno == EINTR) {
  }
  const wchar_t* message = pendingMessage.load();
  if (pendingHasCode.load())
    utLogFormatToCategory(DialogLoggerName, kError, message, pendingCode.load());
  else
    utLogErrorToCategory(DialogLoggerName, message);
  utFlushLogs();
  ::_exit(pendingExitCode.load());
}

}  // namespace

void StartCrashReporter() {
  static std::once_flag started;
  std::call_once(started, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Every signal but the alarm goes to the other threads: a crash handler on the reporter
    // would wait for itself, while the alarm must reach a thread that does not block it even
    // when the crashed thread blocks every signal.
    sigset_t allButAlarm;
    sigset_t previous;
    sigfillset(&allButAlarm);
    sigdelset(&allButAlarm, SIGALRM);
    ::pthread_sigmask(SIG_SETMASK, &allButAlarm, &previous);
    std::thread(RunReporter, fds[0]).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    wakeReporter.store(fds[1]);
  });
}

void ReportCrashAndExit(DialogStatus status, std::optional<std::uint32_t> code, const wchar_t* logMessage,
                        int exitCode) {
  if (reporting.exchange(true)) {
    for (;;) ::pause();
  }
  Record record;
  record.Append("\n", 1);
  record.Append(OutputMarker.data(), OutputMarker.size());
  record.Append("\n", 1);
  record.AppendNumber(static_cast<std::uint64_t>(status));
  if (code) record.AppendNumber(*code);
  record.Write();

  pendingExitCode.store(exitCode);
  pendingMessage.store(logMessage);
  pendingCode.store(code.value_or(0));
  pendingHasCode.store(code.has_value());
  const int wake = wakeReporter.load();
  if (wake < 0) ::_exit(exitCode);
  struct sigaction alarmAction {};
  alarmAction.sa_handler = &EndOnAlarm;
  ::sigaction(SIGALRM, &alarmAction, nullptr);
  ::alarm(kLoggingSeconds);
  const char byte = 1;
  while (::write(wake, &byte, 1) < 0 && errno == EINTR) {
  }
  for (;;) ::pause();
}
