#pragma once
// Split, trim, compare and replace helpers on narrow (UTF-8, byte-wise) and wide strings.
// Case folding and white space are ASCII rules, so results never depend on the process locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Neither null nor empty.
inline bool HasText(const wchar_t* text) { return text && *text; }

// ASCII case folding of one character of any width: only 'A'-'Z' and 'a'-'z' change.
template <typename Char>
constexpr Char AsciiLower(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}
template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}
std::string AsciiLowerCopy(std::string_view text);
std::string AsciiUpperCopy(std::string_view text);

// Equal, or a prefix, but for ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Null C strings count as empty texts. Neither allocates nor throws.
bool CompareNoCase(const char* a, const char* b);
bool CompareNoCase(const wchar_t* a, const wchar_t* b);
inline bool CompareNoCaseW(const std::wstring& a, const std::wstring& b) { return CompareNoCase(a.c_str(), b.c_str()); }

size_t BoundedStrLen(const char* text, size_t maximum);

// Cuts the text at every character of the delimiter set; adjacent delimiters give empty fields.
// An empty text gives no field at all.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters);
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiters);

std::string TrimCopy(const std::string& text, const std::string& characters);
// White space as the classic locale has it, whatever locale the process runs in.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\v\f\r";
// The text without white space at either end.
std::string_view Trim(std::string_view text);
// An empty search text replaces nothing.
std::string ReplaceFirstCopy(const std::string& text, const std::string& search,
                             const std::string& replacement);

bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWith(const std::wstring& text, const std::wstring& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
bool EndsWith(const std::wstring& text, const std::wstring& suffix);
inline bool EndsWithW(const std::wstring& text, const std::wstring& suffix) { return EndsWith(text, suffix); }

// Replaces every occurrence, never searching text that a replacement produced. Returns true when
// anything was replaced; an empty search text replaces nothing.
bool ReplaceAll(std::wstring& text, const std::wstring& search, const std::wstring& replacement);
inline bool ReplaceAllW(std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
  return ReplaceAll(text, search, replacement);
}
std::string ReplaceAllCopy(const std::string& text, const std::string& search, const std::string& replacement);

void TrimLeft(std::wstring& text);
void TrimRight(std::wstring& text);
void Trim(std::wstring& text);

// CR LF and lone CR become LF.
void NormalizeLineBreaks(std::wstring& text);

std::wstring ToUpperW(std::wstring& text);
std::wstring ToLowerW(std::wstring& text);
void ToUpperW(const std::wstring& source, std::wstring& destination);
void ToLowerW(const std::wstring& source, std::wstring& destination);

// Tolerant reader: digits with at most one each of '.', '+', '-' and ','; a lone decimal comma is
// taken as a point. Every failure reads as 0.
double StringToDouble(const std::wstring& text);

// An upper-cased copy of a text with a position and length.
struct UpperCaseText {
  explicit UpperCaseText(const std::wstring& text);

  std::wstring text;
  int32_t position = 0;
  int32_t length = 0;
};
