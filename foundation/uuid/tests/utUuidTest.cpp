/*
 * Checks the identifier class as a value and as a stored object. The first half covers parsing,
 * printing, ordering, copying and random creation, mostly against one fixed text. The second half
 * builds the expected bytes by hand with small helpers and compares them with what the archive
 * writer produces, then feeds good and damaged data back through the reader. Failures are looked
 * for in two places, the returned status and the error list of the writer or reader.
 */
#include "foundation/uuid/utUuid.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/serial/ObjectHeader.h"
#include "foundation/serial/ObjectRecord.h"
#include "foundation/serial/TypeRegistry.h"
#include "testing/MemoryReader.h"
#include "testing/MemoryWriter.h"

namespace {

const std::string kText = "0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7";

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Lowest byte first whatever the machine's own order, so 16 becomes 10 00 00 00 in hexadecimal.
// The unsigned copy keeps the shifts well defined for negative values too.
std::vector<uint8_t> Int32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

// The object's own data: the 24-byte header, then the text as a counted string.
std::vector<uint8_t> UuidData(int32_t version, const std::string& text) {
  // The header is a counted marker and a version, 4 + 16 + 4 = 24 bytes. A 36-character text with
  // its count adds 40, which gives the 64 bytes expected further down.
  return Concat({Int32(16), Bytes("Dorvane__Version"), Int32(version),
                 Int32(static_cast<int32_t>(text.size())), Bytes(text)});
}

TEST(utUuid, NilPrintsFiveGroupsOfZeros) {
  const utUuid nil;
  EXPECT_TRUE(nil.IsNil());
  EXPECT_EQ(nil.ToString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(utUuid(kText).IsNil());
}

struct ParseCase {
  std::string text;
  bool accepted;
};

// Accepted spellings all denote the same value and print as lower-case text with hyphens and no
// braces. Hyphens are all or none, and braces come only as a pair.
TEST(utUuid, ParseTable) {
  const std::vector<ParseCase> cases = {
      {kText, true},
      {"0123ABCD-4567-89EF-A0B1-C2D3E4F5A6B7", true},
      {"{0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7}", true},
      {"{0123ABCD-4567-89eF-A0b1-C2D3E4F5A6B7}", true},
      {"0123abcd456789efa0b1c2d3e4f5a6b7", true},
      {"{0123abcd456789efa0b1c2d3e4f5a6b7}", true},
      {"", false},
      {"0123abcd-456789efa0b1c2d3e4f5a6b7", false},    // first hyphen only
      {"0123abcd-4567-89efa0b1-c2d3e4f5a6b7", false},  // one hyphen missing
      {"0123abc-d4567-89ef-a0b1-c2d3e4f5a6b7", false}, // hyphen in another place
      {"0123abcd4567-89ef-a0b1-c2d3e4f5a6b7", false},  // hyphens without the first
      {"{0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7", false}, // no closing brace
      {"0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7}", false}, // closing brace only
      {"0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7 ", false}, // anything after the end
      {"{0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7}x", false},
      {"0123abcd-4567-89ef-a0b1-c2d3e4f5a6b", false},   // one digit short
      {"0123abcg-4567-89ef-a0b1-c2d3e4f5a6b7", false},  // not a digit
      {" 0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7", false},
  };
  // Differs from both nil and the parsed value, so a rejected text that cleared or half filled the
  // target would be noticed.
  const utUuid original(std::string("ffffffff-ffff-4fff-bfff-ffffffffffff"));
  for (const auto& c : cases) {
    utUuid value = original;
    EXPECT_EQ(value.FromString(c.text), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(value.ToString(), kText) << c.text;
    } else {
      EXPECT_EQ(value, original) << "a rejected text leaves the value: " << c.text;
    }
  }
}

// A constructor has no result to return, so a nil value is the sign of refused text.
TEST(utUuid, TextConstructorLeavesNilOnBadText) {
  EXPECT_TRUE(utUuid(std::string("not an identifier")).IsNil());
  EXPECT_EQ(utUuid(std::string("{0123ABCD-4567-89EF-A0B1-C2D3E4F5A6B7}")).ToString(), kText);
}

// Groups are numbered 0 to 4; an index past the last gives an empty string.
TEST(utUuid, Groups) {
  const utUuid value(kText);
  EXPECT_EQ(value.GetGroup(0), "0123abcd");
  EXPECT_EQ(value.GetGroup(1), "4567");
  EXPECT_EQ(value.GetGroup(4), "c2d3e4f5a6b7");
  EXPECT_EQ(value.GetGroup(5), "");
}

// The first bytes are 0x80 and 0x7f. Compared as signed values they would be -128 and 127, and the
// order would be reversed.
TEST(utUuid, OrderIsByUnsignedBytesFirstByteFirst) {
  const utUuid high(std::string("80000000-0000-0000-0000-000000000000"));
  const utUuid low(std::string("7fffffff-ffff-ffff-ffff-ffffffffffff"));
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  EXPECT_FALSE(high < high) << "equal values are not less";
  const utUuid lastByte(std::string("80000000-0000-0000-0000-000000000001"));
  EXPECT_TRUE(high < lastByte);
  EXPECT_NE(high, lastByte);
  EXPECT_EQ(high, utUuid(high));
}

TEST(utUuid, CopiesAreIndependent) {
  utUuid a(kText);
  utUuid b = a;
  b.Clear();
  EXPECT_TRUE(b.IsNil());
  EXPECT_EQ(a.ToString(), kText);
  b = a;
  EXPECT_EQ(b, a);
  // Assignment to itself must leave the value intact.
  b = b;
  EXPECT_EQ(b.ToString(), kText);
}

TEST(utUuid, RandomIdsCarryVersionFourAndTheVariant) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = utUuid(utUuid::CreationTag{}).ToString();
    ASSERT_EQ(text.size(), 36u);
    // Eight digits, a hyphen, four digits and another hyphen come before index 14, so it is the
    // first digit of the third group; index 19 likewise starts the fourth. The variant fixes the
    // top two bits there to 10, which leaves 8, 9, a and b.
    EXPECT_EQ(text[14], '4') << text;  // the 13th digit
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;  // the 17th digit
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// The object's own data is 64 bytes; the record puts 9 bytes and the 6-character type name in
// front, 79 in all. Any change of these bytes would make records already stored unreadable by the
// same layout.
TEST(utUuid, RecordLayoutThroughTheArchiveWriter) {
  const utUuid value(kText);
  MemoryWriter data;
  EXPECT_EQ(value.Write(data), serial::Status::Ok());
  EXPECT_EQ(data.Bytes(), UuidData(1, kText));
  EXPECT_EQ(data.Bytes().size(), 64u);

  MemoryWriter record;
  serial::WriteObject(record, &value);
  const std::vector<uint8_t> expected =
      Concat({{0x01, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00}, Bytes("utUuid"),
              UuidData(1, kText)});
  EXPECT_EQ(record.Bytes(), expected);
  EXPECT_EQ(record.Bytes().size(), 79u);
  EXPECT_TRUE(record.Errors().empty());
}

TEST(utUuid, RecordRoundTripCreatesTheIdentifier) {
  const auto original = std::make_shared<utUuid>(utUuid::CreationTag{});
  MemoryWriter writer;
  serial::WriteObject(writer, original);

  MemoryReader reader(writer.Bytes());
  serial::ISerializable* created = nullptr;
  serial::ReadObject(reader, created, true);
  // The reader hands back a raw pointer to a new object; taking it over at once frees it even when
  // an assertion below ends the test.
  std::unique_ptr<serial::ISerializable> owned(created);
  ASSERT_NE(created, nullptr);
  const auto* id = dynamic_cast<utUuid*>(created);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(*id, *original);
  // Nothing left over means the read consumed exactly what the write produced, so a following
  // object would start at the right place.
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_TRUE(reader.Errors().empty());

  // Read in place, as a class that holds its identifier by value does.
  MemoryReader again(writer.Bytes());
  utUuid target;
  utUuid* holder = &target;
  // With false the existing object behind the pointer is filled, and target itself receives the
  // value.
  serial::ReadObject(again, holder, false);
  EXPECT_EQ(target, *original);
}

struct ReadCase {
  int32_t version;
  std::string text;
  uint32_t status;
};

// Versions 0 and 1 share one layout, while 2 is refused although its text is good. Every failure
// must leave the old value in place, not a nil or partly read one.
TEST(utUuid, ReadVersionsAndDamagedText) {
  const std::vector<ReadCase> cases = {
      {0, kText, serial::Status::kOk},
      {1, kText, serial::Status::kOk},
      {2, kText, serial::Status::kNewerVersion},
      {0, "not an identifier", serial::Status::kReadFailed},
      {1, "0123abcd-4567-89ef-a0b1-c2d3e4f5a6b", serial::Status::kReadFailed},
  };
  const utUuid original(std::string("ffffffff-ffff-4fff-bfff-ffffffffffff"));
  for (const auto& c : cases) {
    utUuid value = original;
    MemoryReader reader(UuidData(c.version, c.text));
    EXPECT_EQ(value.Read(reader).GetCode(), c.status) << c.version << " " << c.text;
    EXPECT_EQ(value.ToString(), c.status == serial::Status::kOk ? kText : original.ToString());
  }
}

// The marker differs only in case and is still refused. Its count and 16 characters are consumed,
// 20 of 24 bytes, so the 4 bytes of the version remain unread.
TEST(utUuid, ReadWithoutHeaderReadsNothingMore) {
  utUuid value;
  MemoryReader reader(Concat({Int32(16), Bytes("dorvane__version"), Int32(1)}));
  EXPECT_EQ(value.Read(reader).GetCode(), serial::Status::kHeaderMissing);
  EXPECT_EQ(reader.Remaining(), 4u);
}

// A header that does not fit makes Write itself fail. With 30 bytes the header takes 24, and the
// 40 for the counted text exceed the 6 left: Write still returns Ok and the failure appears only
// in the writer's error list, so a caller has to look at both.
TEST(utUuid, FailedWritesAreReported) {
  const utUuid value(kText);
  MemoryWriter full(10);  // room for less than the header
  EXPECT_EQ(value.Write(full).GetCode(), serial::Status::kHeaderNotWritten);
  ASSERT_FALSE(full.Errors().empty());
  EXPECT_EQ(full.Errors().back().GetCode(), serial::Status::kWriteFailed);

  MemoryWriter noText(30);  // the header fits, the text does not
  EXPECT_EQ(value.Write(noText), serial::Status::Ok());
  ASSERT_FALSE(noText.Errors().empty());
  EXPECT_EQ(noText.Errors().back().GetCode(), serial::Status::kWriteFailed);
}

TEST(utUuid, CreatedByItsRegisteredName) {
  std::unique_ptr<serial::ISerializable> object = serial::CreateByName("utUuid");
  ASSERT_NE(object, nullptr);
  // Asserted first because the static_cast below does no check of its own.
  ASSERT_EQ(object->GetType(), utUuid::StaticType());
  EXPECT_TRUE(static_cast<utUuid&>(*object).IsNil());
}

}  // namespace
