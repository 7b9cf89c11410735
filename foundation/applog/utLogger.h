#pragma once
// The application logger: one process-wide object through which library code and applications
// report messages with a level. Each message is written to the category "Logger" of the logging
// set-up and handed, as one shared utLogMessage, to every attached utLogTarget. A log call never
// throws, and its text is never taken as a format string.
//
// Any thread may log. Targets are attached while no other thread logs; a target may be removed
// while others log: RemoveTarget waits for the deliveries to it under way on other threads, and
// once it returns none reaches the target.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/applog/utLogMessage.h"
#include "foundation/applog/utLogTarget.h"
#include "foundation/signals/SignalID.h"

namespace utLoggerDetail {
class utLoggerImpl;
}  // namespace utLoggerDetail

// Text made only when it is logged.
struct utLogTextSource {
  std::function<std::wstring()> produce;
};

class utLogger {
 public:
  // Carries a std::shared_ptr<utLogMessage> to the targets.
  static const cb::SignalID& MessageSignal;

  // The process-wide logger, made on first use; it stays until the process ends, so static
  // destructors may still log.
  static std::shared_ptr<utLogger> GetInstance();

  virtual ~utLogger();

  utLogger(const utLogger&) = delete;
  utLogger& operator=(const utLogger&) = delete;

  // Null and invalid messages are ignored. INFO is written at info, WARNING at warn, ERROR at
  // error and every other level at debug; targets get the message whatever the back end keeps.
  void Log(std::shared_ptr<utLogMessage> message);
  // Attaches the target once, however often it is added; null does nothing.
  void AddTarget(utLogTarget* target);
  void RemoveTarget(utLogTarget* target);

  // Build a message of the text and level and log it. Narrow text is UTF-8 (bytes that are not
  // are taken as Latin-1); null texts and a source without a function log an empty text.
  static void LogText(const std::string& text, std::int32_t level);
  static void LogText(const std::wstring& text, std::int32_t level);
  static void LogText(const wchar_t* text, std::int32_t level);
  static void LogText(const utLogTextSource& source, std::int32_t level);
  static void LogTextA(const char* text, std::int32_t level);

 private:
  utLogger();

  std::unique_ptr<utLoggerDetail::utLoggerImpl> impl_;
};
