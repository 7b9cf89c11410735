#pragma once
// Registry helpers over the current application's company key, that is the key
// root\software\<registry key>\<key name>\<subkey> and its value <value name>. Every helper
// fails (false, the default, found false) when there is no application, the application has no
// registry key, a key name is null or any step fails. The profile name is the current
// application's profile name. Keys a helper opens are closed before it returns.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTypes.h"

using utRegistryRoot = platform::registry::Root;

// root\software\<registry key>\<key name>, opened for reading, or opened or created for reading
// and writing with create; a closed key on failure.
platform::registry::Key utOpenAppRegistryKey(utRegistryRoot root, const wchar_t* keyName,
                                             bool create);

// Lists the key's value names in the store's order, only those of type filter unless it is
// None. Names of 1024 characters or more are skipped; any other error ends the listing with
// false. The list is cleared first; the key is closed.
bool utEnumRegistryValues(platform::registry::Key key, std::list<std::wstring>& names,
                          platform::registry::ValueType filter);
// Current user\software\<registry key>\<key name>\<subkey>.
bool utListRegistryValues(const wchar_t* keyName, const wchar_t* subkey,
                          std::list<std::wstring>& names, platform::registry::ValueType filter);
bool utListRegistryValues(const wchar_t* keyName, const wchar_t* subkey,
                          std::list<std::wstring>& names);
// Every value of the profile's subkey; false, list untouched, when the profile name is empty.
bool utListProfileValues(const wchar_t* subkey, std::list<std::wstring>& names);

// 32-bit values: only a stored 32-bit value counts.
uint32_t utGetRegistryDWord(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
                            const wchar_t* valueName, uint32_t defaultValue);
uint32_t utGetDWordFrom(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                        uint32_t defaultValue, bool& found);
// Flags: a stored 1 is true, any other stored number false.
bool utGetMachineFlag(const wchar_t* subkey, const wchar_t* valueName, bool defaultValue);
bool utGetUserFlag(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                   bool defaultValue);

// Strings: only a stored string counts; the text ends at its first null character.
std::wstring utGetRegistryString(utRegistryRoot root, const wchar_t* keyName,
                                 const wchar_t* subkey, const wchar_t* valueName,
                                 const std::wstring& defaultValue, bool& found);
std::wstring utGetMachineString(const wchar_t* keyName, const wchar_t* subkey,
                                const wchar_t* valueName, const std::wstring& defaultValue);
std::wstring utGetMachineProfileString(const wchar_t* subkey, const wchar_t* valueName,
                                       const std::wstring& defaultValue);
// A null key name reads the application profile's section and entry.
std::wstring utGetStringFrom(const wchar_t* keyName, const std::wstring& section,
                             const std::wstring& entry, const std::wstring& defaultValue,
                             bool& found);

// Writes create the keys they need. A null value name writes nothing and fails: deleting a key
// takes utDeleteRegistryKey. A null text deletes the value.
bool utSetRegistryDWord(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
                        const wchar_t* valueName, uint32_t value);
bool utSetMachineFlag(const wchar_t* subkey, const wchar_t* valueName, bool value);
bool utSetUserFlag(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                   bool value);
bool utSetMachineString(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                        const wchar_t* text);
bool utSetMachineProfileString(const wchar_t* subkey, const wchar_t* valueName,
                               const wchar_t* text);
// A null key name writes the application profile's section and entry.
bool utSetUserString(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                     const wchar_t* text);
// Deletes root\software\<registry key>\<key name>\<subkey>, which must have no subkeys.
bool utDeleteRegistryKey(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey);

// The profile's binary entries; false (bytes cleared) when absent or without an application.
bool utGetProfileBinary(const std::wstring& section, const std::wstring& entry,
                        std::vector<uint8_t>& bytes);
bool utWriteProfileBinary(const std::wstring& section, const std::wstring& entry,
                          const void* bytes, uint32_t count);
