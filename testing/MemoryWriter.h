#pragma once
// A serial::IWriter into memory, in the archive layout: little-endian integers of their widths,
// IEEE doubles and floats, bools as one byte 1 or 0, strings as an int32 length and their units
// (bytes, or UTF-16 units of two bytes), no padding. OnError records the status and goes on; a
// capacity makes every write that would pass it fail, to exercise the failure paths.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/serial/IWriter.h"

class MemoryWriter : public serial::IWriter {
 public:
  explicit MemoryWriter(size_t capacity = std::numeric_limits<size_t>::max());

  bool WriteBytes(const void* data, uint32_t count) override;
  bool WriteInt64(const int64_t& value) override;
  bool WriteUInt64(const uint64_t& value) override;
  bool WriteUInt32(const uint32_t& value) override;
  bool WriteInt32(const int32_t& value) override;
  bool WriteUInt16(const uint16_t& value) override;
  bool WriteBool(const bool& value) override;
  bool WriteInt16(const int16_t& value) override;
  bool WriteWChar(const char16_t& value) override;
  bool WriteChar(const char& value) override;
  bool WriteUChar(const unsigned char& value) override;
  bool WriteDouble(const double& value) override;
  bool WriteFloat(const float& value) override;
  void OnError(const serial::Status& status) override;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const std::vector<serial::Status>& Errors() const { return errors_; }

 private:
  bool Append(uint64_t value, size_t width);

  size_t capacity_;
  std::vector<uint8_t> bytes_;
  std::vector<serial::Status> errors_;
};
