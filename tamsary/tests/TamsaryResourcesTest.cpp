// Tamsary's resource table, read through its accessor and the resource functions.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resources/ResourceLookup.h"
#include "testing/LoadedLibrary.h"
#include "testing/ScopedEnvironment.h"

namespace {

using resources::FindResource;
using resources::ResourceBytes;

constexpr char kCredentialSetting[] = "TAMSARY_CREDENTIAL";

// PNG stores its numbers high byte first: 00 00 03 E8 is 1000. The first byte is widened to
// unsigned before the shift, because 0x80 or more shifted by 24 would not fit an int.
uint32_t BigEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// Version records store the low byte first: E4 04 is 0x04E4, or 1252.
uint16_t Little16(const unsigned char* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
// The upper half is widened before the shift, as a value such as 0xFEEF shifted by 16 would not
// fit an int.
uint32_t Little32(const unsigned char* bytes) { return Little16(bytes) | uint32_t{Little16(bytes + 2)} << 16; }

std::wstring String(void* module, uint16_t id) {
  wchar_t buffer[128] = {};
  // The returned count sets the length of the text, not a terminator, so a zero in the middle
  // would show up in a comparison.
  const int32_t count = resources::LoadString(module, id, buffer, 128);
  return std::wstring(buffer, count);
}

// One block of a version record, as its reader walks it.
struct VersionBlock {
  std::u16string key;
  // 1 marks a text value, whose stored length counts 16-bit units; for other types it counts
  // bytes.
  uint16_t type = 0;
  std::vector<unsigned char> value;
  std::vector<VersionBlock> children;
};

// Rounds up to a multiple of four: 38 gives 40, and 40 stays 40. Offsets are measured from the
// start of the record.
size_t Aligned(size_t offset) { return (offset + 3) / 4 * 4; }

// Reads the block at `offset`; false when its lengths do not fit the bytes.
bool ReadVersionBlock(const ResourceBytes& bytes, size_t offset, size_t end, VersionBlock& block) {
  // The head is three 16-bit numbers: length, value length and type. The offset must not lie
  // beyond the end, or this unsigned subtraction would wrap; the root starts at 0 and the child
  // loop below keeps to that.
  if (end - offset < 6) return false;
  const size_t length = Little16(bytes.data + offset);
  const uint16_t valueLength = Little16(bytes.data + offset + 2);
  block.type = Little16(bytes.data + offset + 4);
  // Refusing lengths under 6 also keeps the child loop moving: a child of length 0 would be read
  // at the same position for ever.
  if (length < 6 || length > end - offset) return false;
  const size_t blockEnd = offset + length;
  size_t position = offset + 6;
  for (;; position += 2) {
    // A key whose terminator does not come before the block's end makes the record invalid.
    if (position + 2 > blockEnd) return false;
    const uint16_t unit = Little16(bytes.data + position);
    if (unit == 0) break;
    block.key += static_cast<char16_t>(unit);
  }
  // Skips the key's terminator and the padding. For the root, 15 characters from offset 6 put the
  // terminator at 36, so the value starts at 40.
  position = Aligned(position + 2);
  const size_t valueBytes = block.type == 1 ? 2 * size_t{valueLength} : valueLength;
  // Rounding up may have moved the position past the block's end; the minimum then makes the room
  // 0 instead of letting the subtraction wrap.
  if (valueBytes > blockEnd - std::min(position, blockEnd)) return false;
  block.value.assign(bytes.data + position, bytes.data + position + valueBytes);
  position = Aligned(position + valueBytes);
  // What is left of the block is its children, each read with this block's end as the limit, so no
  // child reaches beyond its parent.
  while (position < blockEnd) {
    VersionBlock child;
    if (!ReadVersionBlock(bytes, position, blockEnd, child)) return false;
    // The child's own length is read again from its head; the next child starts at the following
    // multiple of four.
    position = Aligned(position + Little16(bytes.data + position));
    block.children.push_back(std::move(child));
  }
  return true;
}

std::u16string TextValue(const VersionBlock& block) {
  std::u16string text;
  // Joins byte pairs into units; the bound leaves out an odd last byte.
  for (size_t i = 0; i + 1 < block.value.size(); i += 2) text += static_cast<char16_t>(Little16(&block.value[i]));
  // Cuts at the first zero, and keeps the whole text when there is none.
  return text.substr(0, text.find(u'\0'));
}

TEST(TamsaryResources, CarryTheProductNameAndAnEmptyCredentialWithoutTheSetting) {
  ScopedEnvironment environment;
  // Done before the library is loaded, as the credential is read when the table is built.
  environment.Unset(kCredentialSetting);
  LoadedLibrary tamsary(TAMSARY_LIBRARY);
  for (uint16_t id : {128, 129, 131}) EXPECT_EQ(L"Plenor", String(tamsary.Handle(), id)) << id;
  EXPECT_EQ(L"", String(tamsary.Handle(), 130));
}

TEST(TamsaryResources, TakeTheCredentialFromTheSetting) {
  ScopedEnvironment environment;
  const std::string credential = "bmUvWWe3z3zmvq7vRu10eKPoiUKrNRTkwU==";  // 36 characters
  environment.Set(kCredentialSetting, credential);
  {
    LoadedLibrary tamsary(TAMSARY_LIBRARY);
    // The setting is plain ASCII, so copying it character by character gives the wide text to
    // expect.
    EXPECT_EQ(std::wstring(credential.begin(), credential.end()), String(tamsary.Handle(), 130));
    EXPECT_EQ(L"Plenor", String(tamsary.Handle(), 131));
  }
  // Unloaded, the library reads the setting again when it is next loaded.
  EXPECT_FALSE(LoadedLibrary::IsLoaded(TAMSARY_LIBRARY));
  // 70000 characters are more than a 16-bit length can count (65535). The credential must then be
  // empty while the product name in the same block still reads correctly.
  environment.Set(kCredentialSetting, std::string(70000, 'x'));
  LoadedLibrary tamsary(TAMSARY_LIBRARY);
  EXPECT_EQ(L"", String(tamsary.Handle(), 130)) << "too long for a string-table entry";
  EXPECT_EQ(L"Plenor", String(tamsary.Handle(), 128));
}

TEST(TamsaryResources, TableHoldsTheStringsPicturesAndVersionInUsEnglish) {
  LoadedLibrary tamsary(TAMSARY_LIBRARY);
  auto* accessor = tamsary.Find<const resources::ResourceTable*()>(resources::kResourceTableAccessor);
  ASSERT_NE(nullptr, accessor);
  const resources::ResourceTable* table = accessor();
  ASSERT_NE(nullptr, table);
  std::set<std::pair<std::wstring, uint16_t>> entries;
  for (size_t i = 0; i < table->count; ++i) {
    const resources::ResourceEntry& entry = table->entries[i];
    // 1033 is 0x0409, US English.
    EXPECT_EQ(1033, entry.language);
    EXPECT_EQ(nullptr, entry.id.name);
    // Kinds are either named or numbered; numbers are written as decimal text so that both fit one
    // set.
    entries.insert({entry.kind.name ? entry.kind.name : std::to_wstring(entry.kind.id), entry.id.id});
  }
  // Strings 128 to 131 lie in block 9 of the string table (kind 6); the version record is kind 16.
  const std::set<std::pair<std::wstring, uint16_t>> expected = {
      {L"6", 9},     {L"16", 1},    {L"PNG", 223}, {L"PNG", 224}, {L"PNG", 225}, {L"PNG", 226},
      {L"PNG", 263}, {L"PNG", 264}, {L"PNG", 265}, {L"PNG", 266}, {L"PNG", 267}};
  EXPECT_EQ(expected, entries);
  // The set swallows duplicates, so the count is compared as well to show that no entry occurs
  // twice.
  EXPECT_EQ(expected.size(), table->count);
  // An exact match: one more exported symbol would fail here, just as a missing one would.
  EXPECT_EQ((std::set<std::string>{"Func10", "Func11", "Func12", "GetResourceTable"}),
            LoadedLibrary::ExportedNames(TAMSARY_LIBRARY));
}

TEST(TamsaryResources, PicturesArePngOfTheirSizes) {
  LoadedLibrary tamsary(TAMSARY_LIBRARY);
  const struct {
    uint16_t id;
    uint32_t width, height;
    bool transparent;
  } pictures[] = {
      {223, 200, 81, true},   {224, 250, 101, true},  {225, 300, 121, true},  {226, 400, 161, true},
      {264, 500, 250, true},  {265, 625, 313, true},  {266, 750, 375, true},  {267, 1000, 500, true},
      {263, 502, 251, false},
  };
  // The eight bytes every PNG file starts with.
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.id);
    const std::optional<ResourceBytes> png = FindResource(tamsary.Handle(), resources::kPngKind, {picture.id});
    ASSERT_TRUE(png);
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4).
    // More than 33 bytes make the fixed offsets read below valid.
    ASSERT_GT(png->size, 33u);
    EXPECT_TRUE(std::equal(signature, signature + 8, png->data));
    // The chunk type follows the signature and the chunk's 4-byte length, at 8 + 4 = 12. Width is
    // then at 16, height at 20, bit depth at 24 and colour type at 25.
    EXPECT_EQ(0, std::memcmp(png->data + 12, "IHDR", 4));
    EXPECT_EQ(picture.width, BigEndian32(png->data + 16));
    EXPECT_EQ(picture.height, BigEndian32(png->data + 20));
    // Colour type 6 is RGB with alpha, 2 is RGB alone.
    EXPECT_EQ(picture.transparent ? 6 : 2, png->data[25]);
  }
}

