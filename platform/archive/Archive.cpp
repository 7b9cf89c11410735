/*
 * Moves values between callers and an ArchiveFile through one buffer, and on top of that writes
 * and reads text and object graphs. Storing fills the buffer from the cursor and writes it out
 * when the next value does not fit; loading consumes it up to dataEnd_ and refills it. Object tags
 * depend on stored_ and loaded_ growing in step: both sides must number a class before its first
 * object and an object before its data. Any change to the order of mapping calls on one side must
 * be matched on the other, or back references resolve to the wrong entry.
 */
#include "platform/archive/Archive.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "support/text/TextConversions.h"

namespace platform {
namespace {

constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
// The first index that the word form cannot hold, because 0x7FFF itself announces the 32-bit form.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassFlag = 0x80000000;
// Keeps indexes clear of bit 31, which marks a class in the 32-bit form.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
constexpr size_t kMaxClassNameLength = 63;

constexpr uint8_t kLongLength = 0xFF;
// Shares the 16-bit slot with real lengths, so a length of 0xFFFE has to move on to the 32-bit
// form.
constexpr uint16_t kWideMarker = 0xFFFE;
constexpr uint16_t kLongerLength = 0xFFFF;
constexpr uint32_t kLongestLength = 0xFFFFFFFF;

// A value never needs more; smaller buffers are raised to this.
constexpr size_t kMinBufferSize = 16;
// Text is read in pieces of this many bytes, so a damaged length never reserves more memory
// than the data that is really there.
constexpr size_t kTextPiece = 4096;

}  // namespace

Archive::Archive(ArchiveFile& file, Mode mode, size_t bufferSize)
    : file_(file), mode_(mode), buffer_(std::max(bufferSize, kMinBufferSize)) {
  // With cursor and data end equal, a loading archive sees an empty buffer and its first read
  // fetches from the file.
  cursor_ = dataEnd_ = buffer_.data();
  bufferEnd_ = buffer_.data() + buffer_.size();
  if (IsLoading()) loaded_.push_back({nullptr, nullptr});  // index 0: the null pointer
}

void Archive::Flush() {
  if (!IsStoring() || cursor_ == buffer_.data()) return;
  const size_t count = static_cast<size_t>(cursor_ - buffer_.data());
  // Reset before the write, so that if the file throws, a later Flush does not send the same bytes
  // again.
  cursor_ = buffer_.data();
  file_.Write(buffer_.data(), count);
}

void Archive::Write(const void* data, size_t count) {
  CheckStoring();
  // With a 16-byte buffer holding 10 bytes, a write of 8 exceeds the 6 free, so the 10 go out and
  // the 8 start the buffer anew. A block of 16 or more goes straight to the file, after the flush
  // that keeps the bytes in order.
  if (count > static_cast<size_t>(bufferEnd_ - cursor_)) {
    Flush();
    if (count >= buffer_.size()) {
      file_.Write(data, count);
      return;
    }
  }
  // The data pointer may be null for an empty block, and memcpy must not be given one.
  if (count == 0) return;
  std::memcpy(cursor_, data, count);
  cursor_ += count;
}

size_t Archive::Read(void* data, size_t count) {
  CheckLoading();
  auto* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    const size_t available = static_cast<size_t>(dataEnd_ - cursor_);
    if (available == 0) {
      const size_t left = count - done;
      // The buffer is empty here, so a large remainder can be read directly into the caller's
      // memory without upsetting the order.
      if (left >= buffer_.size()) {
        const size_t got = file_.Read(out + done, left);
        if (got == 0) break;
        done += got;
        continue;
      }
      // Frees the whole buffer first; with dataEnd_ still at the buffer's end, ReadMore would ask
      // for 0 bytes and report the end of the data.
      cursor_ = dataEnd_ = buffer_.data();
      if (!ReadMore()) break;
      continue;
    }
    const size_t piece = std::min(available, count - done);
    std::memcpy(out + done, cursor_, piece);
    cursor_ += piece;
    done += piece;
  }
  return done;
}

