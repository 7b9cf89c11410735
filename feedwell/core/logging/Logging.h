#pragma once
// Feedwell's logging front over the process's logging engine: StartLogging at start-up,
// GetLogger from any thread, StopLogging at exit.
//
//   if (auto log = GetLogger("SerialPort").lock()) log->info("Opened {}", name);
//
// Lock the handle for each message and drop the message when it yields no logger. Before
// StartLogging every name yields spdlog's default console logger; after StopLogging none.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "foundation/logging/DailyFileNameCalculator.h"
#include "foundation/logging/LoggingConfig.h"
#include "support/path/FilePath.h"

namespace spdlog {
namespace sinks {
template <typename Mutex>
class dist_sink;
}  // namespace sinks
}  // namespace spdlog

using NewLogFileCallback = std::function<void(const FilePath&)>;

// False, with nothing changed, for a pattern without exactly one "{}" or a folder that cannot
// be created; false when no day file can be opened (the sinks then stay as they were).
bool StartLogging(const LoggingConfig& config);
// The same with console output on.
bool StartLogging(const FilePath& folder, const std::string& pattern);
bool StopLogging();

std::weak_ptr<spdlog::logger> GetLogger(const std::string& name);
void FlushAllLoggers();

// Logs the text as it stands, or the format filled with its one argument; never throws.
void LogNamed(const std::string& name, spdlog::level::level_enum level, const std::string& text);
template <typename Argument>
void LogNamed(const std::string& name, spdlog::level::level_enum level, const char* format,
              const Argument& argument) {
  try {
    if (auto logger = GetLogger(name).lock()) logger->log(level, fmt::runtime(format), argument);
  } catch (...) {
  }
}

// A copy of the day file being written; empty before one was named.
FilePath GetCurrentLogFile();
bool HasNewLogFileCallback();
void SetNewLogFileCallback(NewLogFileCallback callback);
void ClearNewLogFileCallback();
// Calls the callback with the current log file; std::bad_function_call when none is installed.
void NotifyNewLogFile();

bool HasLogSink();
void ResetLogSink();
void SetLogSink(std::shared_ptr<spdlog::sinks::dist_sink<std::mutex>> sink);

// The day file name for the base with the present daily index; empty when it cannot be built.
std::string MakeDailyLogFileName(const std::string& base, bool addExtension);
// What the user must learn of the log file since the last call, oldest first, each already logged:
// that it cannot be written (the file and the system's reason; also that no day file could be
// opened at the start), and that it can be written again, with the lines missing from it.
std::vector<std::string> TakeLogFileNotices();

// GetLogger's handle on the heap; the caller deletes it.
std::weak_ptr<spdlog::logger>* NewLoggerHandle(const std::string& name);
// The error handler of every named logger: logs "Error from logging: <message>" once.
void LogErrorHandler(const std::string& message);
