#pragma once
// The application's profile in the registry store: the registry key (the company key a program
// sets for its profile) and the profile name, as a desktop application object keeps them. With a
// registry key, the profile lives below
//   current user\software\<registry key>\<profile name>\<section>, value <entry>,
// ints as 32-bit values and strings as string values. A program sets its profile at start-up; a
// process without one has no application (GetApplicationProfile answers null).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTypes.h"

namespace platform {

class ApplicationProfile {
 public:
  // An empty registry key: the application keeps no profile in the registry store, so every
  // read gives its default and every write fails.
  ApplicationProfile(std::wstring registryKey, std::wstring profileName);

  const std::wstring& GetRegistryKey() const { return registryKey_; }
  const std::wstring& GetProfileName() const { return profileName_; }

  // root\software\<registry key>\<key name>, opened for reading, or opened or created for
  // reading and writing when create is set.
  registry::Result OpenApplicationKey(registry::Root root, const std::wstring& keyName,
                                      bool create, registry::Key& key) const;

  // Reads accept only values of their own type; anything else gives the default.
  int GetProfileInt(const std::wstring& section, const std::wstring& entry,
                    int defaultValue) const;
  std::wstring GetProfileString(const std::wstring& section, const std::wstring& entry,
                                const std::wstring& defaultValue) const;
  // False, bytes cleared, when there is no such binary value.
  bool GetProfileBinary(const std::wstring& section, const std::wstring& entry,
                        std::vector<uint8_t>& bytes) const;
  // The names of the section's entries; none when it does not exist.
  std::vector<std::wstring> GetProfileEntryNames(const std::wstring& section) const;
  // Whether the entry holds a value of that type.
  bool HasProfileValue(const std::wstring& section, const std::wstring& entry,
                       registry::ValueType type) const;

  bool WriteProfileInt(const std::wstring& section, const std::wstring& entry, int value) const;
  bool WriteProfileString(const std::wstring& section, const std::wstring& entry,
                          const std::wstring& value) const;
  bool WriteProfileBinary(const std::wstring& section, const std::wstring& entry,
                          const void* bytes, uint32_t count) const;
  bool DeleteProfileEntry(const std::wstring& section, const std::wstring& entry) const;

 private:
  registry::Result OpenSection(const std::wstring& section, registry::Access access, bool create,
                               registry::Key& key) const;

  std::wstring registryKey_;
  std::wstring profileName_;
};

// The running program's profile, null when there is no application.
std::shared_ptr<const ApplicationProfile> GetApplicationProfile();
// Null removes the application.
void SetApplicationProfile(std::shared_ptr<const ApplicationProfile> profile);

}  // namespace platform
