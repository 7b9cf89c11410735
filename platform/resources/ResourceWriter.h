#pragma once
// Puts a resource's bytes together front to back: little-endian numbers and UTF-16 texts, the
// counterpart of ResourceReader.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace resources {

class ResourceWriter {
 public:
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteBytes(const std::vector<unsigned char>& bytes);
  void WriteUnits(std::u16string_view text);
  // The units and a zero unit.
  void WriteTerminatedText(std::u16string_view text);
  // Zero bytes up to the next offset from the start that is a multiple of `alignment`.
  void Align(size_t alignment);
  // Overwrites a 16-bit number written before, such as a length known only at the end.
  void PatchUInt16(size_t offset, uint16_t value);

  size_t Size() const { return bytes_.size(); }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace resources
