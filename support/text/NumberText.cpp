/*
 * Formats and parses numbers with std::to_chars and std::from_chars, which ignore the locale.
 * Formatters return an empty string when the text does not fit their buffer, and parsers fill a
 * local first, so a failure leaves the caller's value alone.
 */
#include "support/text/NumberText.h"

#include <charconv>
#include <system_error>

#include "support/text/StringHelpers.h"

namespace {

// std::from_chars refuses a leading plus, so one is removed here. "+-5" is left as it is and then
// fails at the plus instead of being read as -5.
std::string_view SkipPlus(std::string_view text) {
  if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-')) {
    text.remove_prefix(1);
  }
  return text;
}

template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
  text = SkipPlus(text);
  if (text.empty()) return false;
  Number parsed{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Parsing stops quietly at the first unusable character, so "12x" is caught only by comparing
  // end.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

}  // namespace

std::string FormatDecimal(double value, int decimals) {
  // The largest double has 309 digits before the point, which leaves room for a sign, the point
  // and 89 decimals.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

std::string FormatRoundTrip(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

std::string FormatSignificant(double value, int digits) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

bool ParseNumber(std::string_view text, double& value) { return ParseWhole(text, value); }
bool ParseNumber(std::string_view text, int& value) { return ParseWhole(text, value); }
bool ParseNumber(std::string_view text, long long& value) { return ParseWhole(text, value); }

bool ParseLeadingNumber(std::string_view text, int& value) {
  const size_t start = text.find_first_not_of(kAsciiWhiteSpace);
  if (start == std::string_view::npos) return false;
  text = SkipPlus(text.substr(start));
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc()) return false;
  value = parsed;
  return true;
}
