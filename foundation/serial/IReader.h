#pragma once
// The abstract reader that serialisable objects read through, the mirror of serial::IWriter. Each
// read fills its reference and returns true on success; serialising code reports a failed read
// through OnError.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/serial/HandlerEntry.h"
#include "foundation/serial/Status.h"

namespace serial {

class IReader {
 public:
  virtual ~IReader() = default;

  virtual bool ReadBytes(void* data, uint32_t count) = 0;
  virtual bool ReadInt64(int64_t& value) = 0;
  virtual bool ReadUInt64(uint64_t& value) = 0;
  virtual bool ReadUInt32(uint32_t& value) = 0;
  virtual bool ReadInt32(int32_t& value) = 0;
  virtual bool ReadUInt16(uint16_t& value) = 0;
  virtual bool ReadBool(bool& value) = 0;
  virtual bool ReadInt16(int16_t& value) = 0;
  // Clears the target, reads the length in UTF-16 units, then the units.
  virtual bool ReadWString(std::wstring& value);
  virtual bool ReadWChar(char16_t& value) = 0;
  // Clears the target, reads the length in bytes, then the bytes.
  virtual bool ReadString(std::string& value);
  virtual bool ReadChar(char& value) = 0;
  virtual bool ReadUChar(unsigned char& value) = 0;
  virtual bool ReadDouble(double& value) = 0;
  virtual bool ReadFloat(float& value) = 0;
  virtual void OnError(const Status& status) = 0;

  void RegisterHandler(const std::type_info& owner, const std::type_info& value,
                       ReadHandler handler);
  const ReadHandler* FindHandler(const std::type_info& owner, const std::type_info& value) const;
  const std::vector<HandlerEntry<ReadHandler>>& Handlers() const { return handlers_; }

 private:
  std::vector<HandlerEntry<ReadHandler>> handlers_;
};

// Read a string through any reader as IReader::ReadString and IReader::ReadWString do. A length
// of 0 or below gives an empty string. The first failed read is reported to OnError with status 5
// and ends the string (false); so does wide text that is not valid UTF-16. A stored length never
// drives an allocation larger than the data actually read.
bool ReadString(IReader& reader, std::string& value);
bool ReadWString(IReader& reader, std::wstring& value);

}  // namespace serial
