// The archive forms of parameters and lists, byte for byte.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/archive/dxoCString.h"
#include "foundation/parameters/utParameterList.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "testing/ArchiveCause.h"
#include "testing/ByteImage.h"
#include "testing/MemoryArchiveFile.h"

namespace {

using platform::Archive;
using Cause = platform::ArchiveException::Cause;

// Sixteen different bytes, so that a shifted, swapped or shortened copy shows up in a comparison.
const unsigned char kBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Runs the given store step on an empty in-memory archive and returns what it wrote. The archive
// is closed before the bytes are taken, so they come from a finished archive.
ByteImage Stored(const std::function<void(Archive&)>& store) {
  MemoryArchiveFile file;
  Archive archive(file, Archive::Mode::Store);
  store(archive);
  archive.Close();
  return file.Bytes();
}

// Wide archive text of ASCII characters: the marker FF FFFE, a one-byte length, UTF-16LE units.
ByteImage WideText(const std::string& text) {
  // The length is cut down to one byte, so this helper suits only short texts. "ab" gives FF FE FF
  // 02 61 00 62 00.
  ByteImage bytes = {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(text.size())};
  for (const char c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0x00});
  return bytes;
}

// The part that every stored parameter begins with: version 2, the name, then the type number.
// Head("I", 1) is 4 + 6 + 4 = 14 bytes long, and the value follows directly after it.
ByteImage Head(const std::string& name, int32_t type) {
  return Concat({LittleEndian(2, 4), WideText(name), LittleEndian(static_cast<uint32_t>(type), 4)});
}

// The class record that comes before the first parameter of an archive.
ByteImage ParameterClass() {
  // 0B 00 is the length of the class name, 11, with the low byte first; the name follows without a
  // terminating zero.
  return Concat({{0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00}, BytesOf("utParameter")});
}

