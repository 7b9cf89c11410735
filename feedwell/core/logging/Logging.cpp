#include "feedwell/core/logging/Logging.h"

#include <utility>

#include "foundation/logging/LoggingEngine.h"

namespace {

// Before the first start every name gets the default console logger; a day file counts as new
// only when it is another file.
constexpr LoggingEngine::FrontRules kRules{true, true};

LoggingEngine& Engine() { return LoggingEngine::Instance(); }

}  // namespace

bool StartLogging(const LoggingConfig& config) { return Engine().Setup(config, kRules); }

bool StartLogging(const FilePath& folder, const std::string& pattern) {
  LoggingConfig config;
  config.folder = folder;
  config.pattern = pattern;
  config.console = true;
  return StartLogging(config);
}

bool StopLogging() { return Engine().TearDown(kRules); }

std::weak_ptr<spdlog::logger> GetLogger(const std::string& name) {
  return Engine().GetLogger(name, kRules);
}

void FlushAllLoggers() { Engine().FlushAll(); }

void LogNamed(const std::string& name, spdlog::level::level_enum level, const std::string& text) {
  Engine().LogText(name, level, text, kRules);
}

FilePath GetCurrentLogFile() { return Engine().CurrentLogFile(); }
bool HasNewLogFileCallback() { return Engine().HasNewLogFileCallback(); }
void SetNewLogFileCallback(NewLogFileCallback callback) {
  Engine().SetNewLogFileCallback(std::move(callback));
}
void ClearNewLogFileCallback() { Engine().ClearNewLogFileCallback(); }
void NotifyNewLogFile() { Engine().NotifyNewLogFile(); }

bool HasLogSink() { return Engine().HasSink(); }
void ResetLogSink() { Engine().ResetSink(); }
void SetLogSink(std::shared_ptr<spdlog::sinks::dist_sink<std::mutex>> sink) {
  Engine().SetSink(std::move(sink));
}

std::string MakeDailyLogFileName(const std::string& base, bool addExtension) {
  try {
    return Engine().DayFileName(base, addExtension);
  } catch (...) {
    return {};
  }
}

std::vector<std::string> TakeLogFileNotices() { return Engine().TakeFileNotices(); }

std::weak_ptr<spdlog::logger>* NewLoggerHandle(const std::string& name) {
  return new std::weak_ptr<spdlog::logger>(GetLogger(name));
}

void LogErrorHandler(const std::string& message) { Engine().HandleLoggingError(message); }
