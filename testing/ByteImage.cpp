/*
 * Builds byte vectors from pieces, for comparison with stored data.
 */
#include "testing/ByteImage.h"

ByteImage Concat(std::initializer_list<ByteImage> parts) {
  ByteImage all;
  for (const ByteImage& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// 0x1234 with width 4 gives 34 12 00 00. The width may be at most 8, as a shift by 64 is
// undefined.
ByteImage LittleEndian(uint64_t value, size_t width) {
  ByteImage bytes;
  for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}

ByteImage BytesOf(const std::string& text) {
  ByteImage bytes;
  for (const char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}
