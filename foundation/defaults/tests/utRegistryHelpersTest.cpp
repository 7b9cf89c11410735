/*
 * Checks the free functions that read, write, list and delete registry values below the company
 * key, for a named sibling key or, with a null key name, the application's own profile. Each
 * fixture test first plants values through the helpers or a raw Key, then reads them back by
 * another route where it can, such as a plain open of the expected path. The last two tests take
 * away the application profile, then just its registry key name, and expect each call to fail
 * without creating anything to read.
 */
#include "foundation/defaults/utRegistryHelpers.h"

#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/DefaultsFixture.h"
#include "platform/registry/RegistryKey.h"
#include "testing/TemporaryRegistry.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;
using platform::registry::ValueType;

// Opens for reading only, so the check cannot itself create the key it asks about. It looks below
// the user root and no other.
bool Exists(const std::wstring& path) {
  Key key;
  return Key::Open(Root::CurrentUser, path, Access::Read, key) == Result::Success;
}

class RegistryHelpers : public DefaultsFixture {};

TEST_F(RegistryHelpers, AppKeyIsBelowSoftwareAndTheRegistryKey) {
  // The last argument says whether a missing key may be created; the same call gives a closed key
  // with false and an open one with true.
  Key key = utOpenAppRegistryKey(Root::CurrentUser, L"Plenor", false);
  EXPECT_FALSE(key.IsOpen()) << "reading creates nothing";
  key = utOpenAppRegistryKey(Root::CurrentUser, L"Plenor", true);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_TRUE(Exists(L"SOFTWARE\\DORVANE\\PLENOR"));
  // A null key name gives no key even when creation is allowed.
  EXPECT_FALSE(utOpenAppRegistryKey(Root::CurrentUser, nullptr, true).IsOpen());
}

TEST_F(RegistryHelpers, DWordsAndFlags) {
  EXPECT_TRUE(utSetRegistryDWord(Root::CurrentUser, L"Plenor", L"Options", L"Level", 7));
  // Key, section and entry are all written in another case than they were stored in, and still
  // match.
  EXPECT_EQ(utGetRegistryDWord(Root::CurrentUser, L"plenor", L"options", L"level", 1), 7u);
  EXPECT_EQ(utGetRegistryDWord(Root::CurrentUser, L"Plenor", L"Options", L"None", 1), 1u);
  bool found = false;
  EXPECT_EQ(utGetDWordFrom(L"Plenor", L"Options", L"Level", 1, found), 7u);
  EXPECT_TRUE(found);

  EXPECT_TRUE(utSetUserFlag(L"Plenor", L"Options", L"Fast", true));
  EXPECT_TRUE(utGetUserFlag(L"Plenor", L"Options", L"Fast", false));
  EXPECT_TRUE(utSetUserFlag(L"Plenor", L"Options", L"Fast", false));
  EXPECT_FALSE(utGetUserFlag(L"Plenor", L"Options", L"Fast", true));
  EXPECT_TRUE(utSetRegistryDWord(Root::CurrentUser, L"Plenor", L"Options", L"Two", 2));
  // A stored value overrides the default even when it is not a proper flag: 2 reads as false
  // although the default is true. The store's GetBool differs, taking any number but 0 as true.
  EXPECT_FALSE(utGetUserFlag(L"Plenor", L"Options", L"Two", true)) << "only 1 is true";
  EXPECT_TRUE(utGetUserFlag(L"Plenor", L"Options", L"Missing", true));

  EXPECT_TRUE(utSetMachineFlag(L"Machine", L"Installed", true));
  EXPECT_TRUE(utGetMachineFlag(L"Machine", L"Installed", false));
  // The flag was written by a machine helper, yet its key is looked up, and found, below the user
  // root.
  EXPECT_TRUE(Exists(L"Software\\Dorvane\\Quillet\\Machine")) << "below the profile name";
}

TEST_F(RegistryHelpers, Strings) {
  EXPECT_TRUE(utSetMachineString(L"Plenor", L"Paths", L"Install", L"/opt/plenor"));
  EXPECT_EQ(utGetMachineString(L"Plenor", L"Paths", L"Install", L"d"), L"/opt/plenor");
  EXPECT_TRUE(utSetMachineProfileString(L"Paths", L"Data", L"/var/data"));
  EXPECT_EQ(utGetMachineProfileString(L"Paths", L"Data", L"d"), L"/var/data");
  bool found = false;
  // Reads through the user root what the machine helper stored above, so both must reach the same
  // key here.
  EXPECT_EQ(utGetRegistryString(Root::CurrentUser, L"Plenor", L"Paths", L"Install", L"d", found),
            L"/opt/plenor");
  EXPECT_TRUE(found);
  EXPECT_TRUE(utSetRegistryDWord(Root::CurrentUser, L"Plenor", L"Paths", L"Number", 3));
  EXPECT_EQ(utGetRegistryString(Root::CurrentUser, L"Plenor", L"Paths", L"Number", L"d", found),
            L"d")
      << "a number is no string";
  EXPECT_FALSE(found);
}

