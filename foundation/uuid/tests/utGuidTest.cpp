/*
 * Checks the conversions between utUuid and the platform GUID, chiefly that the text survives
 * while the byte order differs, and the special treatment of short text and nil values.
 */
#include "foundation/uuid/utGuid.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kText = "00112233-4455-6677-8899-aabbccddeeff";

TEST(utGuid, NilIsAllZero) {
  EXPECT_TRUE(utGuid::IsNil(utGuid::Nil()));
  EXPECT_EQ(utGuid::ToString(utGuid::Nil()), "00000000-0000-0000-0000-000000000000");
}

// Nine characters fail the length limit of 10; ten pass it and are refused by the parser, which
// leaves guid nil.
TEST(utGuid, FromStringRefusesShortAndNullText) {
  platform::GUID guid{};
  EXPECT_FALSE(utGuid::FromString(nullptr, guid));
  EXPECT_FALSE(utGuid::FromString("001122334", guid));
  EXPECT_FALSE(utGuid::FromString("0011223344", guid)) << "long enough, but not a GUID";
  EXPECT_TRUE(utGuid::IsNil(guid));
  EXPECT_TRUE(utGuid::FromString("00112233-4455-6677-8899-AABBCCDDEEFF", guid));
  EXPECT_EQ(utGuid::ToString(guid), kText);
}

TEST(utGuid, ConversionsKeepTheTextNotTheBytes) {
  const utUuid uuid(kText);
  const platform::GUID guid = utGuid::FromUuid(uuid);
  EXPECT_EQ(utGuid::ToString(guid), kText);
  EXPECT_EQ(utGuid::ToCString(guid), L"00112233-4455-6677-8899-aabbccddeeff");
  uint8_t memory[16];
  std::memcpy(memory, &guid, sizeof memory);
  // The text starts with 00112233; stored as a number, its lowest byte 0x33 comes first.
  EXPECT_EQ(memory[0], 0x33u) << "the first field is a little-endian number";

  EXPECT_EQ(utGuid::ToUuid(guid), uuid);
  // Starts with a random value, so equality proves it was overwritten.
  utUuid target(utUuid::CreationTag{});
  utGuid::ToUuid(guid, target);
  EXPECT_EQ(target, uuid);
  platform::GUID out{};
  utGuid::FromUuid(uuid, out);
  EXPECT_EQ(std::memcmp(&out, &guid, sizeof out), 0);
}

// Nil therefore does not survive a round trip.
TEST(utGuid, NilIdentifierGivesAFreshGuidEachTime) {
  const utUuid nil;
  const platform::GUID first = utGuid::FromUuid(nil);
  const platform::GUID second = utGuid::FromUuid(nil);
  EXPECT_FALSE(utGuid::IsNil(first));
  EXPECT_NE(utGuid::ToString(first), utGuid::ToString(second));
}

}  // namespace
