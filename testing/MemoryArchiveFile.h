#pragma once
// An archive file in memory: what is written is appended to the bytes, reads take them from the
// start. A piece size makes every read deliver at most that many bytes, as a pipe may.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/archive/ArchiveFile.h"

class MemoryArchiveFile : public platform::ArchiveFile {
 public:
  explicit MemoryArchiveFile(std::vector<uint8_t> bytes = {},
                             size_t piece = std::numeric_limits<size_t>::max());

  size_t Read(void* data, size_t count) override;
  void Write(const void* data, size_t count) override;
  std::wstring GetFileName() const override { return L"memory"; }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Position() const { return position_; }
  size_t ReadCalls() const { return readCalls_; }
  size_t WriteCalls() const { return writeCalls_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t piece_;
  size_t position_ = 0;
  size_t readCalls_ = 0;
  size_t writeCalls_ = 0;
};
