#pragma once
// A buffered archive over an ArchiveFile, in one direction: it stores or it loads. Values are laid
// out little-endian with their own widths and nothing between them; a value never crosses the
// buffer, which is written out when a value does not fit and refilled when fewer bytes are left
// than a value needs.
//
// Text is kept in the archive's string form: a length prefix (one byte below 0xFF; else 0xFF and
// a 16-bit length below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length; else 0xFF, 0xFFFF,
// 0xFFFFFFFF and a 64-bit length). Wide text is written as the marker 0xFF 0xFFFE, that prefix
// counting UTF-16 units, then the units; text without the marker is narrow text in the
// Windows-1252 code page, which loading accepts as well.
//
// Objects are written with a word tag: 0 for a null pointer; 0xFFFF, then the class's schema, the
// length of its name and the name, before the first object of a class; 0x8000 | index before
// further objects of a class seen before; the plain index for an object written before (a back
// reference, loaded as the same pointer). Classes and objects share one index count from 1; from
// index 0x7FFF on, a tag is 0x7FFF followed by the 32-bit index (0x80000000 | index for classes).
//
// Every failure throws: ArchiveException for the archive's own failures, FileException from the
// file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/archive/ArchiveException.h"
#include "platform/archive/ArchiveFile.h"
#include "platform/archive/ArchiveObject.h"
#include "platform/archive/RuntimeClass.h"

namespace platform {

class Archive {
 public:
  enum class Mode { Load, Store };
  static constexpr size_t kDefaultBufferSize = 4096;

  Archive(ArchiveFile& file, Mode mode, size_t bufferSize = kDefaultBufferSize);
  // Writes nothing: a storing archive must be closed to write out its buffer. Never throws.
  ~Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsLoading() const { return mode_ == Mode::Load; }
  bool IsStoring() const { return mode_ == Mode::Store; }
  ArchiveFile& GetFile() const { return file_; }
  std::wstring GetFileName() const { return file_.GetFileName(); }

  // Storing: writes the buffer to the file. Loading: nothing.
  void Flush();
  // Flushes; the archive is not used afterwards.
  void Close() { Flush(); }

  // Raw bytes without a length.
  void Write(const void* data, size_t count);
  // Up to count raw bytes: fewer only where the data ends.
  size_t Read(void* data, size_t count);

  Archive& operator<<(bool value) { return operator<<(static_cast<uint8_t>(value ? 1 : 0)); }
  Archive& operator<<(char value) { return Put(value); }
  Archive& operator<<(signed char value) { return Put(value); }
  Archive& operator<<(unsigned char value) { return Put(value); }
  Archive& operator<<(int16_t value) { return Put(value); }
  Archive& operator<<(uint16_t value) { return Put(value); }
  Archive& operator<<(int32_t value) { return Put(value); }
  Archive& operator<<(uint32_t value) { return Put(value); }
  Archive& operator<<(int64_t value) { return Put(value); }
  Archive& operator<<(uint64_t value) { return Put(value); }
  Archive& operator<<(float value) { return Put(value); }
  Archive& operator<<(double value) { return Put(value); }
  // One UTF-16 unit.
  Archive& operator<<(char16_t value) { return Put(value); }
  // Wide text in the string form; text that UTF-16 cannot hold throws ArchiveException Generic.
  Archive& operator<<(const std::wstring& text);
  Archive& operator<<(const wchar_t* text);  // null is empty text
  template <class T>
  Archive& operator<<(const T* object) {
    static_assert(std::is_base_of_v<ArchiveObject, T>, "only archive objects go by pointer");
    WriteObject(object);
    return *this;
  }

  // Any non-zero byte loads as true.
  Archive& operator>>(bool& value);
  Archive& operator>>(char& value) { return Get(value); }
  Archive& operator>>(signed char& value) { return Get(value); }
  Archive& operator>>(unsigned char& value) { return Get(value); }
  Archive& operator>>(int16_t& value) { return Get(value); }
  Archive& operator>>(uint16_t& value) { return Get(value); }
  Archive& operator>>(int32_t& value) { return Get(value); }
  Archive& operator>>(uint32_t& value) { return Get(value); }
  Archive& operator>>(int64_t& value) { return Get(value); }
  Archive& operator>>(uint64_t& value) { return Get(value); }
  Archive& operator>>(float& value) { return Get(value); }
  Archive& operator>>(double& value) { return Get(value); }
  Archive& operator>>(char16_t& value) { return Get(value); }
  // Wide or narrow text in the string form; invalid UTF-16 throws ArchiveException Generic.
  Archive& operator>>(std::wstring& text);
  template <class T>
  Archive& operator>>(T*& object) {
    object = ReadObjectAs<T>();
    return *this;
  }

