/*
 * Turns a crash into a reply record and a log line. ReportCrashAndExit claims the report, builds
 * the record in a fixed buffer on the stack and writes it to standard output. Only then does it
 * leave the message and code in atomics for LogPendingCrash, which it passes to the crash
 * reporter.
 */
#include "quillet/app/CrashReport.h"

#include <atomic>
#include <cstddef>

#include "foundation/logging/utLogging.h"
#include "platform/crash/CrashReporterThread.h"
#include "quillet/app/DialogRun.h"
#include "quillet/app/StandardOutput.h"
#include "quillet/protocol/DialogStream.h"

namespace {

constexpr std::int32_t kError = 4;

// What the reporter logs, set by the handler before it hands over.
std::atomic<const wchar_t*> pendingMessage{nullptr};
std::atomic<bool> pendingHasCode{false};
std::atomic<std::uint32_t> pendingCode{0};

// A record assembled without allocating: the marker, then numbers each with its blank.
class Record {
 public:
  void Append(const char* text, std::size_t size) {
    // Bytes beyond the buffer's 64 are dropped.
    for (std::size_t i = 0; i < size && length_ < sizeof bytes_; ++i) bytes_[length_++] = text[i];
  }
  void AppendNumber(std::uint64_t value) {
    // Enough for the largest 64-bit value, which has 20 digits.
    char digits[20];
    std::size_t count = 0;
    // Digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1. The do
    // loop gives zero its one digit.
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

void LogPendingCrash() {
  const wchar_t* message = pendingMessage.load();
  if (pendingHasCode.load())
    utLogFormatToCategory(DialogLoggerName, kError, message, pendingCode.load());
  else
    utLogErrorToCategory(DialogLoggerName, message);
  utFlushLogs();
}

}  // namespace

void ReportCrashAndExit(DialogStatus status, std::optional<std::uint32_t> code, const wchar_t* logMessage,
                        int exitCode) {
  if (!platform::ClaimCrashReport()) platform::WaitForTheEnd();
  Record record;
  // These bytes must match what WriteMarker and WriteValue put into an ordinary reply; the crash
  // tests compare the two.
  record.Append("\n", 1);
  record.Append(OutputMarker.data(), OutputMarker.size());
  record.Append("\n", 1);
  record.AppendNumber(static_cast<std::uint64_t>(status));
  if (code) record.AppendNumber(*code);
  record.Write();

  pendingMessage.store(logMessage);
  pendingCode.store(code.value_or(0));
  // Tells a missing code apart from a code of 0.
  pendingHasCode.store(code.has_value());
  platform::RunCrashReportAndExit(&LogPendingCrash, exitCode);
}
