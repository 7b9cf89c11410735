#pragma once
// One message of the application logger: a text and its level. Level 4 (kNoLevel, the level of a
// default-constructed message) marks an invalid message, which is never logged.

#include <cstdint>
#include <string>

class utLogMessage {
 public:
  static constexpr std::int32_t kInfo = 0;
  static constexpr std::int32_t kWarning = 1;
  static constexpr std::int32_t kError = 2;
  static constexpr std::int32_t kDebug = 3;
  static constexpr std::int32_t kNoLevel = 4;

  utLogMessage() = default;
  // Narrow text is UTF-8; bytes that are not UTF-8 are taken as Latin-1 characters.
  utLogMessage(const std::string& text, std::int32_t level);
  utLogMessage(const std::wstring& text, std::int32_t level);
  virtual ~utLogMessage() = default;

  bool IsValid() const { return level_ != kNoLevel; }
  std::int32_t GetLevel() const { return level_; }
  std::wstring GetText() const { return text_; }

  // "INFO", "WARNING", "ERROR" or "DEBUG"; empty for any other level.
  static std::wstring GetLevelName(std::int32_t level);

 private:
  std::wstring text_;
  std::int32_t level_ = kNoLevel;
};