// Checks each type in both directions against bytes written out by hand, so the stored form cannot
// change unnoticed even if storing and loading change together.
TEST(ParameterArchive, OneParameterOfEachType) {
  double half = 0.5;
  ByteImage doubleBytes(8);
  std::memcpy(doubleBytes.data(), &half, 8);
  struct Case {
    utParameter parameter;
    ByteImage bytes;
  };
  // The type numbers run from 0 for a double to 4 for a 16-byte value. -2 is stored in two's
  // complement as FE FF FF FF. A default parameter has type -1, stored as FF FF FF FF, and no
  // value bytes after it.
  const Case cases[] = {
      {utParameter(L"D", 0.5), Concat({Head("D", 0), doubleBytes})},
      {utParameter(L"I", -2), Concat({Head("I", 1), LittleEndian(0xFFFFFFFE, 4)})},
      {utParameter(L"B", true), Concat({Head("B", 2), {0x01}})},
      {utParameter(L"S", L"ab"), Concat({Head("S", 3), WideText("ab")})},
      {utParameter(L"V", static_cast<const void*>(kBytes)),
       Concat({Head("V", 4), ByteImage(kBytes, kBytes + 16)})},
      {utParameter(), Concat({LittleEndian(2, 4), WideText(""), LittleEndian(0xFFFFFFFF, 4)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter.GetType());
    // Serialize also loads, so it needs an object it may change; the const case is therefore
    // copied first.
    utParameter stored = c.parameter;
    EXPECT_EQ(Stored([&](Archive& a) { stored.Serialize(a); }), c.bytes);

    // Loading starts from the expected bytes and not from those just stored, so the two checks do
    // not depend on each other.
    MemoryArchiveFile file(c.bytes);
    Archive archive(file, Archive::Mode::Load);
    utParameter loaded;
    loaded.Serialize(archive);
    // The load must use up exactly the bytes of its parameter, or whatever comes next in an
    // archive would be read from the wrong place.
    EXPECT_EQ(file.Position(), c.bytes.size());
    EXPECT_EQ(loaded.GetName(), c.parameter.GetName());
    EXPECT_EQ(loaded.GetType(), c.parameter.GetType());
    EXPECT_EQ(loaded.GetString(), c.parameter.GetString());
    // This runs for every type, so GetValue16 has to point to 16 readable bytes even when the
    // parameter holds something else.
    EXPECT_EQ(std::memcmp(loaded.GetValue16(), c.parameter.GetValue16(), 16), 0);
  }
}

TEST(ParameterArchive, ListWithClassRecordThenClassReferences) {
  utParameterList list;
  list.SetBool(L"B", false);
  list.SetInt(L"I", 7);
  // The archive numbers classes and objects together as they appear: the class is 1 and the first
  // parameter 2. The second parameter therefore names its class by 01 80, which is 0x8001, index 1
  // with the top bit set, instead of repeating the class record.
  const ByteImage expected = Concat({LittleEndian(1, 4),
                                     LittleEndian(2, 4),  // version, count
                                     ParameterClass(),
                                     Head("B", 2),
                                     {0x00},  // class 1, object 2
                                     {0x01, 0x80},
                                     Head("I", 1),
                                     LittleEndian(7, 4)});
  EXPECT_EQ(Stored([&](Archive& a) { list.Serialize(a); }), expected);

  MemoryArchiveFile file(expected);
  Archive archive(file, Archive::Mode::Load);
  utParameterList loaded;
  loaded.Serialize(archive);
  EXPECT_EQ(file.Position(), expected.size());
  EXPECT_EQ(loaded.GetCount(), 2);
  // The fallback values, true here and 0 below, differ from the stored ones, so a parameter that
  // was not loaded cannot pass for one that was.
  EXPECT_FALSE(loaded.GetBool(L"B", true, false));
  EXPECT_EQ(loaded.GetInt(L"I", 0, false), 7);
}

TEST(ParameterArchive, ListAsAnObjectReadBackByClass) {
  utParameterList list;
  // The last character lies beyond the 16-bit range and takes two UTF-16 units, so the round trip
  // also covers surrogate pairs.
  list.SetString(L"Name", L"Block \U0001F600");
  list.SetValue16(L"Id", kBytes);
  const ByteImage bytes = Stored([&](Archive& a) { a << &list; });
  MemoryArchiveFile file(bytes);
  Archive archive(file, Archive::Mode::Load);
  // The archive creates the list from its class record, and the caller owns the result.
  const std::unique_ptr<utParameterList> loaded(archive.ReadObjectAs<utParameterList>());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetString(L"Name", L"", false), L"Block \U0001F600");
  EXPECT_EQ(std::memcmp(loaded->GetValue16(L"Id", nullptr, false), kBytes, 16), 0);
}

// Names match without regard to case. The list holds SHARED = 1 and the archive brings Shared = 2
// and New = 3, so the first is passed over, the second is added and the count ends at 2.
TEST(ParameterArchive, LoadingKeepsWhatIsPresent) {
  utParameterList stored;
  stored.SetInt(L"Shared", 2);
  stored.SetInt(L"New", 3);
  const ByteImage bytes = Stored([&](Archive& a) { stored.Serialize(a); });

  utParameterList list;
  list.SetInt(L"SHARED", 1);
  MemoryArchiveFile file(bytes);
  Archive archive(file, Archive::Mode::Load);
  list.Serialize(archive);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetInt(L"Shared", 0, false), 1);
  EXPECT_EQ(list.GetInt(L"New", 0, false), 3);
}