TEST_F(RegistryHelpers, StringFromTheProfileOrAnotherKey) {
  // A null key name stands for the application's own profile, as the path checked next shows.
  EXPECT_TRUE(utSetUserString(nullptr, L"Material", L"Name", L"Oak"));
  EXPECT_TRUE(Exists(L"Software\\Dorvane\\Quillet\\Material"));
  bool found = false;
  EXPECT_EQ(utGetStringFrom(nullptr, L"Material", L"Name", L"d", found), L"Oak");
  EXPECT_TRUE(found);
  EXPECT_EQ(utGetStringFrom(nullptr, L"Material", L"None", L"d", found), L"d");
  EXPECT_FALSE(found);
  EXPECT_TRUE(utSetUserString(L"Plenor", L"Material", L"Name", L"dummy string to check"));
  // The stored text must come back as found even if it looks like a marker for a missing value.
  EXPECT_EQ(utGetStringFrom(L"Plenor", L"Material", L"Name", L"d", found),
            L"dummy string to check");
  EXPECT_TRUE(found);
}

TEST_F(RegistryHelpers, NullTextDeletesTheValueNullNameDeletesNothing) {
  EXPECT_TRUE(utSetUserString(L"Plenor", L"Sub", L"Gone", L"x"));
  EXPECT_TRUE(utSetUserString(L"Plenor", L"Sub", L"Kept", L"y"));
  EXPECT_TRUE(utSetUserString(L"Plenor", L"Sub", L"Gone", nullptr));
  // Starts as true, so the false expected below can only have been set by the call.
  bool found = true;
  utGetRegistryString(Root::CurrentUser, L"Plenor", L"Sub", L"Gone", L"", found);
  EXPECT_FALSE(found);

  // A null name must be refused before anything is touched. In the Windows profile functions a
  // null entry deletes the whole section, and here "Kept" must survive.
  EXPECT_FALSE(utSetUserString(L"Plenor", L"Sub", nullptr, nullptr));
  EXPECT_FALSE(utSetRegistryDWord(Root::CurrentUser, L"Plenor", L"Sub", nullptr, 1));
  EXPECT_FALSE(utSetMachineString(L"Plenor", L"Sub", nullptr, nullptr));
  EXPECT_EQ(utGetMachineString(L"Plenor", L"Sub", L"Kept", L""), L"y") << "the key is still there";

  EXPECT_TRUE(utSetUserString(nullptr, L"Material", L"Name", L"Oak"));
  // Deleting by null text works for the profile form as well, and counts as success.
  EXPECT_TRUE(utSetUserString(nullptr, L"Material", L"Name", nullptr));
  EXPECT_FALSE(utSetUserString(nullptr, L"Material", nullptr, L"x"));
  EXPECT_EQ(utGetStringFrom(nullptr, L"Material", L"Name", L"d", found), L"d");
}

TEST_F(RegistryHelpers, DeletingAKeyIsExplicit) {
  // One write creates both levels of the path.
  EXPECT_TRUE(utSetUserString(L"Plenor", L"Parent\\Child", L"v", L"x"));
  // Deletion does not recurse, so the child has to go first; the parent can be deleted only once
  // it is empty of subkeys.
  EXPECT_FALSE(utDeleteRegistryKey(Root::CurrentUser, L"Plenor", L"Parent"))
      << "it has a subkey";
  EXPECT_TRUE(utDeleteRegistryKey(Root::CurrentUser, L"Plenor", L"Parent\\Child"));
  EXPECT_FALSE(Exists(L"Software\\Dorvane\\Plenor\\Parent\\Child"));
  EXPECT_TRUE(utDeleteRegistryKey(Root::CurrentUser, L"Plenor", L"Parent"));
  // The key is already gone, and deleting a missing key is reported as a failure.
  EXPECT_FALSE(utDeleteRegistryKey(Root::CurrentUser, L"Plenor", L"Parent"));
  EXPECT_FALSE(utDeleteRegistryKey(Root::CurrentUser, L"Plenor", nullptr));
}

