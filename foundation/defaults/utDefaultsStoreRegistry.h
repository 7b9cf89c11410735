#pragma once
// The defaults store kept in the current application's profile in the registry store. Stateless:
// make one wherever it is needed. Without an application, presence tests are false, reads give
// their defaults, SetString fails and the other writes do nothing.
//
// Ints and bools are 32-bit values, strings and doubles string values; a double is stored as the
// shortest text that reads back as the same number ('.' as the point in every locale), and the
// older texts with ten decimals read as well. Presence is asked of the store: an entry is there
// when it holds a value of its type.

#include "foundation/defaults/utIDefaultsMigration.h"

class utDefaultsStoreRegistry : public utIDefaultsMigration {
 public:
  bool HasString(utTypeTag<std::wstring>, const std::wstring& section,
                 const std::wstring& entry) const override;
  bool HasInt(utTypeTag<int>, const std::wstring& section,
              const std::wstring& entry) const override;
  bool HasBool(utTypeTag<bool>, const std::wstring& section,
               const std::wstring& entry) const override;
  // True when the entry holds a string that reads as a number.
  bool HasDouble(utTypeTag<double>, const std::wstring& section,
                 const std::wstring& entry) const override;

  // Cut at the first null character.
  std::wstring GetString(const std::wstring& section, const std::wstring& entry,
                         const std::wstring& defaultValue) const override;
  bool GetBool(const std::wstring& section, const std::wstring& entry,
               const bool& defaultValue) const override;
  int GetInt(const std::wstring& section, const std::wstring& entry,
             const int& defaultValue) const override;
  // The default, exactly, for a missing entry or one that does not read as a number.
  double GetDouble(const std::wstring& section, const std::wstring& entry,
                   const double& defaultValue) const override;

  bool SetString(const std::wstring& section, const std::wstring& entry,
                 const std::wstring& value) override;
  void SetBool(const std::wstring& section, const std::wstring& entry,
               const bool& value) override;
  void SetInt(const std::wstring& section, const std::wstring& entry, const int& value) override;
  void SetDouble(const std::wstring& section, const std::wstring& entry,
                 const double& value) override;

  std::wstring GetStringFrom(const std::wstring& keyName, const std::wstring& section,
                             const std::wstring& entry, const std::wstring& defaultValue,
                             bool& found) const override;
  uint32_t GetDWordFrom(const std::wstring& keyName, const std::wstring& section,
                        const std::wstring& entry, const uint32_t& defaultValue,
                        bool& found) const override;
  bool ListStringValues(utTypeTag<std::wstring>, const std::wstring& keyName,
                        const std::wstring& section,
                        std::list<std::wstring>& names) const override;
  bool ListDWordValues(utTypeTag<uint32_t>, const std::wstring& keyName,
                       const std::wstring& section,
                       std::list<std::wstring>& names) const override;
  bool ListValues(const std::wstring& keyName, const std::wstring& section,
                  std::list<std::wstring>& names) const override;
};