TEST(TamsaryResources, VersionRecordNamesVersion10201InUsEnglishAndCodePage1252) {
  LoadedLibrary tamsary(TAMSARY_LIBRARY);
  const std::optional<ResourceBytes> bytes = FindResource(tamsary.Handle(), resources::kVersionKind, {1});
  ASSERT_TRUE(bytes);
  VersionBlock root;
  ASSERT_TRUE(ReadVersionBlock(*bytes, 0, bytes->size, root));
  EXPECT_EQ(bytes->size, Little16(bytes->data)) << "the record's length is the resource's size";
  EXPECT_EQ(u"VS_VERSION_INFO", root.key);
  // The fixed part is thirteen 32-bit numbers; its size is asserted before the offsets below are
  // read.
  ASSERT_EQ(52u, root.value.size());
  const unsigned char* fixed = root.value.data();
  EXPECT_EQ(0xFEEF04BDu, Little32(fixed));
  // Each version takes two 32-bit numbers with two parts in each, the first in the upper half. So
  // 10201.0 is 10201 shifted by 16, and the last two parts follow in the next number.
  EXPECT_EQ(10201u << 16, Little32(fixed + 8)) << "file version 10201.0";
  EXPECT_EQ(0u, Little32(fixed + 12)) << "file version .0.0";
  EXPECT_EQ(10201u << 16, Little32(fixed + 16)) << "product version 10201.0";
  EXPECT_EQ(0u, Little32(fixed + 20));
  EXPECT_EQ(2u, Little32(fixed + 36)) << "file type: library";

  // The counts are asserted before each index, since a short record would otherwise be read out of
  // range.
  ASSERT_EQ(2u, root.children.size());
  const VersionBlock& stringInfo = root.children[0];
  EXPECT_EQ(u"StringFileInfo", stringInfo.key);
  ASSERT_EQ(1u, stringInfo.children.size());
  // Language 0x0409 and code page 0x04E4 (1252) as eight hexadecimal digits.
  EXPECT_EQ(u"040904e4", stringInfo.children[0].key);
  // A map, so the order of the strings in the record does not matter.
  std::map<std::u16string, std::u16string> strings;
  for (const VersionBlock& text : stringInfo.children[0].children) strings[text.key] = TextValue(text);
  const std::map<std::u16string, std::u16string> expected = {{u"CompanyName", u"Dorvane"},
                                                             {u"FileDescription", u"Plenor"},
                                                             {u"FileVersion", u"10201"},
                                                             {u"ProductName", u"Plenor"},
                                                             {u"ProductVersion", u"10201"}};
  EXPECT_EQ(expected, strings);

  const VersionBlock& varInfo = root.children[1];
  EXPECT_EQ(u"VarFileInfo", varInfo.key);
  ASSERT_EQ(1u, varInfo.children.size());
  EXPECT_EQ(u"Translation", varInfo.children[0].key);
  // One pair of 16-bit numbers, language then code page; it has to agree with the key of the
  // string block above.
  ASSERT_EQ(4u, varInfo.children[0].value.size());
  EXPECT_EQ(0x0409, Little16(&varInfo.children[0].value[0]));
  EXPECT_EQ(1252, Little16(&varInfo.children[0].value[2]));
}

}  // namespace
