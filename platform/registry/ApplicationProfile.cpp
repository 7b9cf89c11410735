/*
 * Reads and writes an application's settings as values in registry keys, and holds the one profile
 * the process currently uses. Each read or write goes through OpenSection, which opens the profile
 * key by way of OpenApplicationKey and then the section below it; the value is then handled by the
 * section's key. Reads open without creating, so asking for a missing setting leaves the store as
 * it was, while the Write methods create the keys they need. Results other than success are folded
 * into a default, an empty list or false.
 */
#include "platform/registry/ApplicationProfile.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

using registry::Access;
using registry::Key;
using registry::Result;

// The mutex guards only the pointer. The profile behind it is const, so callers read it without
// the lock.
struct CurrentProfile {
  std::mutex mutex;
  std::shared_ptr<const ApplicationProfile> profile;
};

// A function-local static is built on first use, so the profile can be set or fetched even while
// other static objects are being initialised.
CurrentProfile& Current() {
  static CurrentProfile current;
  return current;
}

}  // namespace

ApplicationProfile::ApplicationProfile(std::wstring registryKey, std::wstring profileName)
    : registryKey_(std::move(registryKey)), profileName_(std::move(profileName)) {}

Result ApplicationProfile::OpenApplicationKey(registry::Root root, const std::wstring& keyName,
                                              bool create, Key& key) const {
  // Without a registry key the path would be the software key followed directly by the key name,
  // outside any key of the application's own.
  if (registryKey_.empty()) return Result::NotFound;
  // The second separator is added only when a key name follows: "Reg" and "App" give
  // software\Reg\App, "Reg" and an empty name give software\Reg.
  const std::wstring path = L"software\\" + registryKey_ + (keyName.empty() ? L"" : L"\\") + keyName;
  return create ? Key::Create(root, path, Access::ReadWrite, key)
                : Key::Open(root, path, Access::Read, key);
}

// With create, the profile key and the section are made in two separate store updates, so a later
// failure leaves the keys made before it. Without create, the profile key is opened for reading
// only, yet the section can still be opened with ReadWrite, because opening a subkey needs no
// right on its parent.
Result ApplicationProfile::OpenSection(const std::wstring& section, Access access, bool create,
                                       Key& key) const {
  Key profile;
  const Result result =
      OpenApplicationKey(registry::Root::CurrentUser, profileName_, create, profile);
  if (result != Result::Success) return result;
  return create ? profile.CreateSubKey(section, access, key)
                : profile.OpenSubKey(section, access, key);
}

int ApplicationProfile::GetProfileInt(const std::wstring& section, const std::wstring& entry,
                                      int defaultValue) const {
  Key key;
  uint32_t value = 0;
  if (OpenSection(section, Access::Read, false, key) != Result::Success ||
      key.GetDWord(entry, value) != Result::Success) {
    return defaultValue;
  }
  // Undoes the cast in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
  return static_cast<int>(value);
}

std::wstring ApplicationProfile::GetProfileString(const std::wstring& section,
                                                  const std::wstring& entry,
                                                  const std::wstring& defaultValue) const {
  Key key;
  std::wstring value;
  if (OpenSection(section, Access::Read, false, key) != Result::Success ||
      key.GetString(entry, value) != Result::Success) {
    return defaultValue;
  }
  return value;
}

bool ApplicationProfile::GetProfileBinary(const std::wstring& section, const std::wstring& entry,
                                          std::vector<uint8_t>& bytes) const {
  bytes.clear();
  Key key;
  return OpenSection(section, Access::Read, false, key) == Result::Success &&
         key.GetBinary(entry, bytes) == Result::Success;
}

std::vector<std::wstring> ApplicationProfile::GetProfileEntryNames(const std::wstring& section) const {
  Key key;
  std::vector<std::wstring> names;
  if (OpenSection(section, Access::Read, false, key) != Result::Success ||
      key.QueryValueNames(names) != Result::Success) {
    names.clear();
  }
  return names;
}

bool ApplicationProfile::HasProfileValue(const std::wstring& section, const std::wstring& entry,
                                         registry::ValueType type) const {
  Key key;
  registry::ValueType stored = registry::ValueType::None;
  // Null data and size ask QueryValue for the type alone, so the value's length does not matter.
  return OpenSection(section, Access::Read, false, key) == Result::Success &&
         key.QueryValue(entry, &stored, nullptr, nullptr) == Result::Success && stored == type;
}

bool ApplicationProfile::WriteProfileInt(const std::wstring& section, const std::wstring& entry,
                                         int value) const {
  Key key;
  return OpenSection(section, Access::ReadWrite, true, key) == Result::Success &&
         key.SetDWord(entry, static_cast<uint32_t>(value)) == Result::Success;
}

bool ApplicationProfile::WriteProfileString(const std::wstring& section,
                                            const std::wstring& entry,
                                            const std::wstring& value) const {
  Key key;
  return OpenSection(section, Access::ReadWrite, true, key) == Result::Success &&
         key.SetString(entry, value) == Result::Success;
}

bool ApplicationProfile::WriteProfileBinary(const std::wstring& section,
                                            const std::wstring& entry, const void* bytes,
                                            uint32_t count) const {
  Key key;
  return OpenSection(section, Access::ReadWrite, true, key) == Result::Success &&
         key.SetBinary(entry, bytes, count) == Result::Success;
}

bool ApplicationProfile::DeleteProfileEntry(const std::wstring& section,
                                            const std::wstring& entry) const {
  Key key;
  // Opened without create, so deleting from a missing section fails and does not bring the section
  // into being. A missing entry also gives false.
  return OpenSection(section, Access::ReadWrite, false, key) == Result::Success &&
         key.DeleteValue(entry) == Result::Success;
}

// The caller's shared pointer keeps its profile alive even when SetApplicationProfile replaces it
// in the meantime.
std::shared_ptr<const ApplicationProfile> GetApplicationProfile() {
  std::lock_guard<std::mutex> lock(Current().mutex);
  return Current().profile;
}

void SetApplicationProfile(std::shared_ptr<const ApplicationProfile> profile) {
  std::lock_guard<std::mutex> lock(Current().mutex);
  Current().profile = std::move(profile);
}

}  // namespace platform
