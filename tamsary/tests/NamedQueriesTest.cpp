// Tamsary's named queries, called through the exports as the main program calls them.
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "tamsary/Tamsary.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/LoadedLibrary.h"

namespace {

// Buffers are filled with this before a call, so a character that still holds it afterwards was
// not written.
constexpr wchar_t kUntouched = L'#';

// Loads the library for each test and finds the three exports by name. library_ has to stay the
// first member: members are initialised in the order of declaration, and the pointers are looked
// up through it. Their types come from the header's declarations, so a changed signature is
// followed here. Each test checks its pointer before calling through it.
class NamedQueriesTest : public testing::Test {
 protected:
  LoadedLibrary library_{TAMSARY_LIBRARY};
  decltype(Func10)* func10_ = library_.Find<decltype(Func10)>("Func10");
  decltype(Func11)* func11_ = library_.Find<decltype(Func11)>("Func11");
  decltype(Func12)* func12_ = library_.Find<decltype(Func12)>("Func12");
};

// Today's date as "%A, %B %d, %Y" gives it, with the given names of weekdays and months.
std::wstring DateText(const wchar_t* const (&weekdays)[7], const wchar_t* const (&months)[12]) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // %d always prints two digits, so the 7th becomes "07": 7 / 10 is 0 and 7 % 10 is 7.
  wchar_t day[3] = {static_cast<wchar_t>(L'0' + local.tm_mday / 10),
                    static_cast<wchar_t>(L'0' + local.tm_mday % 10), L'\0'};
  // tm_wday counts from Sunday as 0 and tm_mon from January as 0, which fixes the order of the
  // name arrays. tm_year counts from 1900, so 126 stands for 2026.
  return std::wstring(weekdays[local.tm_wday]) + L", " + months[local.tm_mon] + L" " + day + L", " +
         std::to_wstring(local.tm_year + 1900);
}

TEST_F(NamedQueriesTest, Func10KnowsTrueAndFalseInAnyCase) {
  ASSERT_NE(nullptr, func10_);
  // Null is tried with both defaults, to show that the default itself comes back. "TestTrue " with
  // its trailing space has the default false, so a match on the first eight characters alone would
  // show up as true.
  const struct {
    const wchar_t* name;
    bool defaultValue;
    bool result;
  } cases[] = {
      {L"TestTrue", false, true},   {L"testtrue", false, true},  {L"TESTTRUE", false, true},
      {L"tEsTtRuE", false, true},   {L"TestFalse", true, false}, {L"TESTFALSE", true, false},
      {nullptr, true, true},        {nullptr, false, false},     {L"", true, true},
      {L"TestTrue ", false, false}, {L"TestTru", true, true},    {L"Other", false, false},
  };
  for (const auto& c : cases) {
    // A null name is printed as a word, since no std::wstring can be built from it.
    EXPECT_EQ(c.result, func10_(c.name, c.defaultValue))
        << (c.name ? testing::PrintToString(std::wstring(c.name)) : "null") << ", default " << c.defaultValue;
  }
}

TEST_F(NamedQueriesTest, Func11AnswersOp1AndAddsOneWrappingIn32Bits) {
  ASSERT_NE(nullptr, func11_);
  // The near misses carry 41 and must return 41: "TestAdd10" would give 42 if only its beginning
  // were compared, and "Op" would give 12 if a part of "Op1" were enough. INT32_MAX plus one has
  // to wrap to INT32_MIN.
  const struct {
    const wchar_t* name;
    int32_t value;
    int32_t result;
  } cases[] = {
      {L"Op1", 5, 12},          {L"op1", -7, 12},           {L"TestAdd1", 41, 42},
      {L"testADD1", -1, 0},     {L"TestAdd1", INT32_MAX, INT32_MIN},
      {L"TestAdd10", 41, 41},   {L"Op", 41, 41},            {nullptr, 41, 41},
      {L"", 41, 41},            {L"Other", INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, func11_(c.name, c.value))
        << (c.name ? testing::PrintToString(std::wstring(c.name)) : "null") << ", " << c.value;
  }
}

