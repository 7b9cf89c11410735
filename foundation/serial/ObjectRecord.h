#pragma once
// Object records: an object written with its type name, so that it can be read back into a new
// object of the registered class. A record is the int32 1 (its own version), a bool telling an
// empty holder, and for an object its type name and the object's own data.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/serial/IReader.h"
#include "foundation/serial/ISerializable.h"
#include "foundation/serial/IWriter.h"

namespace serial {

namespace detail {

// Reads the version, the empty flag and the type name; false when the record is empty.
bool ReadRecordStart(IReader& reader, std::string& typeName);
// A new object of the registered class; an empty or unknown name is reported as a read error.
std::unique_ptr<ISerializable> CreateRecordObject(IReader& reader, const std::string& typeName);
// The object's own data; a missing object or an error status is reported to OnError.
void ReadRecordBody(IReader& reader, ISerializable* object);

template <class T>
std::unique_ptr<T> CreateRecordObjectAs(IReader& reader, const std::string& typeName) {
  std::unique_ptr<ISerializable> object = CreateRecordObject(reader, typeName);
  if (!object) return nullptr;
  T* typed = dynamic_cast<T*>(object.get());
  if (typed == nullptr) {
    // Another class than the holder's: its data cannot be read here.
    reader.OnError(Status(Status::kReadFailed));
    return nullptr;
  }
  object.release();
  return std::unique_ptr<T>(typed);
}

// With create, the holder's old object is dropped first (replace(nullptr)) and the new one goes
// into the holder once it has read its data; if reading throws, the new object is released.
template <class T, class Replace>
void ReadRecord(IReader& reader, T* current, bool create, Replace replace) {
  static_assert(std::is_base_of_v<ISerializable, T>, "records hold serialisable objects");
  std::string typeName;
  if (!ReadRecordStart(reader, typeName)) return;
  if (!create) {
    ReadRecordBody(reader, current);
    return;
  }
  replace(std::unique_ptr<T>());
  std::unique_ptr<T> created = CreateRecordObjectAs<T>(reader, typeName);
  if (!created) return;
  ReadRecordBody(reader, created.get());
  replace(std::move(created));
}

}  // namespace detail

// Writes the record of an object, or of an empty holder for null.
void WriteObject(IWriter& writer, const ISerializable* object);

template <class T>
void WriteObject(IWriter& writer, const std::shared_ptr<T>& object) {
  WriteObject(writer, static_cast<const ISerializable*>(object.get()));
}

template <class T>
void WriteObject(IWriter& writer, const std::unique_ptr<T>& object) {
  WriteObject(writer, static_cast<const ISerializable*>(object.get()));
}

// The element count, then one record per element in order.
template <class T>
bool WriteObjectVector(IWriter& writer, const std::vector<std::shared_ptr<T>>& objects) {
  if (!writer.WriteInt32(static_cast<int32_t>(objects.size()))) {
    writer.OnError(Status(Status::kWriteFailed));
  }
  for (const auto& object : objects) WriteObject(writer, object);
  return true;
}

// Reads a record into the holder. An empty record leaves the holder as it was. With create, the
// holder's object is deleted and replaced by a new object of the stored class, which must be the
// holder's class or derived from it; without create, the holder's object reads the data in place.
// Whatever cannot be read (an unknown, empty or foreign type name, no object to read into) is
// reported to OnError with status 5, since the stream would no longer be in step.
template <class T>
void ReadObject(IReader& reader, T*& holder, bool create) {
  detail::ReadRecord<T>(reader, holder, create, [&holder](std::unique_ptr<T> object) {
    delete holder;
    holder = object.release();
  });
}

template <class T>
void ReadObject(IReader& reader, std::shared_ptr<T>& holder, bool create) {
  detail::ReadRecord<T>(reader, holder.get(), create,
                        [&holder](std::unique_ptr<T> object) { holder = std::move(object); });
}

}  // namespace serial
