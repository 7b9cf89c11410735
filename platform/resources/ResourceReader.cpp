/*
 * Decodes numbers and texts from a byte range, moving one shared position forward only when a read
 * succeeds.
 */
#include "platform/resources/ResourceReader.h"

namespace resources {

uint16_t ResourceReader::UnitAt(size_t offset) const {
  return static_cast<uint16_t>(bytes_.data[offset] | bytes_.data[offset + 1] << 8);
}

bool ResourceReader::ReadUInt16(uint16_t& value) {
  // The position never passes the size, so this subtraction cannot wrap.
  if (bytes_.size - position_ < 2) return false;
  value = UnitAt(position_);
  position_ += 2;
  return true;
}

bool ResourceReader::ReadUInt32(uint32_t& value) {
  if (bytes_.size - position_ < 4) return false;
  value = UnitAt(position_) | uint32_t{UnitAt(position_ + 2)} << 16;
  position_ += 4;
  return true;
}

bool ResourceReader::Skip(size_t count) {
  if (bytes_.size - position_ < count) return false;
  position_ += count;
  return true;
}

bool ResourceReader::Align(size_t alignment) {
  // At position 6 an alignment of 4 skips 2 bytes; at 8 the outer remainder turns 4 into 0.
  return Skip((alignment - position_ % alignment) % alignment);
}

bool ResourceReader::ReadUnits(size_t count, std::u16string& text) {
  // Halving what remains, rather than doubling the count, avoids overflow for a huge count.
  if ((bytes_.size - position_) / 2 < count) return false;
  text.resize(count);
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(UnitAt(position_ + 2 * i));
  position_ += 2 * count;
  return true;
}

bool ResourceReader::ReadTerminatedText(std::u16string& text) {
  // Looks ahead with its own offset, so a text without terminator leaves the position alone.
  for (size_t end = position_; bytes_.size - end >= 2; end += 2) {
    if (UnitAt(end) != 0) continue;
    ReadUnits((end - position_) / 2, text);
    position_ += 2;
    return true;
  }
  return false;
}

bool ResourceReader::ReadNameOrOrdinal(std::u16string& text) {
  if (bytes_.size - position_ < 2) return false;
  switch (UnitAt(position_)) {
    case 0x0000:
      text.clear();
      position_ += 2;
      return true;
    case 0xFFFF:
      // Marker and number are skipped together, so a cut-off ordinal consumes nothing.
      if (!Skip(4)) return false;
      text.clear();
      return true;
    default:
      return ReadTerminatedText(text);
  }
}

}  // namespace resources
