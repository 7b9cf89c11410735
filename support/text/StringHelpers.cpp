/*
 * Splits, trims, compares, replaces and converts narrow and wide text. The templates in the
 * unnamed namespace hold the shared algorithms, and the public functions instantiate them for char
 * or wchar_t. Case-insensitive comparison folds characters with AsciiUpper, while the wide case
 * conversions use towupper and towlower, whose results depend on the current C locale.
 * StringToDouble builds on the wide Trim and ReplaceAll.
 */
#include "support/text/StringHelpers.h"

#include <cwctype>
#include <locale>
#include <sstream>
#include <string_view>

namespace {

template <typename Char>
bool IsAsciiSpace(Char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char>
bool EqualNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// Every character in delimiters separates on its own, and empty fields are kept: "a,,b" gives "a",
// "" and "b", and "a," ends with an empty field. Only an empty text gives no fields.
template <typename Char>
std::vector<std::basic_string<Char>> Split(const std::basic_string<Char>& text,
                                           const std::basic_string<Char>& delimiters) {
  std::vector<std::basic_string<Char>> fields;
  if (text.empty()) return fields;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of(delimiters, start);
    if (end == std::basic_string<Char>::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, end - start));
    // After a final delimiter start equals the text size, which substr still accepts and answers
    // with an empty field.
    start = end + 1;
  }
}

template <typename Char>
bool HasPrefix(const std::basic_string<Char>& text, const std::basic_string<Char>& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

template <typename Char>
bool HasSuffix(const std::basic_string<Char>& text, const std::basic_string<Char>& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <typename Char>
bool ReplaceEvery(std::basic_string<Char>& text, const std::basic_string<Char>& search,
                  const std::basic_string<Char>& replacement) {
  // An empty search text is found at every position, so the loop below would never end.
  if (search.empty()) return false;
  bool replaced = false;
  size_t pos = 0;
  while ((pos = text.find(search, pos)) != std::basic_string<Char>::npos) {
    text.replace(pos, search.size(), replacement);
    // Skipping the inserted text keeps it from being searched again; replacing "a" with "aa" would
    // otherwise go on forever.
    pos += replacement.size();
    replaced = true;
  }
  return replaced;
}

// Converts in place and also returns a copy. Each character maps to exactly one character, so the
// length never changes.
template <typename Convert>
std::wstring ConvertEach(std::wstring& text, Convert convert) {
  for (auto& c : text) c = static_cast<wchar_t>(convert(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

std::string AsciiLowerCopy(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = AsciiLower(c);
  return folded;
}

std::string AsciiUpperCopy(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = AsciiUpper(c);
  return folded;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// True means equal, unlike strcmp, and a null pointer compares as an empty text. The explicit
// template argument is needed because a pointer cannot be deduced as a string_view.
bool CompareNoCase(const char* a, const char* b) {
  return EqualNoCase<char>(a ? a : "", b ? b : "");
}

bool CompareNoCase(const wchar_t* a, const wchar_t* b) {
  return EqualNoCase<wchar_t>(a ? a : L"", b ? b : L"");
}

size_t BoundedStrLen(const char* text, size_t maximum) {
  if (!text) return 0;
  size_t length = 0;
  while (length < maximum && text[length] != '\0') ++length;
  return length;
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters) {
  return Split(text, delimiters);
}

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiters) {
  return Split(text, delimiters);
}

// Once a character to keep has been found, the search from the end must find one too, so last
// needs no check.
std::string TrimCopy(const std::string& text, const std::string& characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

// The result points into the caller's characters and is valid only as long as they are.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kAsciiWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kAsciiWhiteSpace) - first + 1);
}

std::string ReplaceFirstCopy(const std::string& text, const std::string& search,
                             const std::string& replacement) {
  std::string result = text;
  // An empty search text would be found at position 0 and put the replacement in front.
  if (search.empty()) return result;
  const size_t pos = result.find(search);
  if (pos != std::string::npos) result.replace(pos, search.size(), replacement);
  return result;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return HasPrefix(text, prefix); }
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return HasPrefix(text, prefix); }
bool EndsWith(const std::string& text, const std::string& suffix) { return HasSuffix(text, suffix); }
bool EndsWith(const std::wstring& text, const std::wstring& suffix) { return HasSuffix(text, suffix); }

bool ReplaceAll(std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
  return ReplaceEvery(text, search, replacement);
}

std::string ReplaceAllCopy(const std::string& text, const std::string& search, const std::string& replacement) {
  std::string result = text;
  ReplaceEvery(result, search, replacement);
  return result;
}

void TrimLeft(std::wstring& text) {
  size_t count = 0;
  while (count < text.size() && IsAsciiSpace(text[count])) ++count;
  text.erase(0, count);
}

void TrimRight(std::wstring& text) {
  size_t end = text.size();
  while (end > 0 && IsAsciiSpace(text[end - 1])) --end;
  text.erase(end);
}

void Trim(std::wstring& text) {
  TrimRight(text);
  TrimLeft(text);
}

void NormalizeLineBreaks(std::wstring& text) {
  // Pairs must go first: replacing single \r beforehand would turn each "\r\n" into two line
  // breaks.
  ReplaceAll(text, L"\r\n", L"\n");
  ReplaceAll(text, L"\r", L"\n");
}

std::wstring ToUpperW(std::wstring& text) { return ConvertEach(text, std::towupper); }
std::wstring ToLowerW(std::wstring& text) { return ConvertEach(text, std::towlower); }

void ToUpperW(const std::wstring& source, std::wstring& destination) {
  destination = source;
  ConvertEach(destination, std::towupper);
}

void ToLowerW(const std::wstring& source, std::wstring& destination) {
  destination = source;
  ConvertEach(destination, std::towlower);
}

// Accepts digits with at most one each of point, comma, plus and minus, and returns 0 for anything
// else, so "1e5" and "1.2.3" both give 0. A caller cannot tell a refused text from a real zero.
double StringToDouble(const std::wstring& text) {
  std::wstring number = text;
  Trim(number);
  if (number.empty()) return 0;

  bool seenPoint = false, seenPlus = false, seenMinus = false, seenComma = false, seenDigit = false;
  for (wchar_t c : number) {
    bool* seen = nullptr;
    switch (c) {
      case L'.': seen = &seenPoint; break;
      case L'+': seen = &seenPlus; break;
      case L'-': seen = &seenMinus; break;
      case L',': seen = &seenComma; break;
      default:
        if (c < L'0' || c > L'9') return 0;
        seenDigit = true;
        // This continues the for loop, so digits may repeat and never reach the check below, where
        // seen would be null.
        continue;
    }
    if (*seen) return 0;
    *seen = true;
  }
  if (!seenDigit) return 0;
  // A comma without a point is taken as the decimal sign, so "1,5" gives 1.5.
  if (seenComma && !seenPoint) ReplaceAll(number, L",", L".");

  std::wistringstream stream(number);
  // A new stream takes the global locale, which may expect another decimal sign.
  stream.imbue(std::locale::classic());
  double value = 0;
  stream >> value;
  return stream.fail() ? 0 : value;
}

// Taking length from source is valid because the conversion keeps the number of characters.
UpperCaseText::UpperCaseText(const std::wstring& source)
    : text(source), length(static_cast<int32_t>(source.size())) {
  ConvertEach(text, std::towupper);
}
