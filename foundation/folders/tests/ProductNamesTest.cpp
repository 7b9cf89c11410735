/*
 * Checks the folder names against a table of product identities, changing one registered product
 * between rows, and against the null identity. One world serves every row because the names are
 * read from the service on each call and not cached.
 */
#include <gtest/gtest.h>

#include "foundation/folders/ProductNames.h"
#include "foundation/folders/tests/FolderWorld.h"
#include "foundation/folders/utAppDataFolders.h"

namespace {

struct Identity {
  int minor;
  bool beta;
  bool tools;
  const wchar_t* versionFolder;
  const wchar_t* versionedName;      // mode 0, without "_Beta"
  const wchar_t* minorZeroWithBeta;  // mode 1, "_Beta" asked for
};

TEST(ProductNames, FromTheProductIdentity) {
  // A product that is both beta and tools gets _Beta alone, and minor 10 must come out whole, as
  // V12.10.
  const Identity identities[] = {
      {0, false, false, L"V12.0", L"Quillet V12.0", L"Quillet V12.0"},
      {3, false, false, L"V12.3", L"Quillet V12.3", L"Quillet V12.0"},
      {0, true, false, L"V12.0_Beta", L"Quillet V12.0", L"Quillet V12.0_Beta"},
      {0, true, true, L"V12.0_Beta", L"Quillet V12.0", L"Quillet V12.0_Beta"},
      {0, false, true, L"V12.0_Tools", L"Quillet V12.0", L"Quillet V12.0"},
      {10, false, false, L"V12.10", L"Quillet V12.10", L"Quillet V12.0"},
  };
  FolderWorld world;
  for (const Identity& identity : identities) {
    world.product.minor = identity.minor;
    world.product.beta = identity.beta;
    world.product.tools = identity.tools;
    SCOPED_TRACE(identity.versionFolder);
    EXPECT_EQ(VersionFolderName(), identity.versionFolder);
    EXPECT_EQ(VersionedProductName(0, false), identity.versionedName);
    EXPECT_EQ(VersionedProductName(1, true), identity.minorZeroWithBeta);
    FilePath path("/base");
    // Appends to path, so the name must follow /base as one more part.
    utFormatVersionedName(path, 1, true);
    EXPECT_EQ(path.ToWString(), std::wstring(L"/base/") + identity.minorZeroWithBeta);
  }
}

TEST(ProductNames, NullIdentity) {
  // Without registration the null service answers.
  FolderWorld world(false);
  EXPECT_EQ(VersionFolderName(), L"V0.0");
  EXPECT_EQ(VersionedProductName(0, true), L"DorvaneUK V0.0");
}

}  // namespace