Archive& Archive::operator>>(bool& value) {
  // Loaded as a byte because copying a value such as 2 straight into a bool would be undefined.
  uint8_t byte = 0;
  *this >> byte;
  value = byte != 0;
  return *this;
}

Archive& Archive::operator<<(const std::wstring& text) {
  CheckStoring();
  const std::u16string units = WideToUtf16(text);
  // An empty result for non-empty text is how the conversion reports failure; it is checked before
  // anything is written.
  if (units.empty() && !text.empty()) Throw(ArchiveException::Cause::Generic);
  *this << kLongLength << kWideMarker;
  // Counts UTF-16 units, not bytes: "ab" is stored as FF FE FF 02 61 00 62 00.
  WriteStringLength(units.size());
  Write(units.data(), units.size() * sizeof(char16_t));
  return *this;
}

Archive& Archive::operator<<(const wchar_t* text) {
  return *this << (text ? std::wstring(text) : std::wstring());
}

Archive& Archive::operator>>(std::wstring& text) {
  bool wide = false;
  const uint64_t length = ReadStringLength(wide);
  const uint64_t unitSize = wide ? sizeof(char16_t) : 1;
  // Doubling a damaged 64-bit length could wrap to a small number and pass for a short text.
  if (length > UINT64_MAX / unitSize) Throw(ArchiveException::Cause::EndOfFile);
  uint64_t left = length * unitSize;
  std::string bytes;
  while (left > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kTextPiece));
    const size_t start = bytes.size();
    bytes.resize(start + piece);
    if (Read(&bytes[start], piece) != piece) Throw(ArchiveException::Cause::EndOfFile);
    left -= piece;
  }
  if (!wide) {
    text = Windows1252ToWide(bytes);
    return *this;
  }
  std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(units.data(), bytes.data(), bytes.size());
  std::wstring decoded = Utf16ToWide(units);
  if (decoded.empty() && !units.empty()) Throw(ArchiveException::Cause::Generic);
  // Assigned only after decoding has succeeded, so a failure leaves the caller's text as it was.
  text = std::move(decoded);
  return *this;
}

// Picks the shortest form, each escape value being the first length its form cannot hold: 254 is
// the byte FE, 255 becomes FF FF 00, and 300 becomes FF 2C 01.
void Archive::WriteStringLength(uint64_t length) {
  if (length < kLongLength) {
    *this << static_cast<uint8_t>(length);
  } else if (length < kWideMarker) {
    *this << kLongLength << static_cast<uint16_t>(length);
  } else if (length < kLongestLength) {
    *this << kLongLength << kLongerLength << static_cast<uint32_t>(length);
  } else {
    *this << kLongLength << kLongerLength << kLongestLength << length;
  }
}

// Undoes WriteStringLength and sets wide when the marker comes first. The result counts units of
// one byte, or of two when wide is set.
uint64_t Archive::ReadStringLength(bool& wide) {
  wide = false;
  uint8_t byteLength = 0;
  *this >> byteLength;
  if (byteLength < kLongLength) return byteLength;
  uint16_t wordLength = 0;
  *this >> wordLength;
  if (wordLength == kWideMarker) {
    // Wide text: the length follows from its first byte again.
    wide = true;
    *this >> byteLength;
    if (byteLength < kLongLength) return byteLength;
    *this >> wordLength;
  }
  if (wordLength < kLongerLength) return wordLength;
  uint32_t dwordLength = 0;
  *this >> dwordLength;
  if (dwordLength < kLongestLength) return dwordLength;
  uint64_t qwordLength = 0;
  *this >> qwordLength;
  return qwordLength;
}

