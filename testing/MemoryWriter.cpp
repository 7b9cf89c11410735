/*
 * Encodes values into a growing byte vector, up to a fixed capacity. The integer writes hand their
 * bits and width to Append, the floating-point writes copy out their bit pattern first, and
 * WriteBytes inserts its input unchanged. The room is checked before anything is added, so a
 * refused write leaves no partial value behind.
 */
#include "testing/MemoryWriter.h"

#include <cstring>

MemoryWriter::MemoryWriter(size_t capacity) : capacity_(capacity) {}

bool MemoryWriter::Append(uint64_t value, size_t width) {
  // The size never passes the capacity, so the subtraction cannot wrap. With a capacity of 10 and
  // 8 bytes held, a width of 4 fails and a width of 2 still fits.
  if (width > capacity_ - bytes_.size()) return false;
  for (size_t i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return true;
}

bool MemoryWriter::WriteBytes(const void* data, uint32_t count) {
  if (count > capacity_ - bytes_.size()) return false;
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), begin, begin + count);
  return true;
}

bool MemoryWriter::WriteInt64(const int64_t& value) {
  return Append(static_cast<uint64_t>(value), 8);
}
bool MemoryWriter::WriteUInt64(const uint64_t& value) { return Append(value, 8); }
bool MemoryWriter::WriteUInt32(const uint32_t& value) { return Append(value, 4); }
bool MemoryWriter::WriteInt32(const int32_t& value) {
  // The unsigned type of the same width keeps the bit pattern: -2 is stored as FE FF FF FF.
  return Append(static_cast<uint32_t>(value), 4);
}
bool MemoryWriter::WriteUInt16(const uint16_t& value) { return Append(value, 2); }
bool MemoryWriter::WriteBool(const bool& value) { return Append(value ? 1 : 0, 1); }
bool MemoryWriter::WriteInt16(const int16_t& value) {
  return Append(static_cast<uint16_t>(value), 2);
}
bool MemoryWriter::WriteWChar(const char16_t& value) { return Append(value, 2); }
bool MemoryWriter::WriteChar(const char& value) {
  return Append(static_cast<unsigned char>(value), 1);
}
bool MemoryWriter::WriteUChar(const unsigned char& value) { return Append(value, 1); }

bool MemoryWriter::WriteDouble(const double& value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Append(bits, 8);
}

bool MemoryWriter::WriteFloat(const float& value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Append(bits, 4);
}

void MemoryWriter::OnError(const serial::Status& status) { errors_.push_back(status); }
