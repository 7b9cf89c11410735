#pragma once
// The abstract writer that serialisable objects write through. Every write returns true when the
// value was taken; the byte layout belongs to the concrete writer. Serialising code reports a
// failed write through OnError, and the concrete writer decides what that does.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/serial/HandlerEntry.h"
#include "foundation/serial/Status.h"

namespace serial {

class IWriter {
 public:
  virtual ~IWriter() = default;

  virtual bool WriteBytes(const void* data, uint32_t count) = 0;
  virtual bool WriteInt64(const int64_t& value) = 0;
  virtual bool WriteUInt64(const uint64_t& value) = 0;
  virtual bool WriteUInt32(const uint32_t& value) = 0;
  // Also the framework's versions, lengths and counts.
  virtual bool WriteInt32(const int32_t& value) = 0;
  virtual bool WriteUInt16(const uint16_t& value) = 0;
  virtual bool WriteBool(const bool& value) = 0;
  virtual bool WriteInt16(const int16_t& value) = 0;
  // The length in UTF-16 units through WriteInt32, then each unit through WriteWChar.
  virtual bool WriteWString(const std::wstring& value);
  // One UTF-16 code unit.
  virtual bool WriteWChar(const char16_t& value) = 0;
  // The length in bytes through WriteInt32, then each byte through WriteChar.
  virtual bool WriteString(const std::string& value);
  virtual bool WriteChar(const char& value) = 0;
  virtual bool WriteUChar(const unsigned char& value) = 0;
  virtual bool WriteDouble(const double& value) = 0;
  virtual bool WriteFloat(const float& value) = 0;
  virtual void OnError(const Status& status) = 0;

  void RegisterHandler(const std::type_info& owner, const std::type_info& value,
                       WriteHandler handler);
  // The handler for this key, or null.
  const WriteHandler* FindHandler(const std::type_info& owner, const std::type_info& value) const;
  const std::vector<HandlerEntry<WriteHandler>>& Handlers() const { return handlers_; }

 private:
  std::vector<HandlerEntry<WriteHandler>> handlers_;
};

// Write a string through any writer exactly as IWriter::WriteString and IWriter::WriteWString
// do: the length, then unit by unit, each failed write reported to OnError with status 4.
bool WriteString(IWriter& writer, const std::string& value);
bool WriteWString(IWriter& writer, const std::wstring& value);

}  // namespace serial