void Archive::WriteObject(const ArchiveObject* object) {
  CheckStoring();
  if (object == nullptr) {
    *this << kNullTag;
    return;
  }
  // Identity is the address, so an object must stay alive at its place until storing ends; another
  // object at a reused address would be written as a back reference.
  const auto found = stored_.find(object);
  if (found != stored_.end()) {
    WriteTag(found->second, 0, 0);
    return;
  }
  WriteClass(object->GetRuntimeClass());
  // Mapped after its class and before its data. The first object of a class thus gets index 2
  // after class index 1, and a cycle that leads back to it ends in a back reference instead of
  // endless recursion.
  MapStored(object);
  // Storing leaves the object as it is; Serialize serves both directions.
  const_cast<ArchiveObject*>(object)->Serialize(*this);
}

ArchiveObject* Archive::ReadObject(const RuntimeClass* requested) { return Read(requested, false); }

ArchiveObject* Archive::ReadOwnedObject(const RuntimeClass* requested) { return Read(requested, true); }

ArchiveObject* Archive::Read(const RuntimeClass* requested, bool owned) {
  CheckLoading();
  uint32_t objectIndex = 0;
  const RuntimeClass* runtimeClass = ReadClass(objectIndex);
  if (runtimeClass == nullptr) {
    if (objectIndex >= loaded_.size()) Throw(ArchiveException::Cause::BadIndex);
    const LoadedEntry& entry = loaded_[objectIndex];
    // An entry without an object is a class entry, which an object tag must not name; index 0 is
    // the exception and yields null.
    if (objectIndex != 0 && entry.object == nullptr) Throw(ArchiveException::Cause::BadIndex);
    // An owned object may be gone already; the null tag (index 0) is never owned.
    if (entry.owned || (owned && objectIndex != 0)) Throw(ArchiveException::Cause::BadIndex);
    if (entry.object != nullptr && requested != nullptr && !entry.object->IsKindOf(requested)) {
      Throw(ArchiveException::Cause::BadClass);
    }
    return entry.object;
  }
  if (requested != nullptr && !runtimeClass->IsDerivedFrom(requested)) {
    Throw(ArchiveException::Cause::BadClass);
  }
  // Held by unique_ptr until the end, so an exception from mapping or Serialize deletes the
  // half-loaded object.
  std::unique_ptr<ArchiveObject> object(runtimeClass->CreateObject());
  if (!object) Throw(ArchiveException::Cause::BadClass);
  // Mapped before its data, so that the data may refer back to the object itself.
  const uint32_t index = MapLoaded({nullptr, object.get()});
  try {
    object->Serialize(*this);
  } catch (...) {
    // Nothing loaded from here on stays reachable by a later back reference.
    loaded_.resize(index);
    throw;
  }
  // Set through the index because nested objects may have reallocated loaded_, and only now
  // because the object's own data may still refer to it.
  loaded_[index].owned = owned;
  return object.release();
}

// Class index 5 becomes the word 0x8005; class index 0x7FFF becomes the word 0x7FFF followed by
// 0x80007FFF.
void Archive::WriteTag(uint32_t index, uint32_t bigFlag, uint16_t smallFlag) {
  if (index < kBigObjectTag) {
    *this << static_cast<uint16_t>(smallFlag | index);
  } else {
    *this << kBigObjectTag << (bigFlag | index);
  }
}

void Archive::WriteClass(const RuntimeClass* runtimeClass) {
  const auto found = stored_.find(runtimeClass);
  if (found != stored_.end()) {
    WriteTag(found->second, kBigClassFlag, kClassTag);
    return;
  }
  const std::string& name = runtimeClass->GetName();
  // Refused before anything is written: such an object could never be read back.
  if (!runtimeClass->IsCreatable() || name.size() > kMaxClassNameLength ||
      FindRuntimeClass(name) != runtimeClass) {
    Throw(ArchiveException::Cause::BadClass);
  }
  *this << kNewClassTag << runtimeClass->GetSchema() << static_cast<uint16_t>(name.size());
  Write(name.data(), name.size());
  MapStored(runtimeClass);
}

