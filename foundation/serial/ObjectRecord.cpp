/*
 * Writes an object as a version, an empty flag, a type name and its own data, and supplies the
 * three read steps that ReadRecord runs in that same order. A failed step is passed to the
 * stream's OnError and the code then carries on, so a pass stops at the first error only if
 * OnError throws.
 */
#include "foundation/serial/ObjectRecord.h"

#include "foundation/serial/TypeRegistry.h"

namespace serial {
namespace {

constexpr int32_t kRecordVersion = 1;

void ReportWrite(IWriter& writer, bool written) {
  if (!written) writer.OnError(Status(Status::kWriteFailed));
}

void ReportRead(IReader& reader, bool read) {
  if (!read) reader.OnError(Status(Status::kReadFailed));
}

}  // namespace

void WriteObject(IWriter& writer, const ISerializable* object) {
  ReportWrite(writer, writer.WriteInt32(kRecordVersion));
  ReportWrite(writer, writer.WriteBool(object == nullptr));
  if (object == nullptr) return;
  ReportWrite(writer, writer.WriteString(object->GetType()->name));
  const Status status = object->Write(writer);
  if (status.IsError()) writer.OnError(status);
}

namespace detail {

bool ReadRecordStart(IReader& reader, std::string& typeName) {
  int32_t version = 0;
  ReportRead(reader, reader.ReadInt32(version));
  bool empty = false;
  ReportRead(reader, reader.ReadBool(empty));
  // An empty record ends after its flag, so reading a name here would consume bytes of whatever
  // follows.
  if (empty) return false;
  ReportRead(reader, reader.ReadString(typeName));
  return true;
}

std::unique_ptr<ISerializable> CreateRecordObject(IReader& reader, const std::string& typeName) {
  std::unique_ptr<ISerializable> object = CreateByName(typeName);
  // Null also covers a registered factory that itself returned null.
  if (!object) reader.OnError(Status(Status::kReadFailed));
  return object;
}

void ReadRecordBody(IReader& reader, ISerializable* object) {
  if (object == nullptr) {
    reader.OnError(Status(Status::kReadFailed));
    return;
  }
  const Status status = object->Read(reader);
  if (status.IsError()) reader.OnError(status);
}

}  // namespace detail
}  // namespace serial
