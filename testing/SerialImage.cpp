/*
 * Builds expected bytes from the bottom up: numbers, flags and counted strings are the pieces that
 * headers and records are joined from.
 */
#include "testing/SerialImage.h"

#include <cstring>

// The cast keeps the two's complement bits, so -1 gives four FF bytes.
ByteImage SerialInt32(int32_t value) { return LittleEndian(static_cast<uint32_t>(value), 4); }

ByteImage SerialDouble(double value) {
  uint64_t bits = 0;
  // Copies the bits as they are; a cast would convert the number.
  std::memcpy(&bits, &value, sizeof bits);
  return LittleEndian(bits, 8);
}

ByteImage SerialBool(bool value) { return {static_cast<uint8_t>(value ? 1 : 0)}; }

ByteImage SerialString(const std::string& text) {
  return Concat({SerialInt32(static_cast<int32_t>(text.size())), BytesOf(text)});
}

ByteImage SerialHeader(int32_t version) {
  return Concat({SerialString("Dorvane__Version"), SerialInt32(version)});
}

ByteImage SerialRecord(const std::string& typeName, const ByteImage& data) {
  return Concat({SerialInt32(1), SerialBool(false), SerialString(typeName), data});
}

ByteImage SerialEmptyRecord() { return Concat({SerialInt32(1), SerialBool(true)}); }
