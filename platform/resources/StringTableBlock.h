#pragma once
// The string table's layout. String n is entry n % 16 of the block whose resource identifier is
// n / 16 + 1; a block holds its sixteen entries one after the other, each a 16-bit count of UTF-16
// units followed by the units, little-endian and without terminator. An empty entry is a string
// the table does not have.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources/ResourceTable.h"

namespace resources {

constexpr size_t kStringsPerBlock = 16;
constexpr size_t kMaxStringUnits = 0xFFFF;

using StringBlock = std::array<std::u16string, kStringsPerBlock>;

constexpr uint16_t StringBlockId(uint16_t stringId) {
  return static_cast<uint16_t>(stringId / kStringsPerBlock + 1);
}
constexpr size_t StringBlockIndex(uint16_t stringId) { return stringId % kStringsPerBlock; }

// False when the block ends before the entry is whole.
bool ReadStringFromBlock(ResourceBytes block, uint16_t stringId, std::u16string& text);

// Throws std::length_error for a string of more than kMaxStringUnits units.
std::vector<unsigned char> EncodeStringBlock(const StringBlock& strings);

}  // namespace resources
