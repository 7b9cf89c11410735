#pragma once
// The serialisation framework's writer over an archive: every primitive in the archive's layout
// (little-endian, no padding, bool as 1 or 0, strings as an int32 length and their units). A
// failure is never returned quietly: OnError throws dxoCString "Serialization Write Error", the
// archive throws its own exceptions. The writer registers handlers that store geMatrix3 and
// geMatrix4 as their 9 or 16 doubles, row by row.
//
// Over a caller's archive (the archive form) the writer only borrows it: it never flushes or
// closes it, so the caller goes on with its own fields. The path form owns its file, which is
// written beside the path and put in place only after a clean finish: by Close, or by the
// destructor when the pass ended without any failure or exception.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/serial/IWriter.h"
#include "platform/archive/Archive.h"
#include "platform/archive/DiskFile.h"

class utSerializeCArchiveWriter : public serial::IWriter {
 public:
  // The archive must store; a null archive throws std::invalid_argument.
  explicit utSerializeCArchiveWriter(platform::Archive* archive);
  // Throws platform::FileException when the file cannot be created.
  explicit utSerializeCArchiveWriter(const wchar_t* path);
  // Path form: puts the file in place after a clean finish, else leaves the path as it was.
  // Never throws; a file that cannot be put in place is logged.
  ~utSerializeCArchiveWriter() override;
  utSerializeCArchiveWriter(const utSerializeCArchiveWriter&) = delete;
  utSerializeCArchiveWriter& operator=(const utSerializeCArchiveWriter&) = delete;

  platform::Archive* GetArchive() const { return archive_; }
  // Path form: writes out the buffer and puts the file in place; platform::FileException when
  // that fails, dxoCString after an earlier failure of the pass, and the path keeps what it
  // held. Archive form: nothing.
  void Close();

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
  // Throws dxoCString "Serialization Write Error"; the status is not used.
  void OnError(const serial::Status& status) override;

 private:
  template <class Store>
  bool Guarded(Store store);
  void RegisterMatrixHandlers();

  std::unique_ptr<platform::DiskFile> file_;
  std::unique_ptr<platform::Archive> ownedArchive_;
  platform::Archive* archive_ = nullptr;
  int uncaughtAtStart_;
  bool failed_ = false;
  bool closed_ = false;
};
