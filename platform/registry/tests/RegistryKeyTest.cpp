/*
 * Exercises the registry key handle against a temporary store: opening and creating by path, raw
 * and typed values, enumeration, deletion and the result code of each failure. Most tests create a
 * key through the fixture, write with one call and read back with another, often through a second
 * handle or under a differently cased name. Raw bytes are compared where the stored form matters,
 * typed getters where the conversion does. Several tests build on the state left by their earlier
 * lines, so the order of statements within them counts.
 */
#include "platform/registry/RegistryKey.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/TemporaryRegistry.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;
using platform::registry::ValueType;

class RegistryKey : public ::testing::Test {
 protected:
  // EXPECT is used because ASSERT needs a function that returns void; a failure is recorded and
  // the test goes on with whatever key it got.
  Key CreateKey(const std::wstring& path) {
    Key key;
    EXPECT_EQ(Key::Create(Root::CurrentUser, path, Access::ReadWrite, key), Result::Success);
    return key;
  }

  // Queries twice: first with null data to learn the size, then with a buffer of exactly that
  // size. For an empty value the vector's data pointer may be null, which makes the second call
  // another size query that succeeds all the same.
  std::vector<uint8_t> Stored(const Key& key, const std::wstring& name, ValueType& type) {
    uint32_t size = 0;
    EXPECT_EQ(key.QueryValue(name, &type, nullptr, &size), Result::Success);
    std::vector<uint8_t> data(size);
    EXPECT_EQ(key.QueryValue(name, &type, data.data(), &size), Result::Success);
    return data;
  }

  TemporaryRegistry registry_;
};

TEST_F(RegistryKey, NamesAreCaseInsensitiveAndKeepTheirCase) {
  bool created = false;
  Key key;
  ASSERT_EQ(Key::Create(Root::CurrentUser, L"Software\\Dorvane\\Plenor", Access::ReadWrite, key,
                        &created),
            Result::Success);
  EXPECT_TRUE(created);
  Key same;
  // The path differs from the first one only in ASCII case, so Create finds the existing key, and
  // created must be overwritten with false.
  ASSERT_EQ(Key::Create(Root::CurrentUser, L"SOFTWARE\\dorvane\\PLENOR", Access::ReadWrite, same,
                        &created),
            Result::Success);
  EXPECT_FALSE(created) << "the existing key is opened";
  EXPECT_EQ(key.SetString(L"InstallDir", L"/opt/plenor"), Result::Success);

  // The value was written through another handle after this path was first opened; a handle holds
  // no snapshot, so the read finds it.
  Key reading;
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"software\\DORVANE\\plenor", Access::Read, reading),
            Result::Success);
  std::wstring text;
  EXPECT_EQ(reading.GetString(L"INSTALLDIR", text), Result::Success);
  EXPECT_EQ(text, L"/opt/plenor");

  Key software;
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"SOFTWARE", Access::Read, software), Result::Success);
  std::wstring name;
  EXPECT_EQ(software.EnumKey(0, name), Result::Success);
  EXPECT_EQ(name, L"Dorvane") << "the case of creation is kept";
  std::wstring valueName;
  EXPECT_EQ(reading.EnumValue(0, valueName), Result::Success);
  EXPECT_EQ(valueName, L"InstallDir");

  // Only ASCII letters fold.
  CreateKey(L"Stra\u00DFe\\\u00C4");
  Key folded;
  EXPECT_EQ(Key::Open(Root::CurrentUser, L"STRA\u00DFE\\\u00C4", Access::Read, folded),
            Result::Success);
  // U+00C4 and U+00E4 are the two cases of one letter, but they lie outside ASCII and so name
  // different keys. The lookup before it succeeds because only its ASCII letters changed case.
  EXPECT_EQ(Key::Open(Root::CurrentUser, L"Stra\u00DFe\\\u00E4", Access::Read, folded),
            Result::NotFound);
}

