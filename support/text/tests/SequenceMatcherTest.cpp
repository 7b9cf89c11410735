/*
 * Feeds texts to a SequenceMatcher one character at a time and compares the indexes at which it
 * reports a match, which are those of the last matched character.
 */
#include "support/text/SequenceMatcher.h"

#include <gtest/gtest.h>

namespace {

// The positions (0-based) of the characters at which the matcher reports a match.
std::vector<size_t> Matches(const std::wstring& pattern, const std::wstring& text) {
  SequenceMatcher matcher(pattern);
  std::vector<size_t> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (matcher.Feed(text[i])) found.push_back(i);
  }
  return found;
}

// "aab" in "aaab" needs a fallback to a shorter partial match after the third 'a'. Matches do not
// overlap: "abab" ends at 3 and 7 but not at 5.
TEST(SequenceMatcher, Table) {
  const struct {
    const wchar_t* pattern;
    const wchar_t* text;
    std::vector<size_t> matches;
  } cases[] = {
      {L"ab", L"aab", {2}},
      {L"abc", L"ababc", {4}},
      {L"aab", L"aaab", {3}},
      {L"abab", L"abababab", {3, 7}},
      {L"ok\n", L"o\nok\nok\n", {4, 7}},
      {L"aa", L"aaa", {1}},
      {L"x", L"axbx", {1, 3}},
      {L"abc", L"abd", {}},
      {L"", L"abc", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(c.pattern, c.text), c.matches) << c.pattern << " in " << c.text;
}

}  // namespace
