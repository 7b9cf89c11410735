/*
 * Keeps typed defaults in the application profile: integers and flags as DWORD values, strings and
 * doubles as text. Each call fetches the current profile anew; without one, reads give the
 * default, presence checks give false and writes do nothing. Doubles are written as round-trip
 * text and parsed again on reading, so for them being present means being readable as a number.
 * The methods that take a key name bypass the profile object and pass straight to the registry
 * helpers.
 */
#include "foundation/defaults/utDefaultsStoreRegistry.h"

#include <memory>

#include "foundation/defaults/utRegistryHelpers.h"
#include "platform/registry/ApplicationProfile.h"
#include "support/text/NumberText.h"
#include "support/text/TextConversions.h"

namespace {

using platform::ApplicationProfile;
using platform::registry::ValueType;

// Callers keep the returned pointer in a local for the whole call, so the profile stays alive even
// if another one is set meanwhile.
std::shared_ptr<const ApplicationProfile> Application() {
  return platform::GetApplicationProfile();
}

// The type must match as well as the name: an entry holding the number 5 is no string, and the
// text "5" is no integer.
bool HasValue(const std::wstring& section, const std::wstring& entry, ValueType type) {
  const auto application = Application();
  return application && application->HasProfileValue(section, entry, type);
}

// A stored text that reads as a number, in the shortest round-trip form or with ten decimals.
bool ReadDouble(const std::wstring& section, const std::wstring& entry, double& value) {
  const auto application = Application();
  if (!application) return false;
  // The empty default stands for a missing entry or one of another type. An entry stored as empty
  // text looks the same, and all of them count as no number.
  const std::wstring text = application->GetProfileString(section, entry, std::wstring());
  // The caller may use the value only when this is true; "twelve" and "1,5" both fail to parse.
  return !text.empty() && ParseNumber(WideToUtf8(text), value);
}

// Without a null, find gives npos and substr then keeps the whole text; "x", null, "y" becomes
// "x".
std::wstring UpToNull(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

}  // namespace

bool utDefaultsStoreRegistry::HasString(utTypeTag<std::wstring>, const std::wstring& section,
                                        const std::wstring& entry) const {
  return HasValue(section, entry, ValueType::String);
}

bool utDefaultsStoreRegistry::HasInt(utTypeTag<int>, const std::wstring& section,
                                     const std::wstring& entry) const {
  return HasValue(section, entry, ValueType::DWord);
}

bool utDefaultsStoreRegistry::HasBool(utTypeTag<bool>, const std::wstring& section,
                                      const std::wstring& entry) const {
  // Flags share the DWORD type with integers, so an entry written by SetInt also counts as a
  // present flag.
  return HasValue(section, entry, ValueType::DWord);
}

bool utDefaultsStoreRegistry::HasDouble(utTypeTag<double>, const std::wstring& section,
                                        const std::wstring& entry) const {
  double value = 0;
  // Uses the same read as GetDouble and drops the number, so this is false in exactly the cases
  // where GetDouble falls back to its default.
  return ReadDouble(section, entry, value);
}

std::wstring utDefaultsStoreRegistry::GetString(const std::wstring& section,
                                                const std::wstring& entry,
                                                const std::wstring& defaultValue) const {
  const auto application = Application();
  // The cut is applied to the outcome of both branches, so a default with an embedded null is
  // shortened whether or not there is an application.
  return UpToNull(application ? application->GetProfileString(section, entry, defaultValue)
                              : defaultValue);
}

bool utDefaultsStoreRegistry::GetBool(const std::wstring& section, const std::wstring& entry,
                                      const bool& defaultValue) const {
  const auto application = Application();
  // The default travels as 1 or 0 and is turned back by the comparison, so a missing entry gives
  // it unchanged. Any stored number but 0 is true, for example 2.
  return application ? application->GetProfileInt(section, entry, defaultValue ? 1 : 0) != 0
                     : defaultValue;
}

int utDefaultsStoreRegistry::GetInt(const std::wstring& section, const std::wstring& entry,
                                    const int& defaultValue) const {
  const auto application = Application();
  return application ? application->GetProfileInt(section, entry, defaultValue) : defaultValue;
}

double utDefaultsStoreRegistry::GetDouble(const std::wstring& section, const std::wstring& entry,
                                          const double& defaultValue) const {
  double value = 0;
  return ReadDouble(section, entry, value) ? value : defaultValue;
}

bool utDefaultsStoreRegistry::SetString(const std::wstring& section, const std::wstring& entry,
                                        const std::wstring& value) {
  const auto application = Application();
  // False means either that there is no application or that the write itself failed; the caller
  // cannot tell which.
  return application && application->WriteProfileString(section, entry, value);
}

void utDefaultsStoreRegistry::SetBool(const std::wstring& section, const std::wstring& entry,
                                      const bool& value) {
  // Goes through SetInt so that the stored type is the DWORD that HasBool and GetBool look for.
  SetInt(section, entry, value ? 1 : 0);
}

void utDefaultsStoreRegistry::SetInt(const std::wstring& section, const std::wstring& entry,
                                     const int& value) {
  // Without an application the value is dropped silently, as there is no result to report it with.
  if (const auto application = Application()) application->WriteProfileInt(section, entry, value);
}

void utDefaultsStoreRegistry::SetDouble(const std::wstring& section, const std::wstring& entry,
                                        const double& value) {
  // 8 is stored as "8" and 1.5 as "1.5", with a point in every locale, and reading the text gives
  // the same double bit for bit. The result of SetString is not passed on, so a failed write goes
  // unnoticed here.
  SetString(section, entry, Utf8ToWide(FormatRoundTrip(value)));
}

std::wstring utDefaultsStoreRegistry::GetStringFrom(const std::wstring& keyName,
                                                    const std::wstring& section,
                                                    const std::wstring& entry,
                                                    const std::wstring& defaultValue,
                                                    bool& found) const {
  // A pointer from c_str is never null, so the helper's meaning of a null key name, the
  // application's own profile, cannot be reached from here.
  return utGetStringFrom(keyName.c_str(), section, entry, defaultValue, found);
}

uint32_t utDefaultsStoreRegistry::GetDWordFrom(const std::wstring& keyName,
                                               const std::wstring& section,
                                               const std::wstring& entry,
                                               const uint32_t& defaultValue, bool& found) const {
  // All three names are passed as C strings, so each ends at its first null character.
  return utGetDWordFrom(keyName.c_str(), section.c_str(), entry.c_str(), defaultValue, found);
}

bool utDefaultsStoreRegistry::ListStringValues(utTypeTag<std::wstring>,
                                               const std::wstring& keyName,
                                               const std::wstring& section,
                                               std::list<std::wstring>& names) const {
  return utListRegistryValues(keyName.c_str(), section.c_str(), names, ValueType::String);
}

bool utDefaultsStoreRegistry::ListDWordValues(utTypeTag<uint32_t>, const std::wstring& keyName,
                                              const std::wstring& section,
                                              std::list<std::wstring>& names) const {
  // Flags are stored as DWORD values too, so their names are listed along with those of the
  // integers.
  return utListRegistryValues(keyName.c_str(), section.c_str(), names, ValueType::DWord);
}

bool utDefaultsStoreRegistry::ListValues(const std::wstring& keyName, const std::wstring& section,
                                         std::list<std::wstring>& names) const {
  // With no type given, values of every type are listed.
  return utListRegistryValues(keyName.c_str(), section.c_str(), names);
}
