#pragma once
// The byte store under an archive: a file on disk, or memory in tests.

#include <cstddef>
#include <string>

namespace platform {

class ArchiveFile {
 public:
  virtual ~ArchiveFile() = default;

  // Up to count bytes, and at least one unless the data has ended: 0 means the end. Failures
  // throw FileException.
  virtual size_t Read(void* data, size_t count) = 0;
  // All of the bytes, or a FileException.
  virtual void Write(const void* data, size_t count) = 0;
  // The name that exceptions about this file carry.
  virtual std::wstring GetFileName() const = 0;
};

}  // namespace platform
