/*
 * Checks a typed name and stops at the first rule it breaks; the message is written only on
 * refusal.
 */
#include "feedwell/ui/FileNameRules.h"

bool IsUsableFileName(const std::wstring& name, std::wstring& message) {
  if (name.empty()) {
    message = L"Please enter a name.";
    return false;
  }
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\') {
      message = L"A name cannot contain '/' or '\\'.";
      return false;
    }
    if (c < 0x20 || c == 0x7f) {
      message = L"A name cannot contain control characters.";
      return false;
    }
  }
  // Refuses "." and "..", and also harmless names such as "a..b".
  if (name.front() == L'.' || name.find(L"..") != std::wstring::npos) {
    message = L"A name cannot begin with '.' or contain \"..\".";
    return false;
  }
  return true;
}
