#pragma once
// The serialisation framework's reader over an archive, the mirror of utSerializeCArchiveWriter:
// every primitive from the archive's layout (any non-zero byte reads as a true bool; a stored
// string length of 0 or below gives an empty string). A failure is never returned quietly: data
// that ends inside a value, raw bytes included, throws the archive's end-of-file exception, and
// OnError throws dxoCString "Serialization Read Error". The reader registers handlers that read
// geMatrix3 and geMatrix4 as their 9 or 16 doubles, row by row.
//
// Over a caller's archive the reader only borrows it; the path form owns its file.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/serial/IReader.h"
#include "platform/archive/Archive.h"
#include "platform/archive/DiskFile.h"

class utSerializeCArchiveReader : public serial::IReader {
 public:
  // The archive must load; a null archive throws std::invalid_argument.
  explicit utSerializeCArchiveReader(platform::Archive* archive);
  // Throws platform::FileException when the file cannot be opened.
  explicit utSerializeCArchiveReader(const wchar_t* path);
  ~utSerializeCArchiveReader() override = default;
  utSerializeCArchiveReader(const utSerializeCArchiveReader&) = delete;
  utSerializeCArchiveReader& operator=(const utSerializeCArchiveReader&) = delete;

  platform::Archive* GetArchive() const { return archive_; }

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
  // Throws dxoCString "Serialization Read Error"; the status is not used.
  void OnError(const serial::Status& status) override;

 private:
  void RegisterMatrixHandlers();

  std::unique_ptr<platform::DiskFile> file_;
  std::unique_ptr<platform::Archive> ownedArchive_;
  platform::Archive* archive_ = nullptr;
};
