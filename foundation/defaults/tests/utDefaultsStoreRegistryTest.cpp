/*
 * Runs the typed defaults store against the registry. Values go in through the store and come back
 * through it, or a Key opened on the same path writes and reads the raw value where the stored
 * form matters. One fixture works in the application's own profile, the other fills a sibling
 * profile that the store reads by key name. A last setup has no application profile at all, where
 * reads must give the default and writes must leave the registry empty.
 */
#include "foundation/defaults/utDefaultsStoreRegistry.h"

#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/DefaultsFixture.h"
#include "platform/registry/RegistryKey.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/TemporaryRegistry.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;

const std::wstring kSection = L"Material";
// Passed as the first argument of the Has and List calls, which leave that parameter unnamed: only
// the tag's type counts, not its value.
const utTypeTag<std::wstring> kString;
const utTypeTag<int> kInt;
const utTypeTag<bool> kBool;
const utTypeTag<double> kDouble;

class DefaultsStore : public DefaultsFixture {
 protected:
  // Creating a key that exists opens it with its values intact, so this serves both to plant raw
  // values before a read and to look at what the store wrote.
  Key SectionKey() {
    Key key;
    EXPECT_EQ(Key::Create(Root::CurrentUser, L"Software\\Dorvane\\Quillet\\" + kSection,
                          Access::ReadWrite, key),
              Result::Success);
    return key;
  }

  // Reads around the store's own parsing, so a test can pin the exact stored text and not just the
  // round trip.
  std::wstring StoredText(const std::wstring& entry) {
    std::wstring text;
    EXPECT_EQ(SectionKey().GetString(entry, text), Result::Success);
    return text;
  }

  utDefaultsStoreRegistry store_;
};

TEST_F(DefaultsStore, TypedRoundTrips) {
  EXPECT_TRUE(store_.SetString(kSection, L"Name", L"Oak \U0001F333"));
  store_.SetBool(kSection, L"Metric", true);
  store_.SetInt(kSection, L"Origin", -7);
  store_.SetDouble(kSection, L"Width", 0.1);
  EXPECT_EQ(store_.GetString(kSection, L"Name", L""), L"Oak \U0001F333");
  EXPECT_TRUE(store_.GetBool(kSection, L"Metric", false));
  EXPECT_EQ(store_.GetInt(kSection, L"Origin", 0), -7);
  EXPECT_EQ(store_.GetDouble(kSection, L"Width", 0), 0.1);
  // The raw read shows that a flag is kept as the number 1 and not as text.
  uint32_t metric = 0;
  EXPECT_EQ(SectionKey().GetDWord(L"Metric", metric), Result::Success);
  EXPECT_EQ(metric, 1u);
  // The entry was written as "Name"; finding it as "name" shows that lookups ignore case.
  EXPECT_TRUE(store_.HasString(kString, kSection, L"name"));
  EXPECT_TRUE(store_.HasBool(kBool, kSection, L"Metric"));
  EXPECT_TRUE(store_.HasInt(kInt, kSection, L"Origin"));
  EXPECT_TRUE(store_.HasDouble(kDouble, kSection, L"Width"));
}

TEST_F(DefaultsStore, DoublesKeepEveryBitInEveryLocale) {
  DecimalCommaLocale comma;
  // These values lose something in a shorter text: 0.1 + 0.2 needs 0.30000000000000004, and the
  // smallest denormal would become 0 with fixed decimals.
  const std::vector<double> values = {8, 0.1 + 0.2, 1.0 / 3, -123245.678, 1e300, -0.0,
                                      std::numeric_limits<double>::denorm_min()};
  for (double value : values) {
    store_.SetDouble(kSection, L"Value", value);
    // The default 42 is not among the values, so a read that fell back to it would be noticed.
    const double back = store_.GetDouble(kSection, L"Value", 42);
    EXPECT_EQ(back, value);
    // Negative zero compares equal to zero, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(back), std::signbit(value));
  }
  store_.SetDouble(kSection, L"Eight", 8);
  EXPECT_EQ(StoredText(L"Eight"), L"8");
  store_.SetDouble(kSection, L"Half", 1.5);
  EXPECT_EQ(StoredText(L"Half"), L"1.5") << "a point, never the locale's comma";
}

TEST_F(DefaultsStore, OlderTenDecimalTextsRead) {
  DecimalCommaLocale comma;
  ASSERT_EQ(SectionKey().SetString(L"Old", L"8.0000000000"), Result::Success);
  ASSERT_EQ(SectionKey().SetString(L"Negative", L"-123245.6780000000"), Result::Success);
  EXPECT_TRUE(store_.HasDouble(kDouble, kSection, L"Old"));
  EXPECT_EQ(store_.GetDouble(kSection, L"Old", 0), 8.0);
  // The padded zeros do not change the number, so the text must parse to the very double that the
  // literal gives, and an exact comparison is right.
  EXPECT_EQ(store_.GetDouble(kSection, L"Negative", 0), -123245.678);
}

