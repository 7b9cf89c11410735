/*
 * Name lookup and path walking for the in-memory key tree. A path is split into UTF-16 names, and
 * FindKey then descends one level per name, taking the first sibling that NamesEqual accepts. The
 * pointers returned lead into the vectors that own the entries, so adding or removing a sibling
 * can invalidate them.
 */
#include "platform/registry/RegistryTree.h"

#include <algorithm>

#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace platform::registry {
namespace {

template <class Entries>
auto FindNamed(Entries& entries, std::u16string_view name) -> decltype(&entries.front()) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [name](const auto& entry) { return NamesEqual(entry.name, name); });
  return found == entries.end() ? nullptr : &*found;
}

// Key deduces as const StoredKey for a const root, which selects the const FindSubKey. An empty
// path gives root itself.
template <class Key>
Key* FindKeyIn(Key& root, const KeyPath& path) {
  Key* key = &root;
  for (const auto& name : path) {
    key = key->FindSubKey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Valid Unicode as UTF-16; an empty wide text stays empty.
bool ToUnits(std::wstring_view text, std::u16string& units) {
  // An empty result from non-empty text is taken as a failed conversion.
  units = WideToUtf16(text);
  return !units.empty() || text.empty();
}

}  // namespace

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

StoredKey* StoredKey::FindSubKey(std::u16string_view subkey) { return FindNamed(subkeys, subkey); }
const StoredKey* StoredKey::FindSubKey(std::u16string_view subkey) const {
  return FindNamed(subkeys, subkey);
}
StoredValue* StoredKey::FindValue(std::u16string_view value) { return FindNamed(values, value); }
const StoredValue* StoredKey::FindValue(std::u16string_view value) const {
  return FindNamed(values, value);
}

bool SplitKeyPath(std::wstring_view path, KeyPath& components) {
  components.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    // Without a further separator find gives npos, which min turns into the path's size. For "a\"
    // the second round has start = end = 2, so the empty last name is refused.
    const size_t end = std::min(path.find(L'\\', start), path.size());
    std::u16string name;
    if (end == start || !ToUnits(path.substr(start, end - start), name) ||
        name.size() > kMaxKeyNameUnits) {
      return false;
    }
    components.push_back(std::move(name));
    // Depth is checked only here, so components may hold names even when the answer is false.
    if (end == path.size()) return components.size() <= kMaxKeyDepth;
    start = end + 1;
  }
}

bool ToValueName(std::wstring_view name, std::u16string& units) {
  return ToUnits(name, units) && units.size() <= kMaxValueNameUnits;
}

StoredKey* FindKey(StoredKey& root, const KeyPath& path) { return FindKeyIn(root, path); }
const StoredKey* FindKey(const StoredKey& root, const KeyPath& path) {
  return FindKeyIn(root, path);
}

}  // namespace platform::registry
