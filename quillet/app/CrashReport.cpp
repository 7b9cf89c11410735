#include "quillet/app/CrashReport.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "foundation/logging/utLogging.h"
#include "quillet/app/DialogRun.h"
#include "quillet/app/StandardOutput.h"
#include "quillet/protocol/DialogStream.h"

namespace {

constexpr unsigned kLoggingSeconds = 3;
constexpr std::int32_t kError = 4;

std::atomic<bool> reporting{false};
volatile sig_atomic_t pendingExitCode = 1;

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

void EndOnAlarm(int) { ::_exit(pendingExitCode); }

}  // namespace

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

  pendingExitCode = exitCode;
  struct sigaction alarmAction {};
  alarmAction.sa_handler = &EndOnAlarm;
  ::sigaction(SIGALRM, &alarmAction, nullptr);
  ::alarm(kLoggingSeconds);
  if (code)
    utLogFormatToCategory(DialogLoggerName, kError, logMessage, *code);
  else
    utLogErrorToCategory(DialogLoggerName, logMessage);
  utFlushLogs();
  ::_exit(exitCode);
}