TEST_F(DefaultsStore, MissingEmptyOrForeignDoubleGivesTheDefaultExactly) {
  // Sent through ten decimals this would come back as 0.3, a different double from
  // 0.30000000000000004. The exact comparisons below therefore show that the default is handed
  // back without a detour through text.
  const double fine = 0.1 + 0.2;  // not representable with ten decimals
  EXPECT_EQ(store_.GetDouble(kSection, L"Missing", fine), fine);
  EXPECT_FALSE(store_.HasDouble(kDouble, kSection, L"Missing"));
  ASSERT_EQ(SectionKey().SetString(L"Empty", L""), Result::Success);
  ASSERT_EQ(SectionKey().SetString(L"Words", L"twelve"), Result::Success);
  ASSERT_EQ(SectionKey().SetString(L"Comma", L"1,5"), Result::Success);
  // A number is not text: the profile's string read falls back to the empty default, which the
  // store takes as no double.
  ASSERT_EQ(SectionKey().SetDWord(L"Number", 3), Result::Success);
  for (const wchar_t* entry : {L"Empty", L"Words", L"Comma", L"Number"}) {
    EXPECT_EQ(store_.GetDouble(kSection, entry, fine), fine) << entry;
    EXPECT_FALSE(store_.HasDouble(kDouble, kSection, entry)) << entry;
  }
}

// Presence must come from the stored value and its type, not from comparing a read with some
// marker default. Values that could serve as such markers therefore have to count as present, in
// either letter case.
TEST_F(DefaultsStore, ProbeValuesStillCountAsPresent) {
  store_.SetInt(kSection, L"Probe", -123245);
  EXPECT_TRUE(store_.HasInt(kInt, kSection, L"Probe"));
  EXPECT_EQ(store_.GetInt(kSection, L"Probe", 0), -123245);
  EXPECT_TRUE(store_.SetString(kSection, L"Text", L"dummy string to check"));
  EXPECT_TRUE(store_.HasString(kString, kSection, L"Text"));
  EXPECT_TRUE(store_.SetString(kSection, L"Other", L"DUMMY STRING TO CHECK"));
  EXPECT_TRUE(store_.HasString(kString, kSection, L"Other"));
  store_.SetDouble(kSection, L"Double", -123245.678);
  EXPECT_TRUE(store_.HasDouble(kDouble, kSection, L"Double"));
}

TEST_F(DefaultsStore, PresenceAndReadsAreTyped) {
  EXPECT_TRUE(store_.SetString(kSection, L"Text", L"5"));
  store_.SetInt(kSection, L"Number", 5);
  EXPECT_FALSE(store_.HasInt(kInt, kSection, L"Text"));
  EXPECT_FALSE(store_.HasBool(kBool, kSection, L"Text"));
  EXPECT_FALSE(store_.HasString(kString, kSection, L"Number"));
  // The text "5" is not converted to a number: the stored type does not match, so the caller's 9
  // comes back.
  EXPECT_EQ(store_.GetInt(kSection, L"Text", 9), 9);
  EXPECT_EQ(store_.GetString(kSection, L"Number", L"d"), L"d");
  EXPECT_FALSE(store_.HasInt(kInt, L"NoSection", L"Number"));
}

TEST_F(DefaultsStore, StringsEndAtTheirFirstNull) {
  // Eight bytes are four 2-byte units: a, null, b, null. The read must stop at the first null and
  // give "a"; read as 4-byte units the result would be "ab".
  const uint8_t stored[] = {'a', 0, 0, 0, 'b', 0, 0, 0};
  ASSERT_EQ(SectionKey().SetValue(L"Cut", platform::registry::ValueType::String, stored, 8),
            Result::Success);
  EXPECT_EQ(store_.GetString(kSection, L"Cut", L""), L"a");
  // The default is cut in the same way. Its length of 3 is given because a plain literal would
  // already end at the null.
  EXPECT_EQ(store_.GetString(kSection, L"Missing", std::wstring(L"x\0y", 3)), L"x");
}