TEST(ParameterArchive, AParameterIsNeverOwnedTwice) {
  // A list owns its parameters, so a back reference to one (index 2) would give it a second owner:
  // within one list, or from a second list read from the same archive.
  const ByteImage first = Concat({ParameterClass(), Head("A", 1), LittleEndian(5, 4)});
  // In both cases the first parameter makes its class index 1 and itself index 2, and 02 00 then
  // refers back to it. The second case works because both lists are read from one archive, whose
  // numbering carries on from list to list.
  const struct {
    const char* name;
    ByteImage bytes;
    int lists;
  } cases[] = {
      {"twice in one list", Concat({LittleEndian(1, 4), LittleEndian(2, 4), first, {0x02, 0x00}}), 1},
      {"in a second list",
       Concat({LittleEndian(1, 4), LittleEndian(1, 4), first, LittleEndian(1, 4), LittleEndian(1, 4),
               {0x02, 0x00}}),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryArchiveFile file(c.bytes);
    Archive archive(file, Archive::Mode::Load);
    utParameterList lists[2];
    // Loads every list but the last, which is the one that must fail. With a single list the loop
    // does nothing.
    for (int i = 0; i + 1 < c.lists; ++i) lists[i].Serialize(archive);
    EXPECT_EQ(ArchiveCauseOf([&] { lists[c.lists - 1].Serialize(archive); }), Cause::BadIndex);
    // In the first case this is the very list whose load failed, so the parameter read before the
    // error must still be there.
    EXPECT_EQ(lists[0].GetInt(L"A", 0, false), 5) << "the first owner keeps its parameter";
  }
}

// The count claims 2147483647 parameters but the data holds one. The load has to add them one by
// one and stop at the end of the data; reserving room by the count could fail in another way
// first.
TEST(ParameterArchive, TheDataEndsALoadWhateverTheCount) {
  const ByteImage bytes = Concat({LittleEndian(1, 4), LittleEndian(0x7FFFFFFF, 4), ParameterClass(),
                                  Head("A", 1), LittleEndian(5, 4)});
  MemoryArchiveFile file(bytes);
  Archive archive(file, Archive::Mode::Load);
  utParameterList list;
  try {
    list.Serialize(archive);
    FAIL() << "no exception";
  } catch (const platform::ArchiveException& e) {
    EXPECT_EQ(e.GetCause(), Cause::EndOfFile);
  }
  EXPECT_EQ(list.GetCount(), 1) << "what was read stays";
}

TEST(ParameterArchive, EndOfFileInsideAValue) {
  const ByteImage full = Concat({Head("V", 4), ByteImage(kBytes, kBytes + 16)});
  // The full form has 14 + 16 = 30 bytes. The cuts leave 29, one byte short of the value; 14, the
  // head with no value at all; and 6, which ends inside the marker of the name.
  for (const size_t cut : {full.size() - 1, full.size() - 16, size_t{6}}) {
    SCOPED_TRACE(cut);
    MemoryArchiveFile file(ByteImage(full.begin(), full.begin() + cut));
    Archive archive(file, Archive::Mode::Load);
    utParameter parameter;
    try {
      parameter.Serialize(archive);
      // Unlike FAIL, this does not leave the test, so the remaining cuts are still tried.
      ADD_FAILURE() << "no exception";
    } catch (const platform::ArchiveException& e) {
      EXPECT_EQ(e.GetCause(), Cause::EndOfFile);
    }
  }
}

TEST(ParameterArchive, LaterVersionsAreRefused) {
  // Returns the text of the thrown string, or "<loaded>" if nothing was thrown, so a version
  // accepted by mistake shows up as a plain difference in text.
  const auto message = [](const ByteImage& bytes, auto load) -> std::wstring {
    MemoryArchiveFile file(bytes);
    Archive archive(file, Archive::Mode::Load);
    try {
      load(archive);
    } catch (const dxoCString& e) {
      return e;
    }
    return L"<loaded>";
  };
  // Each version is one past the newest accepted, 2 for a parameter and 1 for a list. The rest of
  // the data is well formed, so only the version can cause the refusal.
  EXPECT_EQ(
      message(Concat({LittleEndian(3, 4), WideText("A"), LittleEndian(1, 4), LittleEndian(1, 4)}),
              [](Archive& a) { utParameter().Serialize(a); }),
      L"utParameter::Serialize - wrong version");
  EXPECT_EQ(message(Concat({LittleEndian(2, 4), LittleEndian(0, 4)}),
                    [](Archive& a) { utParameterList().Serialize(a); }),
            L"utParameterList::Serialize - wrong version");
  // Versions 0 and 1 of a parameter load like version 2.
  for (const uint32_t version : {0u, 1u}) {
    MemoryArchiveFile file(
        Concat({LittleEndian(version, 4), WideText("A"), LittleEndian(2, 4), {0x02}}));
    Archive archive(file, Archive::Mode::Load);
    utParameter parameter;
    parameter.Serialize(archive);
    EXPECT_TRUE(parameter.GetBool()) << "any byte but 0 is true";
  }
}

}  // namespace
