#pragma once
// Installs design products for a test: their "InstallDir" and "LastRun\Lang" registry values in a
// temporary registry store, and their install folders with "ProductInfo.ini".

#include <string>

#include "testing/TemporaryFolder.h"
#include "testing/TemporaryRegistry.h"

class InstalledProducts {
 public:
  // Writes the edition's "InstallDir" (a fresh folder below Folders()) and, unless version is null,
  // its "ProductInfo.ini"; answers the install folder.
  std::string Install(const std::wstring& edition, const char* identifier, const char* version);
  void SetValue(const std::wstring& key, const std::wstring& name, const std::wstring& value);
  void SetLanguage(const std::wstring& versionKey, const std::wstring& language);

  const TemporaryFolder& Folders() const { return folders_; }

 private:
  TemporaryRegistry registry_;
  TemporaryFolder folders_;
};
