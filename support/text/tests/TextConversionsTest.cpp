/*
 * Checks the text conversions in both directions against literal byte sequences. Valid cases must
 * round-trip through the view and pointer overloads; malformed ones must give an empty text, even
 * when good characters come first. The later tests cover what differs from that strict rule: the
 * Latin-1 fallback, assignment into an existing string, surrogate pairs and Windows-1252.
 */
#include "support/text/TextConversions.h"

#include <gtest/gtest.h>

namespace {

// One text in both encodings; name labels the row in failure messages.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

// Covers the sequence lengths from one to four bytes, with U+FFFF as the last three-byte character
// and U+10FFFF as the last one of all.
const Utf8Case kValidCases[] = {
    {"empty", "", L""},
    {"ascii", "G1 X10.5", L"G1 X10.5"},
    {"two bytes", "\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
    {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
    {"highest BMP", "\xEF\xBF\xBF", L"\uFFFF"},
    {"four bytes", "\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
    {"highest code point", "\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
    {"embedded mix", "a\xC3\xA9\xF0\x9F\x98\x80z",
     std::wstring(L"a\u00E9") + static_cast<wchar_t>(0x1F600) + L"z"},
};

TEST(TextConversions, ValidTextRoundTrips) {
  for (const auto& c : kValidCases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.name;
    // The pointer forms stop at the first NUL, so they agree with the view forms only because no
    // row contains one.
    EXPECT_EQ(Utf8ToWide(c.utf8.c_str()), c.wide) << c.name;
    EXPECT_EQ(WideToUtf8(c.wide.c_str()), c.utf8) << c.name;
  }
}

// Decoded without checks, C0 AF would give '/', ED A0 80 the surrogate D800 and F4 90 80 80 the
// value 0x110000. In "ab" followed by C3 the two good letters are dropped as well.
TEST(TextConversions, InvalidUtf8GivesEmptyText) {
  const std::pair<const char*, std::string> cases[] = {
      {"lone continuation", "a\x80z"},
      {"truncated two-byte", "ab\xC3"},
      {"truncated four-byte", "\xF0\x9F\x98"},
      {"missing continuation", "\xE2\x28\xA1"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x80\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80"},
      {"invalid byte FF", "x\xFF"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(Utf8ToWide(text), L"") << name;
  }
  EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
}

TEST(TextConversions, NarrowTextOfUnknownOriginFallsBackToLatin1) {
  EXPECT_EQ(Utf8OrLatin1ToWide(""), L"");
  EXPECT_EQ(Utf8OrLatin1ToWide("caf\xC3\xA9"), L"caf\u00E9");
  EXPECT_EQ(Utf8OrLatin1ToWide("caf\xE9"), L"caf\u00E9");
  // C3 A9 alone is a valid letter, but the FF after it makes the whole text Latin-1, hence three
  // characters.
  EXPECT_EQ(Utf8OrLatin1ToWide("\xC3\xA9\xFF"), L"\u00C3\u00A9\u00FF") << "all bytes or none";
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {{"", ""},
               {"ok <Idle>", "ok <Idle>"},
               {"caf\xC3\xA9", "caf\xC3\xA9"},
               {"caf\xE9", "caf\xC3\xA9"},
               {"\xC3\xA9\xFF", "\xC3\x83\xC2\xA9\xC3\xBF"}};  // all bytes or none
  for (const auto& c : cases) {
    // Text already in out must survive, which shows that the function appends.
    std::string out = "before|";
    AppendUtf8OrLatin1AsUtf8(c.bytes, out);
    EXPECT_EQ(std::string("before|") + c.utf8, out) << c.bytes;
  }
}

TEST(TextConversions, UnencodableWideGivesEmptyText) {
  // The "ok" before the surrogate must not be returned as a partial result.
  EXPECT_EQ(WideToUtf8(std::wstring(L"ok") + static_cast<wchar_t>(0xD800)), "");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "");
  EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(TextConversions, IntoFormsAssign) {
  std::wstring wide = L"old";
  Utf8ToWideInto("\xC3\xA9", wide);
  EXPECT_EQ(wide, L"\u00E9");
  std::string narrow = "old";
  // Null clears the old content; the string is not left as it was.
  WideToUtf8Into(nullptr, narrow);
  EXPECT_EQ(narrow, "");
}

TEST(TextConversions, Utf16UsesSurrogatePairs) {
  const std::wstring wide = std::wstring(L"A\u20AC") + static_cast<wchar_t>(0x1F600);
  const std::u16string utf16 = u"A\u20AC\xD83D\xDE00";
  EXPECT_EQ(WideToUtf16(wide), utf16);
  EXPECT_EQ(Utf16ToWide(utf16), wide);
  EXPECT_EQ(Utf16ToWide(u"a\xD83D"), L"") << "lone high surrogate";
  EXPECT_EQ(Utf16ToWide(u"\xDE00z"), L"") << "lone low surrogate";
  EXPECT_EQ(WideToUtf16(std::wstring(1, static_cast<wchar_t>(0xDC00))), u"");
}

TEST(TextConversions, Windows1252GivesEveryByteACharacter) {
  EXPECT_EQ(Windows1252ToWide("Caf\xE9 \x80\x9F\xFF"), L"Caf\u00E9 \u20AC\u0178\u00FF");
  // The five bytes without a Windows-1252 character come back with their own values.
  EXPECT_EQ(Windows1252ToWide("\x81\x8D\x8F\x90\x9D"), L"\u0081\u008D\u008F\u0090\u009D");
  // The explicit length keeps the NUL in the middle; a plain literal would end at it.
  EXPECT_EQ(Windows1252ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(Windows1252ToWide(""), L"");
}

}  // namespace
