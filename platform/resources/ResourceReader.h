#pragma once
// Reads a resource's bytes front to back: little-endian numbers and UTF-16 texts. Every read checks
// the size first; a read that would pass the end fails and leaves the position where it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resources/ResourceTable.h"

namespace resources {

class ResourceReader {
 public:
  explicit ResourceReader(ResourceBytes bytes) : bytes_(bytes) {}

  bool ReadUInt16(uint16_t& value);
  bool ReadUInt32(uint32_t& value);
  bool Skip(size_t count);
  // Moves on to the next offset from the start that is a multiple of `alignment`.
  bool Align(size_t alignment);
  bool ReadUnits(size_t count, std::u16string& text);
  // UTF-16 units up to a zero unit, which is read but not kept.
  bool ReadTerminatedText(std::u16string& text);
  // A name or an ordinal, as dialog templates hold their menu, class and titles: a zero unit for
  // none, 0xFFFF and a number for an ordinal, otherwise a terminated text. Only a text is kept.
  bool ReadNameOrOrdinal(std::u16string& text);

 private:
  uint16_t UnitAt(size_t offset) const;

  ResourceBytes bytes_;
  size_t position_ = 0;
};

}  // namespace resources
