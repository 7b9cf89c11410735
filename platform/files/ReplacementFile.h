#pragma once
// A file written under a temporary name beside its target and moved over the target by one rename
// once it is complete, so that a reader sees either the old file or the whole new one, and a write
// that fails or is abandoned leaves the target as it was. Operations answer false on failure, with
// the system's error number in GetError.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // An uncommitted temporary file is removed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file in the target's folder. A new target gets the permission bits
  // newFileMode less the process's umask; a file already at the target keeps its own bits.
  bool Open(const std::string& target, mode_t newFileMode);
  // All of the bytes, or false.
  bool Write(const void* data, size_t size);
  // Makes the written bytes durable, renames the file over the target and syncs the folder. On
  // failure the temporary file is removed and the target is unchanged.
  bool Commit();
  // Removes the temporary file; the target is unchanged.
  void Discard();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& GetTarget() const { return target_; }
  int GetError() const { return error_; }

 private:
  bool Fail(int error);

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace platform
