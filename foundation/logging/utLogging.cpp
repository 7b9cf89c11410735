/*
 * Passes every call on to the one LoggingEngine instance, handing the same rules to set-up,
 * tear-down and logger look-up so that they agree. The category log functions all end in one
 * template, which checks the level, fetches the category's logger and only then asks a small
 * callback for the text. Wide text and wide formats become UTF-8 before they reach spdlog. This
 * code keeps no state of its own, so what a call finds depends on the set-up and tear-down calls
 * made on the engine before it.
 */
#include "foundation/logging/utLogging.h"

#include <string_view>

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <spdlog/logger.h>

#include "foundation/logging/LoggingEngine.h"
#include "support/text/TextConversions.h"

namespace {

// Nothing is handed out before the first set-up; a day file counts as new when its name differs.
constexpr LoggingEngine::FrontRules kRules{false, false};

LoggingEngine& Engine() { return LoggingEngine::Instance(); }

// The range is checked before the cast, so a number such as -1 or 7 never becomes an enum value.
// On false, out is left as it was and must not be read.
bool ToLevel(std::int32_t level, spdlog::level::level_enum& out) {
  if (level < 0 || level >= spdlog::level::n_levels) return false;
  out = static_cast<spdlog::level::level_enum>(level);
  return true;
}

// Builds the text only when the category's logger would write it; a format that fmt rejects
// loses the line and is reported through the error handler.
template <typename MakeText>
void LogToCategory(const std::string& category, std::int32_t level, MakeText makeText) {
  // The outer try covers the look-up, the text building and the write, so a caller never sees an
  // exception; whatever else fails just loses the line.
  try {
    spdlog::level::level_enum spdLevel;
    if (!ToLevel(level, spdLevel)) return;
    const auto logger = Engine().GetLogger(category, kRules);
    if (!logger || !logger->should_log(spdLevel)) return;
    std::string text;
    // Only a format error is caught here, because it is the one failure that is reported; running
    // out of memory, for example, goes to the outer catch and stays silent.
    try {
      text = makeText();
    } catch (const fmt::format_error& error) {
      Engine().HandleLoggingError(error.what());
      return;
    }
    // The text goes in as a string view, not as a format, so braces in a message are written as
    // they stand.
    logger->log(spdLevel, spdlog::string_view_t(text));
  } catch (...) {
  }
}

std::string WideText(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

template <typename Argument>
std::string FormatWide(const wchar_t* format, const Argument& argument) {
  // The format is filled in while still wide, so that a std::wstring argument fits, and is
  // converted afterwards: L"Count {}" with 3 gives "Count 3". A null format counts as an empty
  // one.
  return WideToUtf8(fmt::format(fmt::runtime(std::wstring_view(format ? format : L"")), argument));
}

}  // namespace

bool utSetupLogging(const LoggingConfig& config) { return Engine().Setup(config, kRules); }

bool utSetupLogging(const FilePath& folder, const std::string& fileNameFormat) {
  LoggingConfig config;
  config.folder = folder;
  config.pattern = fileNameFormat;
  config.console = true;
  return utSetupLogging(config);
}

bool utDestroyLogging() { return Engine().TearDown(kRules); }

void utFlushLogs() { Engine().FlushAll(); }

std::shared_ptr<spdlog::logger> utGetCategoryLogger(const std::string& name) {
  return Engine().GetLogger(name, kRules);
}

std::shared_ptr<spdlog::logger>* utGetCategoryLoggerPtr(const std::string& name) {
  // The holder itself is never null, but the pointer inside it can be. Deleting the holder gives
  // up only its own share of the logger.
  return new std::shared_ptr<spdlog::logger>(utGetCategoryLogger(name));
}

FilePath utGetCurrentLogFile() { return Engine().CurrentLogFile(); }

std::string utGetDailyLogFileName(const std::string& fileNameFormat, bool withExtension) {
  // Catches every exception, not just the one for a format without a placeholder, so an empty
  // string is the only sign of failure.
  try {
    return FormatDailyLogFileName(fileNameFormat, withExtension);
  } catch (...) {
    return {};
  }
}

std::string FormatDailyLogFileName(const std::string& fileNameFormat, bool withExtension) {
  return Engine().DayFileName(fileNameFormat, withExtension);
}

void utPruneOldLogs(const FilePath& folder, const std::string& fileNameFormat) {
  Engine().PruneOldLogs(folder, fileNameFormat);
}

void utLogErrorHandler(const std::string& message) { Engine().HandleLoggingError(message); }

void utLogToCategory(const std::string& category, std::int32_t level, const wchar_t* text) {
  LogToCategory(category, level, [text] { return WideText(text); });
}

void utLogErrorToCategory(const std::string& category, const wchar_t* text) {
  utLogToCategory(category, spdlog::level::err, text);
}

void utLogInfoToCategory(const std::string& category, const wchar_t* text) {
  utLogToCategory(category, spdlog::level::info, text);
}

void utLogTextToCategory(const std::string& category, std::int32_t level, const char* text) {
  LogToCategory(category, level, [text] { return std::string(text ? text : ""); });
}

void utLogFormatToCategory(const std::string& category, std::int32_t level, const wchar_t* format,
                           std::uint32_t argument) {
  // Capturing by reference is enough, since the callback runs before LogToCategory returns and is
  // not kept.
  LogToCategory(category, level, [&] { return FormatWide(format, argument); });
}

void utLogFormatToCategory(const std::string& category, std::int32_t level, const wchar_t* format,
                           const std::wstring& argument) {
  LogToCategory(category, level, [&] { return FormatWide(format, argument); });
}

void utLogFormatToCategory(const std::string& category, std::int32_t level, const wchar_t* format,
                           std::uint64_t argument) {
  LogToCategory(category, level, [&] { return FormatWide(format, argument); });
}

void utLogFormatToCategory(const std::string& category, std::int32_t level, const char* format,
                           const std::string& argument) {
  // Narrow text is not converted, so the bytes of the format and the argument reach the log
  // unchanged.
  LogToCategory(category, level,
                [&] { return fmt::format(fmt::runtime(format ? format : ""), argument); });
}
