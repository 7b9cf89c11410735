/*
 * Writes to the store and folder the values and file that DetectInstalledProduct reads, so a test
 * can stage editions that qualify or fail.
 */
#include "feedwell/core/help/tests/InstalledProducts.h"

#include <gtest/gtest.h>

#include "feedwell/core/help/ProductDetection.h"
#include "platform/registry/RegistryKey.h"
#include "support/text/TextConversions.h"

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;

std::string InstalledProducts::Install(const std::wstring& edition, const char* identifier,
                                       const char* version) {
  const std::string folder = (folders_.Path() / WideToUtf8(edition)).string();
  // A null version leaves out the file but still registers the folder below, which gives an
  // edition that detection skips.
  if (version != nullptr) {
    folders_.WriteFile(WideToUtf8(edition) + "/ProductInfo.ini",
                       std::string("[ProductInfo]\nproduct_name=") + identifier + "\nproduct_version=" +
                           version + "\n");
  }
  SetValue(kProductsKey + edition, L"InstallDir", Utf8ToWide(folder));
  return folder;
}

void InstalledProducts::SetValue(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
  Key created;
  // ASSERT_EQ leaves only this void function, so after a failed write Install still returns its
  // folder.
  ASSERT_EQ(Key::Create(Root::CurrentUser, key, Access::ReadWrite, created), Result::Success);
  ASSERT_EQ(created.SetString(name, value), Result::Success);
}

void InstalledProducts::SetLanguage(const std::wstring& versionKey, const std::wstring& language) {
  SetValue(versionKey + L"\\LastRun", L"Lang", language);
}
