#pragma once
// A file on disk under an archive. Read opens an existing file. Replace writes a new file beside
// the path and puts it in place only at Commit, so an archive that fails or is abandoned half-way
// leaves the file at the path as it was.

#include <string>

#include "platform/archive/ArchiveFile.h"
#include "platform/files/ReplacementFile.h"

namespace platform {

class DiskFile : public ArchiveFile {
 public:
  enum class Mode { Read, Replace };

  // Throws FileException when the file cannot be opened (or, to replace, created beside it).
  DiskFile(const std::string& path, Mode mode);
  // Closes the file; a replacement not committed is discarded. Never throws.
  ~DiskFile() override;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  size_t Read(void* data, size_t count) override;
  void Write(const void* data, size_t count) override;
  std::wstring GetFileName() const override;

  // Replace: makes the bytes written the file at the path; FileException when that fails, which
  // leaves the file at the path unchanged. Read: nothing.
  void Commit();

 private:
  [[noreturn]] void Fail(int error) const;

  std::string path_;
  Mode mode_;
  int readFd_ = -1;
  ReplacementFile replacement_;
};

}  // namespace platform
