/*
 * Checks the string helpers mostly through tables and short literal cases, with weight on the
 * edges: empty and null texts, affixes longer than the text, and characters just outside the ASCII
 * letters. Narrow and wide overloads are both exercised, and the argument type decides which one
 * runs. Number reading is repeated under a decimal-comma locale to show that the result does not
 * change.
 */
#include "support/text/StringHelpers.h"

#include <gtest/gtest.h>

#include "testing/DecimalCommaLocale.h"

namespace {

using Fields = std::vector<std::string>;

// A text with n delimiters gives n + 1 fields, so "," gives two empty ones. The empty text is the
// exception and gives none.
TEST(StringHelpers, SplitStringTable) {
  const struct {
    std::string text, delimiters;
    Fields fields;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"", ",", {}},
      {"a;b,c", ";,", {"a", "b", "c"}},
      {",a,", ",", {"", "a", ""}},
      {"abc", ",", {"abc"}},
      {",", ",", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.delimiters), c.fields) << c.text;
  EXPECT_EQ(SplitString(std::wstring(L"x|y"), std::wstring(L"|")),
            (std::vector<std::wstring>{L"x", L"y"}));
}

// A null pointer equals the empty text, and a mere prefix does not count as equal.
TEST(StringHelpers, CompareNoCaseFoldsAsciiOnly) {
  EXPECT_TRUE(CompareNoCase("ABC", "abc"));
  EXPECT_FALSE(CompareNoCase("ab", "abc"));
  EXPECT_TRUE(CompareNoCase(nullptr, ""));
  EXPECT_TRUE(CompareNoCase(L"Grbl", L"GRBL"));
  EXPECT_FALSE(CompareNoCase(L"a", L"b"));
}

TEST(StringHelpers, AsciiFoldingLeavesOtherCharactersAlone) {
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiUpper('q'), 'Q');
  EXPECT_EQ(AsciiLower('@'), '@') << "the byte before 'A'";
  EXPECT_EQ(AsciiLower('['), '[') << "the byte after 'Z'";
  EXPECT_EQ(AsciiUpper('`'), '`');
  EXPECT_EQ(AsciiUpper('{'), '{');
  EXPECT_EQ(AsciiLower(L'\u00C4'), L'\u00C4') << "not ASCII";
  EXPECT_EQ(AsciiLower(u'Z'), u'z');
  // The two bytes after the space are one UTF-8 letter and must pass through unchanged.
  EXPECT_EQ(AsciiLowerCopy("Content-TYPE \xC3\x84"), "content-type \xC3\x84");
  EXPECT_EQ(AsciiUpperCopy("en-gb"), "EN-GB");
  EXPECT_TRUE(EqualsNoCase("Host", "hOST"));
  EXPECT_FALSE(EqualsNoCase("Host", "Hosts"));
  EXPECT_FALSE(EqualsNoCase("\xC3\xA4", "\xC3\x84")) << "UTF-8 letters are not folded";
  EXPECT_TRUE(StartsWithNoCase("http/1.1 200", "HTTP/"));
  EXPECT_FALSE(StartsWithNoCase("HTT", "HTTP/"));
}

// Byte A0 is a no-break space in Latin-1 but not ASCII white space, so it stays. White space
// inside the text stays too.
TEST(StringHelpers, NarrowTrimRemovesClassicWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"  ok \r\n", "ok"}, {"\t\va b\f", "a b"}, {" \r\n", ""}, {"", ""}, {"x", "x"}, {"\xA0x\xA0", "\xA0x\xA0"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(Trim(text), trimmed) << '"' << text << '"';
}

