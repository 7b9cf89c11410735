#pragma once
// The last act of a crashed dialog program: its reply record, then its log line, then the end.

#include <cstdint>
#include <optional>

#include "quillet/protocol/DialogOptions.h"

// Writes the record (marker, status, the code when given) straight to standard output with plain
// write calls, in place of any reply the run had built. Then logs the message at error level
// (with the code for its "{:08x}"), flushes the logs and ends the process at once with the exit
// code. Logging is not async-signal-safe: should it hang inside the interrupted code's locks, an
// alarm ends the process with the same exit code after a few seconds. Only the first crash of
// the process reports; a crash on another thread meanwhile waits for it to end the process.
[[noreturn]] void ReportCrashAndExit(DialogStatus status, std::optional<std::uint32_t> code,
                                     const wchar_t* logMessage, int exitCode);
