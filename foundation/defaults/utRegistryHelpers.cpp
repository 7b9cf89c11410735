/*
 * Turns a root, key name, subkey and value name into one registry operation, by opening the
 * application's key, then the subkey, then acting on the value. Reads and writes of single values
 * share OpenAppSubKey, where a failed step shows up as a closed key that is tested before use. The
 * flag, machine and profile variants fix the root or the key name and pass the rest on. Nothing is
 * kept between calls: the application is looked up anew each time. A null key name or a binary
 * entry takes a second route, through the application profile object itself.
 */
#include "foundation/defaults/utRegistryHelpers.h"

#include <utility>

#include "platform/registry/ApplicationProfile.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::ValueType;

// Value names need this many characters with their terminator at most to be listed.
constexpr uint32_t kNameBuffer = 1024;

// Building a std::wstring from a null pointer is undefined, so null becomes the empty string here.
std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// Empty without an application. Callers may pass that on, because utOpenAppRegistryKey then yields
// a closed key.
std::wstring ProfileName() {
  const auto application = platform::GetApplicationProfile();
  return application ? application->GetProfileName() : std::wstring();
}

// The subkey below the application key, opened for reading or, with create, opened or created for
// writing. The application key itself is closed on return.
Key OpenAppSubKey(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
                  bool create) {
  // The create flag goes to this step too, so that the parent is writable when a subkey has to be
  // created in it.
  const Key application = utOpenAppRegistryKey(root, keyName, create);
  Key key;
  if (application.IsOpen()) {
    if (create) {
      // The result is not looked at: callers ask IsOpen on the returned key, which covers a
      // failure of either step.
      application.CreateSubKey(Text(subkey), Access::ReadWrite, key);
    } else {
      application.OpenSubKey(Text(subkey), Access::Read, key);
    }
  }
  return key;
}

// Callers use value only when this returns true.
bool ReadDWord(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
               const wchar_t* valueName, uint32_t& value) {
  const Key key = OpenAppSubKey(root, keyName, subkey, false);
  return key.IsOpen() && key.GetDWord(Text(valueName), value) == Result::Success;
}

// Deleting a value needs write access just as setting one does, so both open the key with create.
bool SetRegistryString(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
                       const wchar_t* valueName, const wchar_t* text) {
  // Tested before the key is opened, so that a refused call creates no keys.
  if (valueName == nullptr) return false;
  const Key key = OpenAppSubKey(root, keyName, subkey, true);
  if (!key.IsOpen()) return false;
  return (text ? key.SetString(valueName, text) : key.DeleteValue(valueName)) == Result::Success;
}

}  // namespace

// A null key name is refused here, while a null subkey or a null value name in a read becomes an
// empty string through Text.
Key utOpenAppRegistryKey(utRegistryRoot root, const wchar_t* keyName, bool create) {
  Key key;
  const auto application = platform::GetApplicationProfile();
  if (application && keyName != nullptr) {
    application->OpenApplicationKey(root, keyName, create, key);
  }
  return key;
}

// The list is cleared even when the key is closed. After an error midway it holds the names
// gathered so far, so the result must be checked before the list is used.
bool utEnumRegistryValues(Key key, std::list<std::wstring>& names, ValueType filter) {
  names.clear();
  if (!key.IsOpen()) return false;
  for (uint32_t index = 0;; ++index) {
    std::wstring name;
    ValueType type = ValueType::None;
    const Result result = key.EnumValue(index, name, &type, kNameBuffer);
    if (result == Result::NoMoreItems) return true;
    // Moves on to the next index, so one overlong name does not end the listing. With "a", an
    // overlong name and "b" at 0, 1 and 2, the list gets "a" and "b", and index 3 ends it with
    // true.
    if (result == Result::MoreData) continue;
    if (result != Result::Success) return false;
    // None means no filter, so it cannot be used to pick out values of that type.
    if (filter == ValueType::None || type == filter) names.push_back(std::move(name));
  }
}

// A subkey that cannot be opened arrives as a closed key and gives false with an empty list.
bool utListRegistryValues(const wchar_t* keyName, const wchar_t* subkey,
                          std::list<std::wstring>& names, ValueType filter) {
  return utEnumRegistryValues(OpenAppSubKey(utRegistryRoot::CurrentUser, keyName, subkey, false),
                              names, filter);
}

bool utListRegistryValues(const wchar_t* keyName, const wchar_t* subkey,
                          std::list<std::wstring>& names) {
  return utListRegistryValues(keyName, subkey, names, ValueType::None);
}

bool utListProfileValues(const wchar_t* subkey, std::list<std::wstring>& names) {
  const std::wstring profile = ProfileName();
  // Returns before utEnumRegistryValues can clear the list.
  if (profile.empty()) return false;
  return utListRegistryValues(profile.c_str(), subkey, names);
}

uint32_t utGetRegistryDWord(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
                            const wchar_t* valueName, uint32_t defaultValue) {
  uint32_t value = 0;
  // The success of the read decides, not the number: a stored 0 comes back as 0 and not as the
  // default.
  return ReadDWord(root, keyName, subkey, valueName, value) ? value : defaultValue;
}

uint32_t utGetDWordFrom(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                        uint32_t defaultValue, bool& found) {
  uint32_t value = 0;
  // Set on both outcomes, so the caller can tell a stored value equal to the default from a
  // missing one.
  found = ReadDWord(utRegistryRoot::CurrentUser, keyName, subkey, valueName, value);
  return found ? value : defaultValue;
}

