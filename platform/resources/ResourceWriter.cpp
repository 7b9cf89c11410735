/*
 * Appends values to a growing byte array, low byte first; a number can be overwritten later, once
 * its value is known.
 */
#include "platform/resources/ResourceWriter.h"

namespace resources {

void ResourceWriter::WriteUInt16(uint16_t value) {
  bytes_.push_back(static_cast<unsigned char>(value & 0xFF));
  bytes_.push_back(static_cast<unsigned char>(value >> 8));
}

// The low half goes first: 0x00010002 becomes 02 00 01 00.
void ResourceWriter::WriteUInt32(uint32_t value) {
  WriteUInt16(static_cast<uint16_t>(value & 0xFFFF));
  WriteUInt16(static_cast<uint16_t>(value >> 16));
}

void ResourceWriter::WriteBytes(const std::vector<unsigned char>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ResourceWriter::WriteUnits(std::u16string_view text) {
  for (char16_t unit : text) WriteUInt16(unit);
}

void ResourceWriter::WriteTerminatedText(std::u16string_view text) {
  WriteUnits(text);
  WriteUInt16(0);
}

void ResourceWriter::Align(size_t alignment) {
  while (bytes_.size() % alignment != 0) bytes_.push_back(0);
}

void ResourceWriter::PatchUInt16(size_t offset, uint16_t value) {
  // Only bytes already written can be patched; at() throws std::out_of_range beyond them.
  bytes_.at(offset) = static_cast<unsigned char>(value & 0xFF);
  bytes_.at(offset + 1) = static_cast<unsigned char>(value >> 8);
}

}  // namespace resources
