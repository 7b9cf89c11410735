#pragma once
// The registry store's contents in memory: a tree of keys, each with its values and subkeys in
// creation order. Names are UTF-16 units, kept in the case they were created with and compared
// with ASCII case folding. Value data are the stored bytes, exactly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxValueNameUnits = 16383;
constexpr size_t kMaxKeyDepth = 512;

bool NamesEqual(std::u16string_view a, std::u16string_view b);

struct StoredValue {
  std::u16string name;
  uint32_t type = 0;
  std::string data;
};

struct StoredKey {
  std::u16string name;
  std::vector<StoredValue> values;
  std::vector<StoredKey> subkeys;

  StoredKey* FindSubKey(std::u16string_view subkey);
  const StoredKey* FindSubKey(std::u16string_view subkey) const;
  StoredValue* FindValue(std::u16string_view value);
  const StoredValue* FindValue(std::u16string_view value) const;
};

using KeyPath = std::vector<std::u16string>;

// Splits a path at '\' into key names. An empty path is the key itself; an empty component, a
// name too long or text that is not valid Unicode gives false.
bool SplitKeyPath(std::wstring_view path, KeyPath& components);
// A value name as UTF-16; false when it is too long or not valid Unicode.
bool ToValueName(std::wstring_view name, std::u16string& units);

// The key at the path below root, or null.
StoredKey* FindKey(StoredKey& root, const KeyPath& path);
const StoredKey* FindKey(const StoredKey& root, const KeyPath& path);

}  // namespace platform::registry