TEST_F(NamedQueriesTest, Func12ZeroesTheBufferAndAnswersOnlyTestDate) {
  ASSERT_NE(nullptr, func12_);
  // The cast is needed because the list must deduce one element type; a bare nullptr has a type of
  // its own.
  for (const wchar_t* name : {L"Other", L"TestDat", L"", static_cast<const wchar_t*>(nullptr)}) {
    std::wstring buffer(16, kUntouched);
    // The buffer is longer than the capacity passed: of its 16 characters the first 10 must become
    // zeros and the last 6 stay as they were.
    EXPECT_FALSE(func12_(name, buffer.data(), 10));
    EXPECT_EQ(std::wstring(10, L'\0') + std::wstring(6, kUntouched), buffer);
  }
  // With no room even for a terminator, the known name must fail too and leave the buffer alone.
  for (int32_t capacity : {0, -1}) {
    std::wstring buffer(4, kUntouched);
    EXPECT_FALSE(func12_(L"TestDate", buffer.data(), capacity));
    EXPECT_EQ(std::wstring(4, kUntouched), buffer);
  }
  EXPECT_FALSE(func12_(L"TestDate", nullptr, 10));
}

TEST_F(NamedQueriesTest, Func12GivesTodaysDateCutToTheBuffer) {
  ASSERT_NE(nullptr, func12_);
  const wchar_t* const weekdays[7] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                      L"Thursday", L"Friday", L"Saturday"};
  const wchar_t* const months[12] = {L"January", L"February", L"March",     L"April",
                                     L"May",     L"June",     L"July",      L"August",
                                     L"September", L"October", L"November", L"December"};
  // Midnight may pass between this line and the calls, so the date is taken again afterwards and
  // either one is accepted.
  const std::wstring before = DateText(weekdays, months);
  std::wstring whole(128, kUntouched);
  EXPECT_TRUE(func12_(L"testdate", whole.data(), 128));
  // Capacity 5 in a buffer of 8 leaves four characters of the date, a zero and three untouched
  // characters, such as "Mond", zero, "###".
  std::wstring cut(8, kUntouched);
  EXPECT_TRUE(func12_(L"TestDate", cut.data(), 5));
  const std::wstring after = DateText(weekdays, months);

  const std::wstring date = whole.substr(0, whole.find(L'\0'));
  EXPECT_TRUE(date == before || date == after) << testing::PrintToString(date);
  // Everything after the date must be zero, not just one terminator: a date of 25 characters
  // leaves 103 zeros.
  EXPECT_EQ(std::wstring(128 - date.size(), L'\0'), whole.substr(date.size()));
  EXPECT_EQ(date.substr(0, 4) + L'\0' + std::wstring(3, kUntouched), cut);
}

TEST_F(NamedQueriesTest, Func12NamesTheDateInTheCurrentLocale) {
  ASSERT_NE(nullptr, func12_);
  // Has to be in place before the date is asked for, since the names follow the locale current at
  // the call.
  DecimalCommaLocale german;
  const wchar_t* const weekdays[7] = {L"Sonntag",    L"Montag",  L"Dienstag", L"Mittwoch",
                                      L"Donnerstag", L"Freitag", L"Samstag"};
  const wchar_t* const months[12] = {L"Januar", L"Februar", L"M\u00e4rz",    L"April",
                                     L"Mai",    L"Juni",    L"Juli",         L"August",
                                     L"September", L"Oktober", L"November", L"Dezember"};
  const std::wstring before = DateText(weekdays, months);
  // Can stay uninitialised, as the call clears all 128 characters before it writes; the comparison
  // below reads up to the first zero.
  wchar_t buffer[128];
  EXPECT_TRUE(func12_(L"TestDate", buffer, 128));
  const std::wstring after = DateText(weekdays, months);
  EXPECT_TRUE(buffer == before || buffer == after) << testing::PrintToString(std::wstring(buffer));
}

}  // namespace