// Brings both tag forms to the 32-bit layout, where bit 31 tells a class from an object: 0x8005
// widens to 0x80000005.
const RuntimeClass* Archive::ReadClass(uint32_t& objectIndex) {
  uint16_t tag = 0;
  *this >> tag;
  uint32_t fullTag = 0;
  if (tag == kBigObjectTag) {
    *this >> fullTag;
  } else {
    fullTag = (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  if ((fullTag & kBigClassFlag) == 0) {
    objectIndex = fullTag;
    return nullptr;
  }
  // Must precede the index lookup, because 0xFFFF widens to 0x80007FFF and would otherwise be
  // taken for class index 0x7FFF.
  if (tag == kNewClassTag) return LoadNewClass();
  const uint32_t classIndex = fullTag & ~kBigClassFlag;
  if (classIndex == 0 || classIndex >= loaded_.size() ||
      loaded_[classIndex].runtimeClass == nullptr) {
    Throw(ArchiveException::Cause::BadIndex);
  }
  return loaded_[classIndex].runtimeClass;
}

const RuntimeClass* Archive::LoadNewClass() {
  uint16_t schema = 0;
  uint16_t length = 0;
  *this >> schema >> length;
  // Guards the fixed array below, which holds exactly the longest permitted name and no
  // terminator.
  if (length > kMaxClassNameLength) Throw(ArchiveException::Cause::BadClass);
  char name[kMaxClassNameLength];
  if (Read(name, length) != length) Throw(ArchiveException::Cause::EndOfFile);
  const RuntimeClass* runtimeClass = FindRuntimeClass(std::string_view(name, length));
  if (runtimeClass == nullptr || !runtimeClass->IsCreatable()) {
    Throw(ArchiveException::Cause::BadClass);
  }
  if (runtimeClass->GetSchema() != schema) Throw(ArchiveException::Cause::BadSchema);
  // Takes its index before the object does, as WriteClass does when storing.
  MapLoaded({runtimeClass, nullptr});
  return runtimeClass;
}

uint32_t Archive::MapStored(const void* pointer) {
  // The added 1 leaves index 0 to null; loaded_ needs no such step because its entry 0 already
  // exists.
  const size_t index = stored_.size() + 1;
  if (index > kMaxMapCount) Throw(ArchiveException::Cause::BadIndex);
  stored_.emplace(pointer, static_cast<uint32_t>(index));
  return static_cast<uint32_t>(index);
}

uint32_t Archive::MapLoaded(LoadedEntry entry) {
  const size_t index = loaded_.size();
  if (index > kMaxMapCount) Throw(ArchiveException::Cause::BadIndex);
  loaded_.push_back(entry);
  return static_cast<uint32_t>(index);
}

void Archive::CheckStoring() const {
  if (!IsStoring()) Throw(ArchiveException::Cause::ReadOnly);
}

void Archive::CheckLoading() const {
  if (!IsLoading()) Throw(ArchiveException::Cause::WriteOnly);
}

void Archive::Throw(ArchiveException::Cause cause) const {
  throw ArchiveException(cause, GetFileName());
}

// Moves the unread bytes to the front and appends after them, so a double with 3 bytes in the
// buffer and 5 in the file becomes contiguous. The count must not exceed the buffer size; Get asks
// for at most 8 bytes and the buffer has at least 16.
void Archive::FillBuffer(size_t count) {
  const size_t left = static_cast<size_t>(dataEnd_ - cursor_);
  // The two ranges can overlap, which memcpy does not allow.
  std::memmove(buffer_.data(), cursor_, left);
  cursor_ = buffer_.data();
  dataEnd_ = cursor_ + left;
  while (static_cast<size_t>(dataEnd_ - cursor_) < count) {
    if (!ReadMore()) Throw(ArchiveException::Cause::EndOfFile);
  }
}

// Needs free space behind dataEnd_, since a request for 0 bytes would look like the end of the
// data.
bool Archive::ReadMore() {
  const size_t got = file_.Read(dataEnd_, static_cast<size_t>(bufferEnd_ - dataEnd_));
  dataEnd_ += got;
  return got > 0;
}

}  // namespace platform
