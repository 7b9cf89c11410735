#include "feedwell/core/logging/LogInfo.h"

#include "feedwell/core/logging/Logging.h"
#include "support/text/TextConversions.h"

void LogInfo(const std::string& loggerName, const wchar_t* message) {
  try {
    const auto logger = GetLogger(loggerName).lock();
    if (!logger || !logger->should_log(spdlog::level::info)) return;
    const std::string text = message ? WideToUtf8(message) : std::string();
    logger->log(spdlog::level::info, spdlog::string_view_t(text));
  } catch (...) {
  }
}
