#pragma once
// A private set of the system's folders for the folder tests: the machine-wide application
// data and documents folders and the user's home live in a temporary folder, and a product
// service with a settable identity is registered. Folder paths are process-wide and kept once
// computed: a new world forgets them, so that every case starts as a fresh process does.

#include <string>

#include "foundation/services/NullProductService.h"
#include "foundation/services/ServiceProviders.h"
#include "support/path/FilePath.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

class TestProduct : public services::detail::NullProductService,
                    public services::IProductServiceProvider {
 public:
  std::wstring GetProductName() const override { return name; }
  int GetMajorVersion() const override { return major; }
  int GetMinorVersion() const override { return minor; }
  bool IsBeta() const override { return beta; }
  bool IsTools() const override { return tools; }
  services::IProductService* GetProductService() override { return this; }

  std::wstring name = L"Quillet";
  int major = 12;
  int minor = 0;
  bool beta = false;
  bool tools = false;
};

class FolderWorld {
 public:
  // With register set, the product is registered until destruction.
  explicit FolderWorld(bool registerProduct = true);
  ~FolderWorld();

  FolderWorld(const FolderWorld&) = delete;
  FolderWorld& operator=(const FolderWorld&) = delete;

  FilePath AppData() const { return Below("common-appdata"); }
  FilePath Documents() const { return Below("common-documents"); }
  FilePath PersonalDocuments() const { return Below("home/Documents"); }
  FilePath Below(const std::string& relative) const;
  // Creates the folder with its parents.
  static FilePath Make(const FilePath& folder);
  static bool IsFolder(const FilePath& path) { return path.GetKind() == FilePath::kDirectory; }

  TestProduct product;

 private:
  TemporaryFolder temp_;
  ScopedEnvironment environment_;
};