TEST_F(RegistryHelpers, EnumerationSkipsLongNamesAndFilters) {
  Key key;
  ASSERT_EQ(Key::Create(Root::CurrentUser, L"Software\\Dorvane\\Plenor\\List", Access::ReadWrite,
                        key),
            Result::Success);
  ASSERT_EQ(key.SetDWord(L"a", 1), Result::Success);
  // At 1024 characters this name is one over the longest that is listed, and is skipped.
  ASSERT_EQ(key.SetDWord(std::wstring(1024, L'x'), 1), Result::Success);
  ASSERT_EQ(key.SetString(L"b", L""), Result::Success);
  // The longest name that is listed, written after the one that is too long: finding it shows that
  // the enumeration goes on past a skipped name.
  ASSERT_EQ(key.SetDWord(std::wstring(1023, L'y'), 1), Result::Success);
  std::list<std::wstring> names;
  // The key is handed over to the call and must not be used afterwards, so the later listing opens
  // it again by name.
  EXPECT_TRUE(utEnumRegistryValues(std::move(key), names, ValueType::DWord));
  EXPECT_EQ(names, (std::list<std::wstring>{L"a", std::wstring(1023, L'y')}));
  // A key that was never opened fails, and the two names from the previous call must not remain.
  EXPECT_FALSE(utEnumRegistryValues(Key(), names, ValueType::None));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(utListRegistryValues(L"Plenor", L"List", names));
  // Without a type filter the text value "b" counts too: "a", "b" and the name of 1023 characters
  // make three.
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(RegistryHelpers, EnumerationOfADeletedKeyEnds) {
  Key key;
  ASSERT_EQ(Key::Create(Root::CurrentUser, L"Software\\Dorvane\\Plenor\\Doomed",
                        Access::ReadWrite, key),
            Result::Success);
  // The handle stays open while its key is deleted. Enumerating it must then end and report
  // failure, not go on waiting for an end of the list.
  ASSERT_TRUE(utDeleteRegistryKey(Root::CurrentUser, L"Plenor", L"Doomed"));
  std::list<std::wstring> names;
  EXPECT_FALSE(utEnumRegistryValues(std::move(key), names, ValueType::None));
}

TEST_F(RegistryHelpers, ProfileValuesAndBinaries) {
  EXPECT_TRUE(utSetUserString(nullptr, L"Recent", L"One", L"1"));
  EXPECT_TRUE(utSetUserString(nullptr, L"Recent", L"Two", L"2"));
  std::list<std::wstring> names;
  EXPECT_TRUE(utListProfileValues(L"Recent", names));
  EXPECT_EQ(names, (std::list<std::wstring>{L"One", L"Two"}));

  // Zero bytes at the start and in the middle show that the length is taken from the count and not
  // from a terminator.
  const std::vector<uint8_t> bytes = {0, 0xFF, 0, 1};
  EXPECT_TRUE(utWriteProfileBinary(L"Recent", L"Blob", bytes.data(), 4));
  std::vector<uint8_t> back;
  EXPECT_TRUE(utGetProfileBinary(L"Recent", L"Blob", back));
  EXPECT_EQ(back, bytes) << "with its byte count";
  // The entry holds text, so the binary read fails and also clears what the successful read left
  // in the vector.
  EXPECT_FALSE(utGetProfileBinary(L"Recent", L"One", back));
  EXPECT_TRUE(back.empty());
}

TEST(RegistryHelpersWithoutApplication, EverythingFails) {
  TemporaryRegistry registry;
  ASSERT_EQ(platform::GetApplicationProfile(), nullptr);
  EXPECT_FALSE(utOpenAppRegistryKey(Root::CurrentUser, L"Plenor", true).IsOpen());
  EXPECT_FALSE(utSetUserFlag(L"Plenor", L"S", L"v", true));
  EXPECT_FALSE(utSetUserString(nullptr, L"S", L"v", L"x"));
  EXPECT_EQ(utGetRegistryDWord(Root::CurrentUser, L"Plenor", L"S", L"v", 5), 5u);
  std::list<std::wstring> names = {L"kept"};
  // The two listings differ on failure: the profile form leaves the caller's list alone, while the
  // registry form below empties it.
  EXPECT_FALSE(utListProfileValues(L"S", names));
  EXPECT_EQ(names.size(), 1u) << "the list is untouched";
  EXPECT_FALSE(utListRegistryValues(L"Plenor", L"S", names));
  EXPECT_TRUE(names.empty());
  std::vector<uint8_t> bytes = {1};
  EXPECT_FALSE(utGetProfileBinary(L"S", L"v", bytes));
  EXPECT_FALSE(utWriteProfileBinary(L"S", L"v", bytes.data(), 1));
}

TEST(RegistryHelpersWithoutRegistryKey, EverythingFails) {
  TemporaryRegistry registry;
  // A profile exists here, but with an empty registry key name, so there is no company key to
  // place anything under.
  platform::SetApplicationProfile(std::make_shared<const platform::ApplicationProfile>(L"", L"Quillet"));
  EXPECT_FALSE(utOpenAppRegistryKey(Root::CurrentUser, L"Plenor", true).IsOpen());
  EXPECT_FALSE(utSetMachineFlag(L"S", L"v", true));
  bool found = true;
  EXPECT_EQ(utGetDWordFrom(L"Plenor", L"S", L"v", 3, found), 3u);
  EXPECT_FALSE(found);
  // The profile is shared by the whole process, so it is taken back for the tests that require
  // none to be set.
  platform::SetApplicationProfile(nullptr);
}

}  // namespace
