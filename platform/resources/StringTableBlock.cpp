/*
 * Decodes one string from a block, or encodes sixteen into one.
 */
#include "platform/resources/StringTableBlock.h"

#include <stdexcept>

#include "platform/resources/ResourceReader.h"
#include "platform/resources/ResourceWriter.h"

namespace resources {

bool ReadStringFromBlock(ResourceBytes block, uint16_t stringId, std::u16string& text) {
  ResourceReader reader(block);
  // Entries vary in length, so the earlier ones must be walked over: string 18 is reached after
  // skipping two.
  for (size_t index = 0;; ++index) {
    uint16_t units = 0;
    if (!reader.ReadUInt16(units)) return false;
    if (index == StringBlockIndex(stringId)) return reader.ReadUnits(units, text);
    if (!reader.Skip(2 * size_t{units})) return false;
  }
}

std::vector<unsigned char> EncodeStringBlock(const StringBlock& strings) {
  ResourceWriter block;
  for (const std::u16string& text : strings) {
    // A longer text would not fit the 16-bit count and would be cut by the cast.
    if (text.size() > kMaxStringUnits) throw std::length_error("string table entry too long");
    block.WriteUInt16(static_cast<uint16_t>(text.size()));
    block.WriteUnits(text);
  }
  return block.Bytes();
}

}  // namespace resources
