/*
 * Checks how a parameter list is written to and read from the application profile. SaveToStrings
 * puts a count under the prefix plus "Count" and one text entry per index, and LoadFromStrings
 * reads them back into a list. Some tests save a list and compare the raw entries; others write
 * raw entries by hand and look at the list that comes out. They share the section "Tool" and the
 * prefix "P", so a second save in one test meets the entries of the first.
 */
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/parameters/utParameterList.h"
#include "platform/registry/ApplicationProfile.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/DefaultsFixture.h"

namespace {

const unsigned char kBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class ParameterProfile : public DefaultsFixture {
 protected:
  // Looks the profile up on each call and dereferences it unchecked, so neither this nor Entry may
  // be called once a test has set the profile to null.
  const platform::ApplicationProfile& Profile() { return *platform::GetApplicationProfile(); }
  std::wstring Entry(const wchar_t* name) {
    // The default stands for a missing entry. It can't be mistaken for a saved one, which starts
    // with a type letter and a bar.
    return Profile().GetProfileString(L"Tool", name, L"<none>");
  }
};

TEST_F(ParameterProfile, EntriesAsWritten) {
  // Lives to the end of the test, so both the save and the load run under it; P0 must still hold
  // 0.1 with a point.
  DecimalCommaLocale decimalComma;
  utParameterList list;
  list.SetDouble(L"Feed", 0.1);
  list.SetInt(L"Passes", -3);
  list.SetBool(L"Climb", true);
  list.SetString(L"Name", L" \"quoted\" ");
  list.SetDouble(L"Big", 1e300);
  list.SaveToStrings(L"Tool", L"P");
  EXPECT_EQ(Profile().GetProfileInt(L"Tool", L"PCount", -1), 5);
  EXPECT_EQ(Entry(L"P0"), L"d|Feed=0.1");
  EXPECT_EQ(Entry(L"P1"), L"i|Passes=-3");
  EXPECT_EQ(Entry(L"P2"), L"b|Climb=true");
  // The save adds the outer quotes, which keep the blanks at both ends, and leaves the inner
  // quotes unescaped.
  EXPECT_EQ(Entry(L"P3"), L"s|Name=\" \"quoted\" \"");
  EXPECT_EQ(Entry(L"P4"), L"d|Big=1e+300");

  utParameterList loaded;
  loaded.LoadFromStrings(L"Tool", L"P");
  EXPECT_EQ(loaded.GetCount(), 5);
  EXPECT_EQ(loaded.GetDouble(L"Feed", 0, false), 0.1) << "exactly";
  EXPECT_EQ(loaded.GetInt(L"Passes", 0, false), -3);
  EXPECT_TRUE(loaded.GetBool(L"Climb", false, false));
  EXPECT_STREQ(loaded.GetString(L"Name", L"", false), L" \"quoted\" ");
  EXPECT_EQ(loaded.GetDouble(L"Big", 0, false), 1e300);
}

TEST_F(ParameterProfile, SixteenByteValuesKeepTheirIndexFree) {
  // An earlier save left an entry at index 1.
  utParameterList earlier;
  earlier.SetInt(L"A", 1);
  // Takes index 1, the place that Id has in the second list.
  earlier.SetInt(L"Stale", 99);
  earlier.SetInt(L"C", 3);
  earlier.SaveToStrings(L"Tool", L"P");

  utParameterList list;
  list.SetInt(L"A", 1);
  list.SetValue16(L"Id", kBytes);
  list.SetString(L"C", L"c");
  list.SaveToStrings(L"Tool", L"P");
  // The count includes Id, although no entry is written for it: indexes 0 and 2 are filled and 1
  // stays free.
  EXPECT_EQ(Profile().GetProfileInt(L"Tool", L"PCount", -1), 3);
  EXPECT_EQ(Entry(L"P0"), L"i|A=1");
  // The second save has to delete the old "i|Stale=99", or the next load would bring it back.
  EXPECT_EQ(Entry(L"P1"), L"<none>");
  EXPECT_EQ(Entry(L"P2"), L"s|C=\"c\"");

  utParameterList loaded;
  loaded.LoadFromStrings(L"Tool", L"P");
  EXPECT_EQ(loaded.GetCount(), 2);
  EXPECT_FALSE(loaded.Contains(L"Stale", utParameter::kInt));
}

TEST_F(ParameterProfile, LoadingSetsValuesAndSkipsBadEntries) {
  const auto& profile = Profile();
  // Covers P0 to P6, so the missing P4 lies inside the range and must not end the load.
  profile.WriteProfileInt(L"Tool", L"PCount", 7);
  profile.WriteProfileString(L"Tool", L"P0", L"i|Count=5");
  profile.WriteProfileString(L"Tool", L"P1", L"b|On=YES");
  profile.WriteProfileString(L"Tool", L"P2", L"x|Other=1");
  profile.WriteProfileString(L"Tool", L"P3", L"garbage");
  // P4 is missing.
  profile.WriteProfileString(L"Tool", L"P5", L"s|Name=old files\"");
  // Differs from P0 only in case, so it sets the same parameter again: 1, then 5, then 6.
  profile.WriteProfileString(L"Tool", L"P6", L"i|count=6");

  utParameterList list;
  list.SetInt(L"COUNT", 1);
  list.SetDouble(L"Kept", 2);
  list.LoadFromStrings(L"Tool", L"P");
  // COUNT, Kept and Name. P1 to P4 add nothing; YES is not taken as a bool.
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetInt(L"Count", 0, false), 6) << "the match takes the values in turn";
  // Without an opening quote the closing one is part of the text.
  EXPECT_STREQ(list.GetString(L"Name", L"", false), L"old files\"");
  EXPECT_EQ(list.GetDouble(L"Kept", 0, false), 2);
}

