/*
 * Answers the queries by comparing the given name with fixed ones; an unmatched name falls through
 * to the caller's own value or to false.
 */
#include "tamsary/Tamsary.h"

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <iterator>

#include "support/text/StringHelpers.h"

namespace {

// The current local date in the current locale's names; empty when it does not fit 127 characters.
void FormatDate(wchar_t (&text)[128]) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr ||
      std::wcsftime(text, std::size(text), L"%A, %B %d, %Y", &local) == 0) {
    text[0] = L'\0';
  }
}

}  // namespace

bool Func10(const wchar_t* name, bool defaultValue) {
  if (CompareNoCase(name, L"TestTrue")) return true;
  if (CompareNoCase(name, L"TestFalse")) return false;
  return defaultValue;
}

int32_t Func11(const wchar_t* name, int32_t value) {
  if (CompareNoCase(name, L"Op1")) return 12;
  // The sum is taken unsigned because signed overflow is undefined: 2147483647 gives -2147483648.
  if (CompareNoCase(name, L"TestAdd1")) return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
  return value;
}

bool Func12(const wchar_t* name, wchar_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return false;
  std::fill_n(buffer, capacity, L'\0');
  if (name == nullptr || name[0] == L'\0') return false;
  bool known = false;
  if (CompareNoCase(name, L"TestDate")) {
    wchar_t date[128];
    FormatDate(date);
    // With capacity 5 a date starting "Monday" is copied as "Monda"; the closing zero below then
    // replaces the fifth character and leaves "Mond".
    std::copy_n(date, std::min<size_t>(std::wcslen(date), capacity), buffer);
    known = true;
  }
  buffer[capacity - 1] = L'\0';
  return known;
}