TEST_F(RegistryKey, CreationOrderIsKept) {
  const Key key = CreateKey(L"Order");
  for (const wchar_t* name : {L"zeta", L"alpha", L"Mid"}) {
    ASSERT_EQ(key.SetDWord(name, 1), Result::Success);
    Key child;
    ASSERT_EQ(key.CreateSubKey(name, Access::Read, child), Result::Success);
  }
  // The rewrite is found under another spelling and changes the data only: both the position and
  // the name "alpha" survive, as the list below shows.
  ASSERT_EQ(key.SetDWord(L"ALPHA", 2), Result::Success) << "a rewrite keeps its place";
  ASSERT_EQ(key.DeleteValue(L"zeta"), Result::Success);
  ASSERT_EQ(key.SetDWord(L"zeta", 3), Result::Success) << "a new value goes last";

  std::vector<std::wstring> values;
  std::wstring name;
  ValueType type = ValueType::None;
  // The loop ends at any result but Success, so an early failure shows up as a list that is too
  // short.
  for (uint32_t i = 0; key.EnumValue(i, name, &type) == Result::Success; ++i) {
    values.push_back(name);
    EXPECT_EQ(type, ValueType::DWord);
  }
  EXPECT_EQ(values, (std::vector<std::wstring>{L"alpha", L"Mid", L"zeta"}));
  std::vector<std::wstring> keys;
  for (uint32_t i = 0; key.EnumKey(i, name) == Result::Success; ++i) keys.push_back(name);
  // Deleting the value "zeta" left the subkey of that name alone: values and subkeys are separate
  // lists.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"zeta", L"alpha", L"Mid"}));
  EXPECT_EQ(key.EnumKey(3, name), Result::NoMoreItems);
  EXPECT_EQ(key.EnumValue(3, name), Result::NoMoreItems);
}

