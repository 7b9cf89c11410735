#pragma once
// Defaults reads from other locations of the same company key, and listings of value names:
// the key name selects current user\software\<registry key>\<key name>, the section is a subkey
// below it and the entry a value name.

#include <cstdint>
#include <list>
#include <string>

#include "foundation/defaults/utIDefaultsStore.h"

class utIDefaultsMigration : public utIDefaultsStore {
 public:
  virtual std::wstring GetStringFrom(const std::wstring& keyName, const std::wstring& section,
                                     const std::wstring& entry, const std::wstring& defaultValue,
                                     bool& found) const = 0;
  virtual uint32_t GetDWordFrom(const std::wstring& keyName, const std::wstring& section,
                                const std::wstring& entry, const uint32_t& defaultValue,
                                bool& found) const = 0;
  virtual bool ListStringValues(utTypeTag<std::wstring>, const std::wstring& keyName,
                                const std::wstring& section,
                                std::list<std::wstring>& names) const = 0;
  virtual bool ListDWordValues(utTypeTag<uint32_t>, const std::wstring& keyName,
                               const std::wstring& section,
                               std::list<std::wstring>& names) const = 0;
  virtual bool ListValues(const std::wstring& keyName, const std::wstring& section,
                          std::list<std::wstring>& names) const = 0;
};