TEST(DefaultsStoreWithoutApplication, ReadsDefaultsAndWritesNothing) {
  TemporaryRegistry registry;
  ASSERT_EQ(platform::GetApplicationProfile(), nullptr);
  utDefaultsStoreRegistry store;
  EXPECT_FALSE(store.SetString(kSection, L"Name", L"x"));
  // These setters return nothing, so the look at the registry root at the end is what shows that
  // they wrote nothing.
  store.SetInt(kSection, L"Int", 1);
  store.SetBool(kSection, L"Bool", true);
  store.SetDouble(kSection, L"Double", 1);
  EXPECT_FALSE(store.HasString(kString, kSection, L"Name"));
  EXPECT_FALSE(store.HasInt(kInt, kSection, L"Int"));
  EXPECT_FALSE(store.HasBool(kBool, kSection, L"Bool"));
  EXPECT_FALSE(store.HasDouble(kDouble, kSection, L"Double"));
  EXPECT_EQ(store.GetString(kSection, L"Name", L"d"), L"d");
  EXPECT_EQ(store.GetInt(kSection, L"Int", 4), 4);
  // The default is true here, so a read that simply gave false without an application would fail.
  EXPECT_TRUE(store.GetBool(kSection, L"Bool", true));
  EXPECT_EQ(store.GetDouble(kSection, L"Double", 0.1 + 0.2), 0.1 + 0.2);
  Key root;
  std::wstring name;
  // The empty path opens the user root itself; with no first subkey under it, no write can have
  // created a section.
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"", Access::Read, root), Result::Success);
  EXPECT_EQ(root.EnumKey(0, name), Result::NoMoreItems) << "nothing was stored";
}

class DefaultsMigration : public DefaultsFixture {
 protected:
  // Another profile of the same company key, as an earlier version left it.
  Key OtherSection() {
    Key key;
    EXPECT_EQ(Key::Create(Root::CurrentUser, L"Software\\Dorvane\\Plenor\\Material",
                          Access::ReadWrite, key),
              Result::Success);
    return key;
  }

  utDefaultsStoreRegistry store_;
};

TEST_F(DefaultsMigration, ReadsFromAnotherProfile) {
  const Key other = OtherSection();
  ASSERT_EQ(other.SetString(L"Name", L"Pine"), Result::Success);
  ASSERT_EQ(other.SetDWord(L"Units", 2), Result::Success);
  ASSERT_EQ(other.SetQWord(L"Wide", 3), Result::Success);

  bool found = false;
  EXPECT_EQ(store_.GetStringFrom(L"Plenor", L"Material", L"Name", L"d", found), L"Pine");
  EXPECT_TRUE(found);
  // The entry exists but holds a number, so a string read counts it as not found. The flag is set
  // on success and failure alike, which lets one variable serve all the calls.
  EXPECT_EQ(store_.GetStringFrom(L"Plenor", L"Material", L"Units", L"d", found), L"d");
  EXPECT_FALSE(found);
  EXPECT_EQ(store_.GetDWordFrom(L"Plenor", L"Material", L"Units", 9, found), 2u);
  EXPECT_TRUE(found);
  EXPECT_EQ(store_.GetDWordFrom(L"Plenor", L"Material", L"Wide", 9, found), 9u)
      << "an 8-byte value is not a 32-bit one";
  EXPECT_FALSE(found);
  EXPECT_EQ(store_.GetDWordFrom(L"Nobody", L"Material", L"Units", 9, found), 9u);
  EXPECT_FALSE(found);
}

TEST_F(DefaultsMigration, ListsByTypeInStoreOrder) {
  const Key other = OtherSection();
  ASSERT_EQ(other.SetDWord(L"Second", 2), Result::Success);
  ASSERT_EQ(other.SetString(L"Text", L"t"), Result::Success);
  ASSERT_EQ(other.SetDWord(L"First", 1), Result::Success);

  // The stale name must be gone after the first call: a listing replaces the list and does not
  // append to it.
  std::list<std::wstring> names = {L"stale"};
  EXPECT_TRUE(store_.ListDWordValues(utTypeTag<uint32_t>(), L"Plenor", L"Material", names));
  // The names come in the order they were written, not sorted: "Second" stands before "First".
  EXPECT_EQ(names, (std::list<std::wstring>{L"Second", L"First"}));
  EXPECT_TRUE(store_.ListStringValues(kString, L"Plenor", L"Material", names));
  EXPECT_EQ(names, (std::list<std::wstring>{L"Text"}));
  EXPECT_TRUE(store_.ListValues(L"Plenor", L"material", names));
  EXPECT_EQ(names, (std::list<std::wstring>{L"Second", L"Text", L"First"}));

  // A section that does not exist gives false and still empties the list, so names from the
  // previous call cannot be taken for its content.
  EXPECT_FALSE(store_.ListDWordValues(utTypeTag<uint32_t>(), L"Plenor", L"Nothing", names));
  EXPECT_TRUE(names.empty());
}

}  // namespace