TEST_F(RegistryKey, ValuesKeepTheirTypesSizesAndBytes) {
  const Key key = CreateKey(L"Typed");
  ASSERT_EQ(key.SetString(L"text", L"ab\U0001F600"), Result::Success);
  ASSERT_EQ(key.SetString(L"empty", L""), Result::Success);
  ASSERT_EQ(key.SetDWord(L"dword", 0xDEADBEEF), Result::Success);
  ASSERT_EQ(key.SetQWord(L"qword", 0x0102030405060708ULL), Result::Success);
  // Nulls, a high byte and line-end characters would be changed by string handling or by text-mode
  // file access.
  const std::vector<uint8_t> binary = {0x00, 0xFF, 0x00, 0x80, 0x0A, 0x0D};
  ASSERT_EQ(key.SetBinary(L"binary", binary.data(), 6), Result::Success);
  // A null pointer is accepted together with size 0, and the value exists with no bytes.
  ASSERT_EQ(key.SetBinary(L"none", nullptr, 0), Result::Success);
  // The empty name is a value name like any other.
  ASSERT_EQ(key.SetString(L"", L"default value"), Result::Success);

  ValueType type = ValueType::None;
  // (length + 1) x 2 bytes of UTF-16LE: a character beyond the BMP takes a surrogate pair.
  EXPECT_EQ(Stored(key, L"text", type),
            (std::vector<uint8_t>{'a', 0, 'b', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  EXPECT_EQ(type, ValueType::String);
  // Even an empty string stores its terminator: (0 + 1) x 2 = 2 bytes.
  EXPECT_EQ(Stored(key, L"empty", type), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(Stored(key, L"dword", type), (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
  EXPECT_EQ(type, ValueType::DWord);
  EXPECT_EQ(Stored(key, L"qword", type), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(type, ValueType::QWord);
  EXPECT_EQ(Stored(key, L"binary", type), binary);
  EXPECT_EQ(type, ValueType::Binary);
  EXPECT_TRUE(Stored(key, L"none", type).empty());

  std::wstring text;
  EXPECT_EQ(key.GetString(L"text", text), Result::Success);
  EXPECT_EQ(text, L"ab\U0001F600");
  EXPECT_EQ(key.GetString(L"", text), Result::Success);
  EXPECT_EQ(text, L"default value");
  uint32_t dword = 0;
  EXPECT_EQ(key.GetDWord(L"dword", dword), Result::Success);
  EXPECT_EQ(dword, 0xDEADBEEF);
  uint64_t qword = 0;
  EXPECT_EQ(key.GetQWord(L"qword", qword), Result::Success);
  EXPECT_EQ(qword, 0x0102030405060708ULL);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(key.GetBinary(L"binary", bytes), Result::Success);
  EXPECT_EQ(bytes, binary);
}

TEST_F(RegistryKey, TypedReadsAcceptOnlyTheirOwnType) {
  const Key key = CreateKey(L"Typed");
  ASSERT_EQ(key.SetString(L"text", L"1"), Result::Success);
  ASSERT_EQ(key.SetQWord(L"qword", 1), Result::Success);
  const uint8_t three[] = {1, 2, 3};
  // SetValue does not compare the size with the type, so three bytes can be stored as a DWord; the
  // mismatch surfaces in GetDWord as InvalidData.
  ASSERT_EQ(key.SetValue(L"short", ValueType::DWord, three, 3), Result::Success);
  ASSERT_EQ(key.SetValue(L"odd", ValueType(1234), three, 3), Result::Success);

  uint32_t dword = 7;
  EXPECT_EQ(key.GetDWord(L"text", dword), Result::UnsupportedType);
  EXPECT_EQ(key.GetDWord(L"qword", dword), Result::UnsupportedType);
  EXPECT_EQ(key.GetDWord(L"short", dword), Result::InvalidData);
  EXPECT_EQ(key.GetDWord(L"missing", dword), Result::NotFound);
  // Four failed reads have passed and the initial 7 is still there: a typed read writes its output
  // only on success.
  EXPECT_EQ(dword, 7u);
  std::wstring text = L"kept";
  EXPECT_EQ(key.GetString(L"qword", text), Result::UnsupportedType);
  EXPECT_EQ(text, L"kept");
  ValueType type = ValueType::None;
  // With both data and size null the query reports just the type.
  EXPECT_EQ(key.QueryValue(L"odd", &type, nullptr, nullptr), Result::Success);
  EXPECT_EQ(static_cast<uint32_t>(type), 1234u) << "any type number is kept";
}

TEST_F(RegistryKey, StringsEndAtTheFirstNullAndRejectBrokenUtf16) {
  const Key key = CreateKey(L"Strings");
  // Three units, 'a', null and 'b': the typed read stops at the null, while the tail stays in the
  // store.
  const uint8_t withTail[] = {'a', 0, 0, 0, 'b', 0};
  ASSERT_EQ(key.SetValue(L"tail", ValueType::String, withTail, 6), Result::Success);
  // One whole unit and half of another: the odd last byte is ignored, and a missing terminator is
  // no error.
  const uint8_t unterminated[] = {'x', 0, 'y'};
  ASSERT_EQ(key.SetValue(L"raw", ValueType::String, unterminated, 3), Result::Success);
  // The unit 0xD800 is a high surrogate with no low one after it, so the text cannot be converted,
  // though a raw query still returns it.
  const uint8_t lone[] = {0x00, 0xD8, 0, 0};
  ASSERT_EQ(key.SetValue(L"lone", ValueType::String, lone, 4), Result::Success);
  std::wstring text;
  EXPECT_EQ(key.GetString(L"tail", text), Result::Success);
  EXPECT_EQ(text, L"a");
  EXPECT_EQ(key.GetString(L"raw", text), Result::Success);
  EXPECT_EQ(text, L"x");
  EXPECT_EQ(key.GetString(L"lone", text), Result::InvalidData);
  ValueType type = ValueType::None;
  uint8_t back[4] = {};
  uint32_t size = sizeof back;
  EXPECT_EQ(key.QueryValue(L"lone", &type, back, &size), Result::Success);
  EXPECT_EQ(std::memcmp(back, lone, 4), 0) << "the bytes themselves are kept exactly";
}

TEST_F(RegistryKey, QueryWithTooSmallABufferAsksForMore) {
  const Key key = CreateKey(L"Sizes");
  ASSERT_EQ(key.SetString(L"path", L"abcdef"), Result::Success);
  uint8_t buffer[8] = {};
  uint32_t size = sizeof buffer;
  ValueType type = ValueType::None;
  // "abcdef" needs (6 + 1) x 2 = 14 bytes and the buffer has 8. Size and type are filled in even
  // so, which lets the caller allocate and try again.
  EXPECT_EQ(key.QueryValue(L"path", &type, buffer, &size), Result::MoreData);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(type, ValueType::String);
  uint8_t enough[14] = {};
  // The size of 14 left by the failed call now serves as the capacity of the new buffer.
  EXPECT_EQ(key.QueryValue(L"path", nullptr, enough, &size), Result::Success);
  // Byte 10 is the low half of unit 5, the last letter.
  EXPECT_EQ(enough[10], 'f');
  // A buffer without a size is refused, since its capacity would be unknown.
  EXPECT_EQ(key.QueryValue(L"path", nullptr, enough, nullptr), Result::InvalidParameter);
  EXPECT_EQ(key.QueryValue(L"nothing", nullptr, nullptr, &size), Result::NotFound);
}

TEST_F(RegistryKey, EnumerationReportsLongNames) {
  const Key key = CreateKey(L"Names");
  const std::wstring longName(1024, L'n');
  ASSERT_EQ(key.SetDWord(longName, 1), Result::Success);
  ASSERT_EQ(key.SetDWord(std::wstring(1023, L'm'), 2), Result::Success);
  std::wstring name;
  // The capacity includes the terminator: 1024 units need 1025 and do not fit, while 1023 units
  // fill 1024 exactly. A name that is too long does not block the indexes after it.
  EXPECT_EQ(key.EnumValue(0, name, nullptr, 1024), Result::MoreData);
  EXPECT_EQ(key.EnumValue(1, name, nullptr, 1024), Result::Success);
  EXPECT_EQ(name.size(), 1023u);
  // The default capacity is kMaxValueNameUnits + 1, so the same name now fits.
  EXPECT_EQ(key.EnumValue(0, name), Result::Success);
  EXPECT_EQ(name, longName);
}

TEST_F(RegistryKey, ErrorsInTheRegistrysManner) {
  Key missing;
  EXPECT_EQ(Key::Open(Root::CurrentUser, L"No\\Such\\Key", Access::Read, missing), Result::NotFound);
  EXPECT_FALSE(missing.IsOpen());
  uint32_t dword = 0;
  EXPECT_EQ(missing.GetDWord(L"x", dword), Result::InvalidHandle);

  // Despite its name, this handle stands for Grandchild, the deepest key of the path; the
  // deletions below rely on that.
  const Key parent = CreateKey(L"Parent\\Child\\Grandchild");
  Key readOnly;
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"Parent", Access::Read, readOnly), Result::Success);
  EXPECT_EQ(readOnly.SetDWord(L"x", 1), Result::AccessDenied);
  Key created;
  EXPECT_EQ(readOnly.CreateSubKey(L"New", Access::Read, created), Result::AccessDenied);
  Key writeOnly;
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"Parent", Access::Write, writeOnly), Result::Success);
  EXPECT_EQ(writeOnly.SetDWord(L"x", 1), Result::Success);
  // Write access does not imply reading, just as Read above did not allow writing.
  EXPECT_EQ(writeOnly.GetDWord(L"x", dword), Result::AccessDenied);

  Key writable;
  ASSERT_EQ(Key::Open(Root::CurrentUser, L"Parent", Access::ReadWrite, writable), Result::Success);
  EXPECT_EQ(writable.DeleteSubKey(L"Child"), Result::AccessDenied) << "it has a subkey";
  EXPECT_EQ(writable.DeleteSubKey(L"Nothing"), Result::NotFound);
  EXPECT_EQ(writable.DeleteValue(L"nothing"), Result::NotFound);
  // Keys have to be deleted from the leaf upwards; once Grandchild is gone, Child has no subkeys
  // and can go too.
  EXPECT_EQ(writable.DeleteSubKey(L"child\\GRANDCHILD"), Result::Success);
  // The handle is still open and has write access, but its path no longer leads to a key. The
  // write reports this and does not create the key again.
  EXPECT_EQ(parent.SetDWord(L"y", 1), Result::KeyDeleted) << "the open key was deleted";
  EXPECT_EQ(writable.DeleteSubKey(L"Child"), Result::Success);

  // Each of these paths contains an empty component: before the first separator, after the last,
  // or between two.
  for (const wchar_t* bad : {L"\\Leading", L"Trailing\\", L"Double\\\\Separator"}) {
    Key key;
    EXPECT_EQ(Key::Create(Root::CurrentUser, bad, Access::ReadWrite, key),
              Result::InvalidParameter)
        << bad;
  }
  Key key;
  // 255 units is the longest key name, so 256 must fail and 255 must pass.
  EXPECT_EQ(Key::Create(Root::CurrentUser, std::wstring(256, L'k'), Access::ReadWrite, key),
            Result::InvalidParameter);
  EXPECT_EQ(Key::Create(Root::CurrentUser, std::wstring(255, L'k'), Access::ReadWrite, key),
            Result::Success);
}

TEST_F(RegistryKey, ValueNamesMayHoldTheSeparator) {
  const Key key = CreateKey(L"Values");
  // Value names are not split into paths, so the backslash is an ordinary character here, and the
  // letters around it still match without regard to case.
  ASSERT_EQ(key.SetDWord(L"a\\b", 5), Result::Success);
  uint32_t value = 0;
  EXPECT_EQ(key.GetDWord(L"A\\B", value), Result::Success);
  EXPECT_EQ(value, 5u);
}

}  // namespace