TEST(StringHelpers, TrimAndAffixes) {
  EXPECT_EQ(TrimCopy("--a-b--", "-"), "a-b");
  EXPECT_EQ(TrimCopy("----", "-"), "");
  std::wstring text = L" \t x y \r\n";
  // A std::wstring variable selects the overload that trims in place; narrow text selects the one
  // that returns a view.
  Trim(text);
  EXPECT_EQ(text, L"x y");
  text = L"  x ";
  TrimLeft(text);
  EXPECT_EQ(text, L"x ");
  TrimRight(text);
  EXPECT_EQ(text, L"x");
  EXPECT_TRUE(StartsWith(std::string("ok"), std::string("")));
  EXPECT_TRUE(StartsWith(std::string("error:9"), std::string("error")));
  EXPECT_FALSE(StartsWith(std::string("er"), std::string("error")));
  EXPECT_TRUE(EndsWith(std::wstring(L"file.ini"), std::wstring(L".ini")));
  EXPECT_FALSE(EndsWith(std::wstring(L"i"), std::wstring(L".ini")));
  EXPECT_TRUE(EndsWith(std::string("x"), std::string()));
  // The suffix is longer than the text, although the text is the end of the suffix.
  EXPECT_FALSE(EndsWithW(L"ab", L"cab"));
  // The count stops at the maximum or at the terminator, whichever comes first, and null counts as
  // 0.
  EXPECT_EQ(BoundedStrLen("abcdef", 3), 3u);
  EXPECT_EQ(BoundedStrLen("ab", 3), 2u);
  EXPECT_EQ(BoundedStrLen(nullptr, 3), 0u);
}

TEST(StringHelpers, ReplaceForms) {
  EXPECT_EQ(ReplaceFirstCopy("a{}b{}", "{}", "X"), "aXb{}");
  EXPECT_EQ(ReplaceFirstCopy("abc", "z", "X"), "abc");
  EXPECT_EQ(ReplaceFirstCopy("abc", "", "X"), "abc");

  // Three characters become six; searching the replacements again would find a new 'a' every time
  // and never finish.
  std::wstring text = L"aaa";
  EXPECT_TRUE(ReplaceAll(text, L"a", L"aa"));
  EXPECT_EQ(text, L"aaaaaa") << "replacement text is not searched again";
  EXPECT_FALSE(ReplaceAll(text, L"", L"x")) << "an empty search text must not loop";
  EXPECT_EQ(text, L"aaaaaa");
  EXPECT_EQ(ReplaceAllCopy("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(ReplaceAllCopy("abc", "", "x"), "abc");

  // CR LF must shrink to a single LF; replacing the CR alone would leave two.
  std::wstring breaks = L"a\r\nb\rc\n";
  NormalizeLineBreaks(breaks);
  EXPECT_EQ(breaks, L"a\nb\nc\n");
}

TEST(StringHelpers, CaseConversion) {
  std::wstring text = L"Ab1";
  // The one-argument form changes its argument and also returns the result, so both are checked.
  EXPECT_EQ(ToUpperW(text), L"AB1");
  EXPECT_EQ(text, L"AB1");
  std::wstring lower;
  ToLowerW(std::wstring(L"XyZ"), lower);
  EXPECT_EQ(lower, L"xyz");
  EXPECT_EQ(UpperCaseText(L"abc").text, L"ABC");
  EXPECT_EQ(UpperCaseText(L"abc").length, 3);
}

// A comma next to a point is not converted, so "1,2.3" stops at the comma and gives 1. A single
// minus inside passes the character check but ends the number, so "1-2" gives 1. A second point or
// sign, or a letter as in "1e5", makes the whole text read as 0.
TEST(StringHelpers, StringToDoubleTable) {
  const std::pair<const wchar_t*, double> cases[] = {
      {L" 2,5 ", 2.5}, {L"1,2.3", 1}, {L"1..2", 0}, {L"abc", 0}, {L"", 0},
      {L"+", 0},       {L"-3.25", -3.25}, {L"1-2", 1}, {L".5", 0.5}, {L"+7", 7},
      {L"1e5", 0},     {L"--1", 0},  {L"12,", 12},
  };
  for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(StringToDouble(text), expected) << text;
  // From here to the end of the test the same table runs under the other locale.
  DecimalCommaLocale comma;
  for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(StringToDouble(text), expected) << text;
}

}  // namespace
