#pragma once
// The foundation library's logging front over the process's logging engine: one set-up call,
// category loggers made on first use, category log functions that never throw, a flush for
// crash paths and a tear-down. Before any set-up nothing is logged anywhere.
//
// Levels are spdlog's numbers: 0 trace, 1 debug, 2 info, 3 warn, 4 err, 5 critical, 6 off; other
// values are ignored. Texts are logged as they stand; the format forms fill their "{}".

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/logging/DailyFileNameCalculator.h"
#include "foundation/logging/LoggingConfig.h"
#include "support/path/FilePath.h"

namespace spdlog {
class logger;
}  // namespace spdlog

bool utSetupLogging(const LoggingConfig& config);
// The same with standard output on.
bool utSetupLogging(const FilePath& folder, const std::string& fileNameFormat);
bool utDestroyLogging();
void utFlushLogs();

std::shared_ptr<spdlog::logger> utGetCategoryLogger(const std::string& name);
// The same pointer in a new heap-held holder that the caller deletes.
std::shared_ptr<spdlog::logger>* utGetCategoryLoggerPtr(const std::string& name);
// A copy of the current log file, empty until a file was chosen.
FilePath utGetCurrentLogFile();
// The same: the current daily log file, empty before set-up.
inline FilePath utGetLogFilePath() { return utGetCurrentLogFile(); }

// The daily name for the format now ("debug_{}" -> "debug_2026-12-13_0", ".log" when asked).
// FormatDailyLogFileName throws std::invalid_argument for a format without "{}";
// utGetDailyLogFileName answers an empty string instead.
std::string utGetDailyLogFileName(const std::string& fileNameFormat, bool withExtension);
std::string FormatDailyLogFileName(const std::string& fileNameFormat, bool withExtension);
// Deletes all but the seven newest log files that the format names in the folder.
void utPruneOldLogs(const FilePath& folder, const std::string& fileNameFormat);
// The error handler of every category logger: logs "Error from logging: <message>" once.
void utLogErrorHandler(const std::string& message);

void utLogToCategory(const std::string& category, std::int32_t level, const wchar_t* text);
void utLogErrorToCategory(const std::string& category, const wchar_t* text);
void utLogInfoToCategory(const std::string& category, const wchar_t* text);
void utLogTextToCategory(const std::string& category, std::int32_t level, const char* text);
void utLogFormatToCategory(const std::string& category, std::int32_t level, const wchar_t* format,
                           std::uint32_t argument);
void utLogFormatToCategory(const std::string& category, std::int32_t level, const wchar_t* format,
                           const std::wstring& argument);
void utLogFormatToCategory(const std::string& category, std::int32_t level, const wchar_t* format,
                           std::uint64_t argument);
void utLogFormatToCategory(const std::string& category, std::int32_t level, const char* format,
                           const std::string& argument);
