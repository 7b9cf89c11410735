// The table's hash: the published MurmurHash3 x86_32, and its use over UTF-16LE text.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "lingwell/MurmurHash3.h"
#include "lingwell/TextTranslation.h"

namespace {

using lingwell::HashText;
using lingwell::MurmurHash3_x86_32;

TEST(MurmurHash3, GivesThePublishedValues) {
  const struct {
    std::string bytes;
    uint32_t seed;
    uint32_t hash;
  } vectors[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string(4, '\0'), 0, 0x2362F9DE},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"ab", 0x9747B28C, 0x74875592},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(v.hash, MurmurHash3_x86_32(v.bytes.data(), v.bytes.size(), v.seed))
        << '"' << v.bytes << "\" seed " << v.seed;
  }
}

TEST(MurmurHash3, ReadsBlocksLittleEndianFromAnyAddress) {
  // The same four bytes at an odd address: no alignment is assumed.
  unsigned char storage[8] = {0, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(0xF0478627u, MurmurHash3_x86_32(storage + 1, 4, 0x9747B28C));
}

TEST(HashText, HashesTheUtf16LittleEndianUnitsWithTheTableSeed) {
  const char bytes[] = {'O', 0, 'p', 0, 'e', 0, 'n', 0};
  EXPECT_EQ(MurmurHash3_x86_32(bytes, sizeof bytes, 0xBADC0FFE), HashText(u"Open"));
  const struct {
    std::u16string text;
    uint32_t hash;
  } texts[] = {
      {u"", 0xC496499C},
      {u"Open", 0xBBD3AB0D},
      {u"Save note \U0001F4DD", 0x3DEFBB1E},  // a surrogate pair hashes as two units
      {u"\u3E11\u848E", 0x000DB316},        // the first record of the library's table
      {u"\u2A2F\u7D8F", 0xFFF2975A},        // its last record before the end record
      {u"\u4485\u5918", 0xFFFFFFFF},        // the end record's hash
      {u"\uC753\u5AA3", 0x00000100},        // below every record of both tables
  };
  for (const auto& t : texts) EXPECT_EQ(t.hash, HashText(t.text));
}

}  // namespace