// A stored count of 2^31 - 1 would read the store that many times: only the entries the section
// holds are read, in the order of their indexes.
TEST_F(ParameterProfile, StoredCountIsNotTrusted) {
  const auto& profile = Profile();
  profile.WriteProfileInt(L"Tool", L"PCount", INT32_MAX);
  // Written before P0, so the order of writing differs from the order of the indexes.
  profile.WriteProfileString(L"Tool", L"P5", L"i|Order=5");
  profile.WriteProfileString(L"Tool", L"P0", L"i|Order=0");
  profile.WriteProfileString(L"Tool", L"p7", L"s|Seven=7");
  // Not names that the profile form writes.
  profile.WriteProfileString(L"Tool", L"P05", L"i|LeadingZero=1");
  profile.WriteProfileString(L"Tool", L"P-1", L"i|Negative=1");
  profile.WriteProfileString(L"Tool", L"P99999999999", L"i|TooLarge=1");
  profile.WriteProfileString(L"Tool", L"Q1", L"i|OtherPrefix=1");

  utParameterList list;
  // Runs on its own thread so that a load that takes too long fails the test. The future is
  // declared after the list and its destructor waits for the task, so the captured reference stays
  // valid even if the ASSERT returns early.
  auto loading = std::async(std::launch::async, [&list] { list.LoadFromStrings(L"Tool", L"P"); });
  ASSERT_EQ(loading.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "every index was read";
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetInt(L"Order", -1, false), 5) << "index 5 is read after index 0";
  EXPECT_STREQ(list.GetString(L"Seven", L"", false), L"7");

  // Indexes at or above the stored count are not read, as before.
  profile.WriteProfileInt(L"Tool", L"PCount", 5);
  utParameterList fewer;
  fewer.LoadFromStrings(L"Tool", L"P");
  // With a count of 5 only P0 is in range; P5 and p7 are left out.
  EXPECT_EQ(fewer.GetCount(), 1);
  EXPECT_EQ(fewer.GetInt(L"Order", -1, false), 0);
}

TEST_F(ParameterProfile, NothingWithoutSectionPrefixOrApplication) {
  utParameterList list;
  list.SetInt(L"A", 1);
  list.SaveToStrings(L"", L"P");
  list.SaveToStrings(L"Tool", nullptr);
  // Neither refused save may leave even a count behind.
  EXPECT_FALSE(Profile().HasProfileValue(L"Tool", L"PCount", platform::registry::ValueType::DWord));
  list.LoadFromStrings(nullptr, L"P");

  platform::SetApplicationProfile(nullptr);
  list.SaveToStrings(L"Tool", L"P");
  list.LoadFromStrings(L"Tool", L"P");
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
