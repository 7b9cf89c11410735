#pragma once
// An open key of the file-backed registry store, in the manner of the registry's key handles:
// operations answer a Result, keys are found by case-insensitive names, values keep their type
// and their bytes exactly. Every operation sees the store as it is on disk at that moment, so a
// value written by one process is read by the next operation of another. Paths separate key
// names with '\'.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryTree.h"
#include "platform/registry/RegistryTypes.h"

namespace platform::registry {

class Key {
 public:
  Key() = default;  // closed
  Key(Key&&) noexcept = default;
  Key& operator=(Key&&) noexcept = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // An existing key; an empty path opens the root itself.
  static Result Open(Root root, std::wstring_view path, Access access, Key& key);
  // Opens the key, creating it and every missing key on its path; created tells which happened.
  static Result Create(Root root, std::wstring_view path, Access access, Key& key,
                       bool* created = nullptr);
  Result OpenSubKey(std::wstring_view path, Access access, Key& key) const;
  Result CreateSubKey(std::wstring_view path, Access access, Key& key,
                      bool* created = nullptr) const;

  bool IsOpen() const { return open_; }
  void Close();

  // The registry's query: with data null, size receives the value's size; with data, *size is
  // the buffer's size on entry and the value's size on return, MoreData when it does not fit.
  // type, when given, receives the value's type.
  Result QueryValue(std::wstring_view name, ValueType* type, void* data, uint32_t* size) const;
  Result SetValue(std::wstring_view name, ValueType type, const void* data, uint32_t size) const;
  Result DeleteValue(std::wstring_view name) const;
  // Deletes a subkey that has no subkeys of its own (AccessDenied otherwise).
  Result DeleteSubKey(std::wstring_view path) const;

  // Values and subkeys by index in creation order; NoMoreItems past the last. A value name that
  // needs more than nameCapacity UTF-16 units with its terminator gives MoreData.
  Result EnumValue(uint32_t index, std::wstring& name, ValueType* type = nullptr,
                   uint32_t nameCapacity = kMaxValueNameUnits + 1) const;
  Result EnumKey(uint32_t index, std::wstring& name) const;
  // The names of all its values in creation order, read at once.
  Result QueryValueNames(std::vector<std::wstring>& names) const;

  // Typed reads accept only their own type (UnsupportedType otherwise). A string is cut at its
  // first null; a number must have its exact size (InvalidData otherwise).
  Result GetString(std::wstring_view name, std::wstring& value) const;
  Result GetDWord(std::wstring_view name, uint32_t& value) const;
  Result GetQWord(std::wstring_view name, uint64_t& value) const;
  Result GetBinary(std::wstring_view name, std::vector<uint8_t>& value) const;

  // A string is stored as UTF-16LE with its terminator: (length + 1) x 2 bytes.
  Result SetString(std::wstring_view name, std::wstring_view value) const;
  Result SetDWord(std::wstring_view name, uint32_t value) const;
  Result SetQWord(std::wstring_view name, uint64_t value) const;
  Result SetBinary(std::wstring_view name, const void* data, uint32_t size) const;

 private:
  Key(std::string file, KeyPath path, Access access);

  static Key RootKey(Root root);
  template <class Read>
  Result ReadKey(Access needed, Read read) const;
  template <class Change>
  Result ChangeKey(Change change) const;
  Result ReadValue(std::wstring_view name, ValueType type, std::string& data) const;

  std::string file_;
  KeyPath path_;
  Access access_ = Access::Read;
  bool open_ = false;
};

}  // namespace platform::registry
