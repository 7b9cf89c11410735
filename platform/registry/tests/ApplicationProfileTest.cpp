/*
 * Checks how an application's profile entries map to registry keys and values, and what its reads
 * answer when nothing fitting is stored. The fixture supplies a temporary registry and one
 * profile; entries are written through that profile and read back through it or, to pin down the
 * stored path and type, through a registry Key. Expected failures show up as false or as the
 * caller's default.
 */
#include "platform/registry/ApplicationProfile.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/TemporaryRegistry.h"

namespace {

using platform::ApplicationProfile;
using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;
using platform::registry::ValueType;

// Members are constructed in this order, so the temporary registry exists before the profile and
// outlives it.
class Profile : public ::testing::Test {
 protected:
  TemporaryRegistry registry_;
  const ApplicationProfile profile_{L"Dorvane", L"Quillet"};
};

TEST_F(Profile, NoApplicationIsAState) {
  EXPECT_EQ(platform::GetApplicationProfile(), nullptr);
  auto profile = std::make_shared<const ApplicationProfile>(L"Dorvane", L"Quillet");
  platform::SetApplicationProfile(profile);
  EXPECT_EQ(platform::GetApplicationProfile(), profile);
  EXPECT_EQ(platform::GetApplicationProfile()->GetProfileName(), L"Quillet");
  // The current profile is shared by the whole process, so it is cleared again for whatever test
  // runs next.
  platform::SetApplicationProfile(nullptr);
  EXPECT_EQ(platform::GetApplicationProfile(), nullptr);
}

TEST_F(Profile, EntriesLiveBelowSoftwareRegistryKeyAndProfileName) {
  ASSERT_TRUE(profile_.WriteProfileInt(L"Material", L"Units", -5));
  ASSERT_TRUE(profile_.WriteProfileString(L"Material", L"Name", L"Block"));
  Key key;
  // Opening the key directly proves the path itself; reading through the profile alone would also
  // pass if writes and reads shared a wrong path. The lower-case names match because key names
  // fold ASCII case.
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"SOFTWARE\\dorvane\\quillet\\material", Access::Read, key),
            Result::Success);
  uint32_t units = 0;
  EXPECT_EQ(key.GetDWord(L"Units", units), Result::Success);
  // A negative number travels as its 32-bit pattern: -5 is stored as 0xFFFFFFFB and the cast
  // brings it back.
  EXPECT_EQ(static_cast<int>(units), -5);
  std::wstring name;
  EXPECT_EQ(key.GetString(L"Name", name), Result::Success);
  EXPECT_EQ(name, L"Block");

  EXPECT_EQ(profile_.GetProfileInt(L"material", L"units", 0), -5);
  EXPECT_EQ(profile_.GetProfileString(L"MATERIAL", L"NAME", L"x"), L"Block");
}

TEST_F(Profile, ReadsGiveTheDefaultForMissingOrForeignValues) {
  ASSERT_TRUE(profile_.WriteProfileString(L"S", L"text", L"12"));
  ASSERT_TRUE(profile_.WriteProfileInt(L"S", L"number", 12));
  // The text "12" is not parsed as a number: a value of another type counts as absent, hence 99
  // and not 12.
  EXPECT_EQ(profile_.GetProfileInt(L"S", L"text", 99), 99);
  EXPECT_EQ(profile_.GetProfileString(L"S", L"number", L"default"), L"default");
  EXPECT_EQ(profile_.GetProfileInt(L"Missing", L"number", 98), 98);
  EXPECT_TRUE(profile_.HasProfileValue(L"S", L"number", ValueType::DWord));
  EXPECT_FALSE(profile_.HasProfileValue(L"S", L"number", ValueType::String));
  EXPECT_FALSE(profile_.HasProfileValue(L"S", L"none", ValueType::DWord));
}

TEST_F(Profile, BinaryEntriesKeepTheirBytesAndCount) {
  const std::vector<uint8_t> bytes = {0, 1, 0, 255};
  ASSERT_TRUE(profile_.WriteProfileBinary(L"S", L"blob", bytes.data(), 4));
  // The stale byte shows that a read replaces the vector's contents and does not append to them.
  std::vector<uint8_t> back = {9};
  EXPECT_TRUE(profile_.GetProfileBinary(L"S", L"blob", back));
  EXPECT_EQ(back, bytes);
  // An empty entry still exists: its read succeeds with no bytes, while a missing entry gives
  // false.
  ASSERT_TRUE(profile_.WriteProfileBinary(L"S", L"empty", nullptr, 0));
  EXPECT_TRUE(profile_.GetProfileBinary(L"S", L"empty", back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(profile_.GetProfileBinary(L"S", L"missing", back));
}

TEST_F(Profile, DeleteEntry) {
  ASSERT_TRUE(profile_.WriteProfileInt(L"S", L"gone", 1));
  EXPECT_TRUE(profile_.DeleteProfileEntry(L"S", L"gone"));
  EXPECT_FALSE(profile_.DeleteProfileEntry(L"S", L"gone"));
  EXPECT_EQ(profile_.GetProfileInt(L"S", L"gone", 4), 4);
  EXPECT_FALSE(profile_.DeleteProfileEntry(L"NoSection", L"gone"));
}

TEST_F(Profile, WithoutARegistryKeyNothingIsStored) {
  // Without a registry key writes report false, and reads fall back to the caller's default.
  const ApplicationProfile bare(L"", L"Quillet");
  EXPECT_FALSE(bare.WriteProfileInt(L"S", L"v", 1));
  EXPECT_FALSE(bare.WriteProfileString(L"S", L"v", L"x"));
  EXPECT_EQ(bare.GetProfileInt(L"S", L"v", 3), 3);
  EXPECT_EQ(bare.GetProfileString(L"S", L"v", L"d"), L"d");
  Key key;
  EXPECT_EQ(bare.OpenApplicationKey(Root::CurrentUser, L"Quillet", true, key), Result::NotFound);
}

}  // namespace