  // Writes the object with its class, a back reference for an object written before, or the
  // null tag. Throws BadClass for a class that cannot be read back (not creatable, or a name of
  // 64 characters or more).
  void WriteObject(const ArchiveObject* object);
  // Reads an object written by WriteObject. A new object belongs to the caller; a back reference
  // gives the pointer loaded before; the null tag gives null. With a requested class, an object of
  // another class throws BadClass. An unregistered class throws BadClass, one stored with another
  // schema BadSchema, an index never loaded BadIndex.
  ArchiveObject* ReadObject(const RuntimeClass* requested);
  template <class T>
  T* ReadObjectAs() {
    static_assert(std::is_base_of_v<ArchiveObject, T>, "only archive objects go by pointer");
    return static_cast<T*>(ReadObject(T::StaticRuntimeClass()));
  }
  // Reads an object that its caller alone owns, as a container reads its elements: a back
  // reference throws BadIndex, and so does any later back reference to the object, so that its
  // owner may delete it while loading goes on and no two owners ever hold one object.
  ArchiveObject* ReadOwnedObject(const RuntimeClass* requested);
  template <class T>
  T* ReadOwnedObjectAs() {
    static_assert(std::is_base_of_v<ArchiveObject, T>, "only archive objects go by pointer");
    return static_cast<T*>(ReadOwnedObject(T::StaticRuntimeClass()));
  }

 private:
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values are copied as they lie");

  struct LoadedEntry {
    const RuntimeClass* runtimeClass;  // the class, for class entries
    ArchiveObject* object;             // the object, for object entries
    bool owned = false;                // read by ReadOwnedObject: never referred to again
  };

  ArchiveObject* Read(const RuntimeClass* requested, bool owned);

  template <class T>
  Archive& Put(T value) {
    CheckStoring();
    if (static_cast<size_t>(bufferEnd_ - cursor_) < sizeof value) Flush();
    std::memcpy(cursor_, &value, sizeof value);
    cursor_ += sizeof value;
    return *this;
  }
  template <class T>
  Archive& Get(T& value) {
    CheckLoading();
    if (static_cast<size_t>(dataEnd_ - cursor_) < sizeof value) FillBuffer(sizeof value);
    std::memcpy(&value, cursor_, sizeof value);
    cursor_ += sizeof value;
    return *this;
  }

  void CheckStoring() const;
  void CheckLoading() const;
  [[noreturn]] void Throw(ArchiveException::Cause cause) const;
  // Loading: at least count bytes in the buffer from the cursor, or EndOfFile.
  void FillBuffer(size_t count);
  // The file's next bytes into the free end of the buffer; false at the end of the data.
  bool ReadMore();

  void WriteStringLength(uint64_t length);
  uint64_t ReadStringLength(bool& wide);
  void WriteTag(uint32_t index, uint32_t bigFlag, uint16_t smallFlag);
  void WriteClass(const RuntimeClass* runtimeClass);
  uint32_t MapStored(const void* pointer);
  uint32_t MapLoaded(LoadedEntry entry);
  // The class of a new object, or null when the tag refers to an object loaded before.
  const RuntimeClass* ReadClass(uint32_t& objectIndex);
  const RuntimeClass* LoadNewClass();

  ArchiveFile& file_;
  Mode mode_;
  std::vector<uint8_t> buffer_;
  uint8_t* cursor_;
  uint8_t* dataEnd_;    // loading: end of the bytes read into the buffer
  uint8_t* bufferEnd_;  // end of the buffer itself
  std::unordered_map<const void*, uint32_t> stored_;
  std::vector<LoadedEntry> loaded_;
};

}  // namespace platform
