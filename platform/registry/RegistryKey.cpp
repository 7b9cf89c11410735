/*
 * Implements a registry key handle that holds only a store file, a path and an access right, with
 * no cached data. Reads pass through ReadKey, which loads the store and finds the path anew each
 * time; changes pass through ChangeKey, which does the same under UpdateStore's lock. The typed
 * getters rest on ReadValue and the typed setters on SetValue, with numbers and strings stored
 * little-endian. Handles therefore see each other's changes at once, and a handle whose key is
 * gone gets KeyDeleted.
 */
#include "platform/registry/RegistryKey.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/registry/RegistryFile.h"
#include "support/text/TextConversions.h"

namespace platform::registry {
namespace {

std::string LittleEndian(uint64_t value, size_t width) {
  std::string bytes;
  for (size_t i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// Takes at most 8 bytes, as a longer input would shift beyond 64 bits; the callers check for
// exactly 4 or 8 first.
uint64_t FromLittleEndian(const std::string& bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    value |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return value;
}

// An existing value is replaced where it stands and keeps its index for EnumValue; a new one goes
// to the end.
Result SetNamedValue(StoredKey& key, std::u16string name, uint32_t type, std::string data) {
  if (StoredValue* value = key.FindValue(name)) {
    value->type = type;
    value->data = std::move(data);
  } else {
    key.values.push_back({std::move(name), type, std::move(data)});
  }
  return Result::Success;
}

}  // namespace

Key::Key(std::string file, KeyPath path, Access access)
    : file_(std::move(file)), path_(std::move(path)), access_(access), open_(true) {}

// Touches no file. The empty path stands for the root itself, and ReadWrite lets Create add keys
// below it; the access a caller asks for applies only to the key it receives.
Key Key::RootKey(Root root) { return Key(StoreFilePath(root), {}, Access::ReadWrite); }

Result Key::Open(Root root, std::wstring_view path, Access access, Key& key) {
  return RootKey(root).OpenSubKey(path, access, key);
}

Result Key::Create(Root root, std::wstring_view path, Access access, Key& key, bool* created) {
  return RootKey(root).CreateSubKey(path, access, key, created);
}

void Key::Close() { *this = Key(); }

// Checks the handle, then the right, then loads the store. The tree lives only for this call, so
// read has to copy out whatever it wants to keep.
template <class Read>
Result Key::ReadKey(Access needed, Read read) const {
  if (!open_) return Result::InvalidHandle;
  if (!Allows(access_, needed)) return Result::AccessDenied;
  StoredKey root;
  const Result loaded = LoadStore(file_, root);
  if (loaded != Result::Success) return loaded;
  const StoredKey* key = FindKey(root, path_);
  return key ? read(*key) : Result::KeyDeleted;
}

// The path is looked up inside the update, on the tree loaded under the lock, so a key deleted by
// another process just before is noticed. The store is written only if change succeeds and sets
// changed.
template <class Change>
Result Key::ChangeKey(Change change) const {
  if (!open_) return Result::InvalidHandle;
  if (!Allows(access_, Access::Write)) return Result::AccessDenied;
  return UpdateStore(file_, [this, &change](StoredKey& root, bool& changed) {
    StoredKey* key = FindKey(root, path_);
    return key ? change(*key, changed) : Result::KeyDeleted;
  });
}

Result Key::OpenSubKey(std::wstring_view path, Access access, Key& key) const {
  KeyPath relative;
  if (!SplitKeyPath(path, relative)) return Result::InvalidParameter;
  // Opening needs no right on this key, only that it exists.
  const Result result = ReadKey(Access(0), [&relative](const StoredKey& parent) {
    return FindKey(parent, relative) ? Result::Success : Result::NotFound;
  });
  if (result != Result::Success) return result;
  // The new handle carries the full path from the root and the access asked for, whatever this
  // handle's own access is.
  KeyPath full = path_;
  full.insert(full.end(), relative.begin(), relative.end());
  key = Key(file_, std::move(full), access);
  return Result::Success;
}

Result Key::CreateSubKey(std::wstring_view path, Access access, Key& key, bool* created) const {
  KeyPath relative;
  // The decoder refuses keys nested deeper than kMaxKeyDepth, so a longer path would produce a
  // store that could not be loaded again.
  if (!SplitKeyPath(path, relative) || path_.size() + relative.size() > kMaxKeyDepth) {
    return Result::InvalidParameter;
  }
  bool made = false;
  const Result result = ChangeKey([&relative, &made](StoredKey& parent, bool& changed) {
    StoredKey* current = &parent;
    for (const auto& name : relative) {
      StoredKey* next = current->FindSubKey(name);
      if (next == nullptr) {
        current->subkeys.push_back({name, {}, {}});
        // Taken after push_back, which may move the sibling keys in memory. current itself stays
        // valid, because only its own list grows.
        next = &current->subkeys.back();
        made = true;
      }
      current = next;
    }
    // True when at least one key was missing: with software present, software\A\B adds A and B and
    // reports created. If the whole path exists, nothing is written.
    changed = made;
    return Result::Success;
  });
  if (result != Result::Success) return result;
  if (created) *created = made;
  KeyPath full = path_;
  full.insert(full.end(), relative.begin(), relative.end());
  key = Key(file_, std::move(full), access);
  return Result::Success;
}

Result Key::QueryValue(std::wstring_view name, ValueType* type, void* data,
                       uint32_t* size) const {
  std::u16string units;
  // A buffer without a size is refused, as its capacity would be unknown.
  if (!ToValueName(name, units) || (data != nullptr && size == nullptr)) {
    return Result::InvalidParameter;
  }
  return ReadKey(Access::Read, [&](const StoredKey& key) {
    const StoredValue* value = key.FindValue(units);
    if (value == nullptr) return Result::NotFound;
    if (type) *type = static_cast<ValueType>(value->type);
    const auto stored = static_cast<uint32_t>(value->data.size());
    Result result = Result::Success;
    // For a 10-byte value, a 4-byte buffer gives MoreData with nothing copied, and a null buffer
    // gives Success. Both set size to 10, so a caller can ask first and then allocate. The old
    // size must be compared before it is overwritten below.
    if (data != nullptr && *size < stored) {
      result = Result::MoreData;
    } else if (data != nullptr) {
      std::memcpy(data, value->data.data(), stored);
    }
    if (size) *size = stored;
    return result;
  });
}

// Demands the exact stored type and leaves data alone on failure. The length is not checked here;
// getters for fixed-size types do that themselves.
Result Key::ReadValue(std::wstring_view name, ValueType type, std::string& data) const {
  std::u16string units;
  if (!ToValueName(name, units)) return Result::InvalidParameter;
  return ReadKey(Access::Read, [&](const StoredKey& key) {
    const StoredValue* value = key.FindValue(units);
    if (value == nullptr) return Result::NotFound;
    if (value->type != static_cast<uint32_t>(type)) return Result::UnsupportedType;
    data = value->data;
    return Result::Success;
  });
}

Result Key::SetValue(std::wstring_view name, ValueType type, const void* data,
                     uint32_t size) const {
  std::u16string units;
  // Null data with size 0 is allowed and stores an empty value.
  if (!ToValueName(name, units) || (data == nullptr && size != 0)) {
    return Result::InvalidParameter;
  }
  std::string bytes = data ? std::string(static_cast<const char*>(data), size) : std::string();
  return ChangeKey([&](StoredKey& key, bool& changed) {
    changed = true;
    // Moving out of the captured variables is fine because UpdateStore runs the change at most
    // once. Setting a value to what it already holds still rewrites the store.
    return SetNamedValue(key, std::move(units), static_cast<uint32_t>(type), std::move(bytes));
  });
}

Result Key::DeleteValue(std::wstring_view name) const {
  std::u16string units;
  if (!ToValueName(name, units)) return Result::InvalidParameter;
  return ChangeKey([&units](StoredKey& key, bool& changed) {
    const StoredValue* value = key.FindValue(units);
    if (value == nullptr) return Result::NotFound;
    // FindValue points into key.values, so the pointer difference is the index. Later values move
    // down by one, so a loop that deletes while it enumerates finds the next value at the same
    // index.
    key.values.erase(key.values.begin() + (value - key.values.data()));
    changed = true;
    return Result::Success;
  });
}

Result Key::DeleteSubKey(std::wstring_view path) const {
  KeyPath relative;
  // An empty path would mean this key itself, which cannot be deleted through its own handle.
  if (!SplitKeyPath(path, relative) || relative.empty()) return Result::InvalidParameter;
  const std::u16string last = relative.back();
  relative.pop_back();
  return ChangeKey([&](StoredKey& key, bool& changed) {
    StoredKey* parent = FindKey(key, relative);
    const StoredKey* doomed = parent ? parent->FindSubKey(last) : nullptr;
    if (doomed == nullptr) return Result::NotFound;
    // Only a key without subkeys can go, so a branch must be deleted from its leaves upwards. The
    // key's values go with it.
    if (!doomed->subkeys.empty()) return Result::AccessDenied;
    parent->subkeys.erase(parent->subkeys.begin() + (doomed - parent->subkeys.data()));
    changed = true;
    return Result::Success;
  });
}

// Callers count index up from 0 until NoMoreItems. Each call loads the store again, so a change
// between two calls can shift the positions.
Result Key::EnumValue(uint32_t index, std::wstring& name, ValueType* type,
                      uint32_t nameCapacity) const {
  return ReadKey(Access::Read, [&](const StoredKey& key) {
    if (index >= key.values.size()) return Result::NoMoreItems;
    const StoredValue& value = key.values[index];
    // The capacity includes a terminator and counts UTF-16 units: a name of 5 units needs 6. When
    // it is too small, name and type stay untouched.
    if (value.name.size() + 1 > nameCapacity) return Result::MoreData;
    name = Utf16ToWide(value.name);
    if (type) *type = static_cast<ValueType>(value.type);
    return Result::Success;
  });
}

Result Key::EnumKey(uint32_t index, std::wstring& name) const {
  return ReadKey(Access::Read, [&](const StoredKey& key) {
    if (index >= key.subkeys.size()) return Result::NoMoreItems;
    name = Utf16ToWide(key.subkeys[index].name);
    return Result::Success;
  });
}

// Takes the names from a single load, so unlike a loop over EnumValue the list belongs to one
// state of the store.
Result Key::QueryValueNames(std::vector<std::wstring>& names) const {
  return ReadKey(Access::Read, [&](const StoredKey& key) {
    names.clear();
    for (const StoredValue& value : key.values) names.push_back(Utf16ToWide(value.name));
    return Result::Success;
  });
}

Result Key::GetString(std::wstring_view name, std::wstring& value) const {
  std::string data;
  const Result result = ReadValue(name, ValueType::String, data);
  if (result != Result::Success) return result;
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string units(data.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                     static_cast<unsigned char>(data[2 * i + 1]) << 8);
  }
  // The text ends at the first null unit. Without one, find gives npos, the largest size_t, and
  // the minimum keeps the full length.
  units.resize(std::min(units.size(), units.find(u'\0')));
  std::wstring text = Utf16ToWide(units);
  // Units that convert to nothing are not valid text; a string that is really empty has no units
  // here and succeeds.
  if (text.empty() && !units.empty()) return Result::InvalidData;
  value = std::move(text);
  return Result::Success;
}

Result Key::GetDWord(std::wstring_view name, uint32_t& value) const {
  std::string data;
  const Result result = ReadValue(name, ValueType::DWord, data);
  if (result != Result::Success) return result;
  if (data.size() != 4) return Result::InvalidData;
  value = static_cast<uint32_t>(FromLittleEndian(data));
  return Result::Success;
}

Result Key::GetQWord(std::wstring_view name, uint64_t& value) const {
  std::string data;
  const Result result = ReadValue(name, ValueType::QWord, data);
  if (result != Result::Success) return result;
  if (data.size() != 8) return Result::InvalidData;
  value = FromLittleEndian(data);
  return Result::Success;
}

Result Key::GetBinary(std::wstring_view name, std::vector<uint8_t>& value) const {
  std::string data;
  const Result result = ReadValue(name, ValueType::Binary, data);
  if (result == Result::Success) value.assign(data.begin(), data.end());
  return result;
}

Result Key::SetString(std::wstring_view name, std::wstring_view value) const {
  const std::u16string units = WideToUtf16(value);
  // An empty result from non-empty text means the conversion failed, and storing it would silently
  // lose the text.
  if (units.empty() && !value.empty()) return Result::InvalidParameter;
  std::string data;
  for (char16_t unit : units) data += LittleEndian(unit, 2);
  // The terminator is part of the stored data: "ab" takes 6 bytes, 61 00 62 00 00 00, and an empty
  // string takes 2.
  data += LittleEndian(0, 2);
  return SetValue(name, ValueType::String, data.data(), static_cast<uint32_t>(data.size()));
}

Result Key::SetDWord(std::wstring_view name, uint32_t value) const {
  // The temporary string lives until the end of the full expression, so its data pointer holds for
  // the whole SetValue call.
  return SetValue(name, ValueType::DWord, LittleEndian(value, 4).data(), 4);
}

Result Key::SetQWord(std::wstring_view name, uint64_t value) const {
  return SetValue(name, ValueType::QWord, LittleEndian(value, 8).data(), 8);
}

Result Key::SetBinary(std::wstring_view name, const void* data, uint32_t size) const {
  return SetValue(name, ValueType::Binary, data, size);
}

}  // namespace platform::registry
