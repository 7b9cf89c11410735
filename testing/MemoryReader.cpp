/*
 * Decodes values from a byte vector along one shared position. The typed reads go through TakeAs,
 * which has Take assemble the bytes into a 64-bit integer and then turns that into the wanted
 * type; ReadBytes copies raw bytes without that path. Both check the remaining length before
 * anything changes, so a failed read leaves the position and the caller's value as they were.
 */
#include "testing/MemoryReader.h"

#include <cstring>
#include <type_traits>
#include <utility>

MemoryReader::MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

bool MemoryReader::Take(size_t width, uint64_t& value) {
  if (width > Remaining()) return false;
  value = 0;
  // The first byte is the lowest: 0x34 0x12 gives 0x1234. Each byte is widened before the shift,
  // which reaches 56 bits for the last of eight.
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes_[position_ + i]} << (8 * i);
  position_ += width;
  return true;
}

template <class T>
bool MemoryReader::TakeAs(T& value) {
  uint64_t bits;
  if (!Take(sizeof(T), bits)) return false;
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    // The integer holds the bit pattern, so it is narrowed to the value's own width and copied; a
    // cast would convert the number instead.
    const auto narrow = static_cast<Bits>(bits);
    std::memcpy(&value, &narrow, sizeof value);
  } else {
    value = static_cast<T>(bits);
  }
  return true;
}

bool MemoryReader::ReadBytes(void* data, uint32_t count) {
  if (count > Remaining()) return false;
  std::memcpy(data, bytes_.data() + position_, count);
  position_ += count;
  return true;
}

bool MemoryReader::ReadInt64(int64_t& value) { return TakeAs(value); }
bool MemoryReader::ReadUInt64(uint64_t& value) { return TakeAs(value); }
bool MemoryReader::ReadUInt32(uint32_t& value) { return TakeAs(value); }
bool MemoryReader::ReadInt32(int32_t& value) { return TakeAs(value); }
bool MemoryReader::ReadUInt16(uint16_t& value) { return TakeAs(value); }
bool MemoryReader::ReadInt16(int16_t& value) { return TakeAs(value); }
bool MemoryReader::ReadWChar(char16_t& value) { return TakeAs(value); }
bool MemoryReader::ReadChar(char& value) { return TakeAs(value); }
bool MemoryReader::ReadUChar(unsigned char& value) { return TakeAs(value); }
bool MemoryReader::ReadDouble(double& value) { return TakeAs(value); }
bool MemoryReader::ReadFloat(float& value) { return TakeAs(value); }

bool MemoryReader::ReadBool(bool& value) {
  unsigned char byte;
  if (!TakeAs(byte)) return false;
  // Every nonzero byte counts as true, not just the 1 that MemoryWriter writes.
  value = byte != 0;
  return true;
}

void MemoryReader::OnError(const serial::Status& status) { errors_.push_back(status); }
