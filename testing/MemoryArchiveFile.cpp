/*
 * Backs an archive file with one byte vector: Write grows its end while Read moves a position of
 * its own, so bytes just written can be read at once.
 */
#include "testing/MemoryArchiveFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

MemoryArchiveFile::MemoryArchiveFile(std::vector<uint8_t> bytes, size_t piece)
    : bytes_(std::move(bytes)), piece_(piece) {}

size_t MemoryArchiveFile::Read(void* data, size_t count) {
  ++readCalls_;
  // With 10 bytes left, a count of 8 and a piece of 3 this gives 3; at the end of the bytes it
  // gives 0.
  const size_t n = std::min({count, piece_, bytes_.size() - position_});
  if (n > 0) std::memcpy(data, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryArchiveFile::Write(const void* data, size_t count) {
  ++writeCalls_;
  const auto* bytes = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}