// The default passes through the numeric read as 1 or 0 and meets the same comparison as a stored
// value. With a default of true, a missing value gives 1 and so true, but a stored 2 gives false.
bool utGetMachineFlag(const wchar_t* subkey, const wchar_t* valueName, bool defaultValue) {
  return utGetRegistryDWord(utRegistryRoot::LocalMachine, ProfileName().c_str(), subkey,
                            valueName, defaultValue ? 1 : 0) == 1;
}

bool utGetUserFlag(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                   bool defaultValue) {
  return utGetRegistryDWord(utRegistryRoot::CurrentUser, keyName, subkey, valueName,
                            defaultValue ? 1 : 0) == 1;
}

std::wstring utGetRegistryString(utRegistryRoot root, const wchar_t* keyName,
                                 const wchar_t* subkey, const wchar_t* valueName,
                                 const std::wstring& defaultValue, bool& found) {
  const Key key = OpenAppSubKey(root, keyName, subkey, false);
  std::wstring value;
  // An unopened key short-circuits the read, and found is assigned either way.
  found = key.IsOpen() && key.GetString(Text(valueName), value) == Result::Success;
  return found ? value : defaultValue;
}

std::wstring utGetMachineString(const wchar_t* keyName, const wchar_t* subkey,
                                const wchar_t* valueName, const std::wstring& defaultValue) {
  // Needed only for the call; callers of this helper cannot tell a missing value from one equal to
  // the default.
  bool found = false;
  return utGetRegistryString(utRegistryRoot::LocalMachine, keyName, subkey, valueName,
                             defaultValue, found);
}

std::wstring utGetMachineProfileString(const wchar_t* subkey, const wchar_t* valueName,
                                       const std::wstring& defaultValue) {
  return utGetMachineString(ProfileName().c_str(), subkey, valueName, defaultValue);
}

std::wstring utGetStringFrom(const wchar_t* keyName, const std::wstring& section,
                             const std::wstring& entry, const std::wstring& defaultValue,
                             bool& found) {
  if (keyName != nullptr) {
    // Passing c_str() cuts section and entry at their first null character; the profile route
    // below hands them over whole.
    return utGetRegistryString(utRegistryRoot::CurrentUser, keyName, section.c_str(),
                               entry.c_str(), defaultValue, found);
  }
  const auto application = platform::GetApplicationProfile();
  // Presence is asked first, so that a default answered by the profile is not taken for a stored
  // string. A true found also implies a non-null application, which the next line relies on.
  found = application && application->HasProfileValue(section, entry, ValueType::String);
  return found ? application->GetProfileString(section, entry, defaultValue) : defaultValue;
}

bool utSetRegistryDWord(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey,
                        const wchar_t* valueName, uint32_t value) {
  // As with strings, refused before any key is created.
  if (valueName == nullptr) return false;
  const Key key = OpenAppSubKey(root, keyName, subkey, true);
  return key.IsOpen() && key.SetDWord(valueName, value) == Result::Success;
}

// Stores 1 or 0, and utGetMachineFlag reads back only 1 as true.
bool utSetMachineFlag(const wchar_t* subkey, const wchar_t* valueName, bool value) {
  return utSetRegistryDWord(utRegistryRoot::LocalMachine, ProfileName().c_str(), subkey,
                            valueName, value ? 1 : 0);
}

bool utSetUserFlag(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                   bool value) {
  return utSetRegistryDWord(utRegistryRoot::CurrentUser, keyName, subkey, valueName,
                            value ? 1 : 0);
}

bool utSetMachineString(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                        const wchar_t* text) {
  return SetRegistryString(utRegistryRoot::LocalMachine, keyName, subkey, valueName, text);
}

bool utSetMachineProfileString(const wchar_t* subkey, const wchar_t* valueName,
                               const wchar_t* text) {
  return utSetMachineString(ProfileName().c_str(), subkey, valueName, text);
}

// Both routes keep the same rules, a null value name fails and a null text deletes, but the
// profile route has to apply them itself.
bool utSetUserString(const wchar_t* keyName, const wchar_t* subkey, const wchar_t* valueName,
                     const wchar_t* text) {
  if (keyName != nullptr) {
    return SetRegistryString(utRegistryRoot::CurrentUser, keyName, subkey, valueName, text);
  }
  const auto application = platform::GetApplicationProfile();
  if (!application || valueName == nullptr) return false;
  // A null subkey becomes an empty section name.
  return text ? application->WriteProfileString(Text(subkey), valueName, text)
              : application->DeleteProfileEntry(Text(subkey), valueName);
}

bool utDeleteRegistryKey(utRegistryRoot root, const wchar_t* keyName, const wchar_t* subkey) {
  // Opened without create, so that a delete never makes the application key it is looking in.
  const Key application = utOpenAppRegistryKey(root, keyName, false);
  Key writable;
  // The key above is open for reading only, so the empty path reopens the same key with write
  // access, which deleting a subkey takes. Each step runs only if the one before it succeeded.
  return application.IsOpen() &&
         application.OpenSubKey(L"", Access::ReadWrite, writable) == Result::Success &&
         writable.DeleteSubKey(Text(subkey)) == Result::Success;
}

bool utGetProfileBinary(const std::wstring& section, const std::wstring& entry,
                        std::vector<uint8_t>& bytes) {
  // Cleared before the application is looked up, so bytes from an earlier call cannot pass for a
  // result.
  bytes.clear();
  const auto application = platform::GetApplicationProfile();
  return application && application->GetProfileBinary(section, entry, bytes);
}

bool utWriteProfileBinary(const std::wstring& section, const std::wstring& entry,
                          const void* bytes, uint32_t count) {
  const auto application = platform::GetApplicationProfile();
  return application && application->WriteProfileBinary(section, entry, bytes, count);
}
