#pragma once
// The last act of a crashed dialog program: its reply record, then its log line, then the end.
//
// A signal handler may make only async-signal-safe calls, and logging is not one. So the handler
// writes the record with plain write calls and hands the rest to the crash reporter
// (platform::StartCrashReporter, which the crash handlers start), a thread that logs, flushes the
// logs and ends the process in an ordinary context.

#include <cstdint>
#include <optional>

#include "quillet/protocol/DialogOptions.h"

// Async-signal-safe. Writes the record (marker, status, the code when given) straight to standard
// output, in place of any reply the run had built; then the reporter logs the message at error
// level (with the code for its "{:08x}"), flushes the logs and ends the process at once with the
// exit code. Should logging hang in locks that the crashed code holds, the crashed thread ends the
// process with the same exit code after a few seconds. Only the first crash of the process reports; any
// other waits for it to end the process. Without the crash reporter a crash still writes its
// record and ends the process, unlogged.
[[noreturn]] void ReportCrashAndExit(DialogStatus status, std::optional<std::uint32_t> code,
                                     const wchar_t* logMessage, int exitCode);
