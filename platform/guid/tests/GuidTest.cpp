/*
 * Checks the GUID functions through their public interface: the mapping between text, fields and
 * memory, the refusal of other text forms, and the fixed bits of random GUIDs. The memory checks
 * hold only on a little-endian machine.
 */
#include "platform/guid/Guid.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::GUID;

TEST(Guid, TextFormAndFields) {
  GUID guid{};
  ASSERT_TRUE(platform::GuidFromString("00112233-4455-6677-8899-AABBCCDDEEFF", guid));
  EXPECT_EQ(guid.Data1, 0x00112233u);
  EXPECT_EQ(guid.Data2, 0x4455u);
  EXPECT_EQ(guid.Data3, 0x6677u);
  EXPECT_EQ(guid.Data4[0], 0x88u);
  EXPECT_EQ(guid.Data4[7], 0xFFu);
  EXPECT_EQ(platform::GuidToString(guid), "00112233-4455-6677-8899-aabbccddeeff");
  // The numbers are little-endian in memory, so the bytes are not in text order.
  uint8_t memory[16];
  std::memcpy(memory, &guid, sizeof memory);
  EXPECT_EQ(memory[0], 0x33u);
  EXPECT_EQ(memory[4], 0x55u);
  EXPECT_EQ(memory[8], 0x88u);
}

TEST(Guid, OnlyTheHyphenatedFormParses) {
  const GUID before{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Two of these have the right length of 36 and so reach the character checks: the one ending in
  // g fails at its last digit, the one with the moved hyphen at position 8. The others fail on
  // length alone.
  for (const char* text : {"", "00112233445566778899aabbccddeeff",
                           "{00112233-4455-6677-8899-aabbccddeeff}",
                           "00112233-4455-6677-8899-aabbccddeef", "00112233-4455-6677-8899-aabbccddeefg",
                           "001122334-455-6677-8899-aabbccddeeff",
                           "00112233-4455-6677-8899-aabbccddeeff "}) {
    GUID guid = before;
    EXPECT_FALSE(platform::GuidFromString(text, guid)) << text;
    EXPECT_EQ(std::memcmp(&guid, &before, sizeof guid), 0) << text;
  }
}

TEST(Guid, RandomGuidsAreVersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const GUID guid = platform::CreateGuid();
    EXPECT_FALSE(platform::IsNilGuid(guid));
    // The version is the top four bits of Data3 and the variant the top two of Data4[0], the bits
    // that CreateGuid overwrites.
    EXPECT_EQ(guid.Data3 >> 12, 4);
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    seen.insert(platform::GuidToString(guid));
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(platform::IsNilGuid(GUID{}));
}

}  // namespace
