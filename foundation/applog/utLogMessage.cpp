/*
 * Holds narrow and wide texts alike as wide strings and names the levels. Levels are stored
 * unchecked: 7 is valid but has no name.
 */
#include "foundation/applog/utLogMessage.h"

#include "support/text/TextConversions.h"

utLogMessage::utLogMessage(const std::string& text, std::int32_t level)
    : text_(Utf8OrLatin1ToWide(text)), level_(level) {}

utLogMessage::utLogMessage(const std::wstring& text, std::int32_t level)
    : text_(text), level_(level) {}

std::wstring utLogMessage::GetLevelName(std::int32_t level) {
  switch (level) {
    case kInfo: return L"INFO";
    case kWarning: return L"WARNING";
    case kError: return L"ERROR";
    case kDebug: return L"DEBUG";
    default: return {};
  }
}
