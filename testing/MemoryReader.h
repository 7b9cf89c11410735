#pragma once
// The serial::IReader over bytes in the layout of MemoryWriter. A read past the end fails and
// consumes nothing; OnError records the status and goes on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/serial/IReader.h"

class MemoryReader : public serial::IReader {
 public:
  explicit MemoryReader(std::vector<uint8_t> bytes);

  bool ReadBytes(void* data, uint32_t count) override;
  bool ReadInt64(int64_t& value) override;
  bool ReadUInt64(uint64_t& value) override;
  bool ReadUInt32(uint32_t& value) override;
  bool ReadInt32(int32_t& value) override;
  bool ReadUInt16(uint16_t& value) override;
  bool ReadBool(bool& value) override;
  bool ReadInt16(int16_t& value) override;
  bool ReadWChar(char16_t& value) override;
  bool ReadChar(char& value) override;
  bool ReadUChar(unsigned char& value) override;
  bool ReadDouble(double& value) override;
  bool ReadFloat(float& value) override;
  void OnError(const serial::Status& status) override;

  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }
  const std::vector<serial::Status>& Errors() const { return errors_; }

 private:
  bool Take(size_t width, uint64_t& value);
  template <class T>
  bool TakeAs(T& value);

  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  std::vector<serial::Status> errors_;
};
