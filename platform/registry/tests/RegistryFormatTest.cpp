/*
 * Checks the store's binary format from both sides: an encoded tree must decode to the same tree,
 * and damaged or inconsistent bytes must be refused. The small helpers build files by hand, field
 * by field in little-endian order, so that a payload can be wrong in one chosen way while its head
 * stays correct. A key is written as its name, a value count, the values, a subkey count and the
 * subkeys, recursively.
 */
#include "platform/registry/RegistryFormat.h"

#include <cstdint>
#include <string>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

namespace {

using platform::registry::DecodeStore;
using platform::registry::EncodeStore;
using platform::registry::StoredKey;

// The sample gathers the awkward cases: an unnamed value, data with embedded nulls, a nested key,
// and a key name outside ASCII that includes a surrogate pair. The explicit lengths are needed
// because a string built from the literal alone would end at its first null.
StoredKey SampleStore() {
  StoredKey root;
  StoredKey software{u"Software", {}, {}};
  software.values.push_back({u"Name", 1, std::string("a\0b\0\0\0", 6)});
  software.values.push_back({u"", 3, std::string("\xff\x00\x7f", 3)});
  software.subkeys.push_back({u"Dorvane", {{u"Count", 4, std::string("\x01\0\0\0", 4)}}, {}});
  root.subkeys.push_back(software);
  root.subkeys.push_back({u"\u00C4\U0001F600", {}, {}});
  return root;
}

void ExpectSame(const StoredKey& a, const StoredKey& b) {
  EXPECT_EQ(a.name, b.name);
  // ASSERT leaves only this call, but that is enough to keep the loop below from indexing past the
  // end of the shorter vector.
  ASSERT_EQ(a.values.size(), b.values.size());
  for (size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].name, b.values[i].name);
    EXPECT_EQ(a.values[i].type, b.values[i].type);
    EXPECT_EQ(a.values[i].data, b.values[i].data);
  }
  ASSERT_EQ(a.subkeys.size(), b.subkeys.size());
  for (size_t i = 0; i < a.subkeys.size(); ++i) ExpectSame(a.subkeys[i], b.subkeys[i]);
}

std::string UInt32(uint32_t value) {
  std::string bytes;
  // Lowest byte first: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// A store file around a hand-made payload with a correct head and checksum.
std::string WithHead(const std::string& payload) {
  // Size and checksum are computed from the payload as given, so a refusal must come from the
  // payload's structure and not from the head.
  boost::crc_32_type crc;
  crc.process_bytes(payload.data(), payload.size());
  return "REGSTORE" + UInt32(1) + UInt32(static_cast<uint32_t>(payload.size())) +
         UInt32(crc.checksum()) + payload;
}

// The length prefix counts UTF-16 units, not bytes: u"k" gives 01 00 00 00 6B 00.
std::string Name(const std::u16string& name) {
  std::string bytes = UInt32(static_cast<uint32_t>(name.size()));
  for (char16_t unit : name) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(RegistryFormat, RoundTripKeepsNamesOrderAndBytes) {
  const StoredKey original = SampleStore();
  StoredKey decoded;
  ASSERT_TRUE(DecodeStore(EncodeStore(original), decoded));
  ExpectSame(decoded, original);
}

TEST(RegistryFormat, EveryTruncationAndEveryFlippedBitIsRecognised) {
  const std::string good = EncodeStore(SampleStore());
  for (size_t length = 0; length < good.size(); ++length) {
    StoredKey root;
    EXPECT_FALSE(DecodeStore(good.substr(0, length), root)) << length;
  }
  // Head bytes are flipped too, so the magic, version, size and checksum fields are covered as
  // well as the payload.
  for (size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = good;
      damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
      StoredKey root;
      EXPECT_FALSE(DecodeStore(damaged, root)) << i << ":" << bit;
    }
  }
}

TEST(RegistryFormat, PayloadsThatLieAboutThemselvesAreRefused) {
  const std::string emptyRoot = Name(u"") + UInt32(0) + UInt32(0);
  StoredKey root;
  // The baseline of 12 zero bytes (name length, value count, subkey count) must be accepted;
  // otherwise the refusals below could stem from a mistake in the helpers.
  EXPECT_TRUE(DecodeStore(WithHead(emptyRoot), root));

  const std::string cases[] = {
      Name(u"") + UInt32(0xFFFFFFFF) + UInt32(0),                  // a count without values
      Name(u"") + UInt32(1) + Name(u"v") + UInt32(3) + UInt32(0x7FFFFFFF),  // data beyond the end
      UInt32(0x7FFFFFFF) + UInt32(0) + UInt32(0),                 // a name beyond the end
      Name(u"root") + UInt32(0) + UInt32(0),                       // a named root
      Name(u"") + UInt32(0) + UInt32(1) + Name(u"") + UInt32(0) + UInt32(0),  // an unnamed key
      Name(u"") + UInt32(2) + Name(u"v") + UInt32(4) + UInt32(0) + Name(u"V") + UInt32(4) +
          UInt32(0) + UInt32(0),                                   // two values of one name
      Name(u"") + UInt32(0) + UInt32(2) + Name(u"k") + UInt32(0) + UInt32(0) + Name(u"K") +
          UInt32(0) + UInt32(0),                                   // two keys of one name
      Name(u"") + UInt32(0) + UInt32(1) + Name(std::u16string(1, u'\xD800')) + UInt32(0) +
          UInt32(0),                                               // not Unicode
      Name(u"") + UInt32(0) + UInt32(0) + "x",                     // something after the root
  };
  for (const auto& payload : cases) {
    EXPECT_FALSE(DecodeStore(WithHead(payload), root)) << payload.size();
  }
  // The head is put together by hand to change the version alone. Magic (8), version (4) and size
  // (4) place the checksum at offset 16, from where the valid one is copied.
  EXPECT_FALSE(DecodeStore("REGSTORE" + UInt32(2) + UInt32(static_cast<uint32_t>(emptyRoot.size())) +
                               WithHead(emptyRoot).substr(16, 4) + emptyRoot,
                           root))
      << "another format version";
}

TEST(RegistryFormat, NestingIsBounded) {
  // Keys nested deeper than the registry allows, each the only subkey of its parent.
  std::string payload = Name(u"") + UInt32(0) + UInt32(1);
  const int depth = 600;
  // Each key announces one subkey except the last (i = 599), which announces none. The payload is
  // thus complete and consistent, and only its depth of 600, above kMaxKeyDepth = 512, is left to
  // refuse.
  for (int i = 0; i < depth; ++i) payload += Name(u"k") + UInt32(0) + UInt32(i + 1 < depth ? 1 : 0);
  StoredKey root;
  EXPECT_FALSE(DecodeStore(WithHead(payload), root));
}

}  // namespace
