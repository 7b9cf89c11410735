#include "feedwell/core/help/ProductDetection.h"

#include <gtest/gtest.h>

#include "testing/TemporaryFolder.h"

namespace {

TEST(ProductInfo, ReadsNameAndVersion) {
  struct Case {
    const char* ini;
    bool ok;
    const char* name;
    int major;
    int minor;
  };
  const Case cases[] = {
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version=11.0.2\n", true, "Plenor", 11, 0},
      {"[ProductInfo]\nproduct_name = KerfoPro\nproduct_version = 9.5\n", true, "KerfoPro", 9, 5},
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version= 12.3beta\n", true, "Plenor", 12, 3},
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version=11\n", false, "", 0, 0},
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version=\n", false, "", 0, 0},
      {"[ProductInfo]\nproduct_name=Plenor\n", false, "", 0, 0},
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version=v11.0\n", false, "", 0, 0},
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version=11.x\n", false, "", 0, 0},
      {"[ProductInfo]\nproduct_name=Plenor\nproduct_version=99999999999.0\n", false, "", 0, 0},
      {"[ProductInfo]\nproduct_version=11.0\n", false, "", 0, 0},
      {"[Other]\nproduct_name=Plenor\nproduct_version=11.0\n", false, "", 0, 0},
      {"[ProductInfo\nproduct_name=Plenor\n", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    TemporaryFolder folder;
    folder.WriteFile("ProductInfo.ini", c.ini);
    InstalledProduct product;
    product.installFolder = FilePath(folder.Native());
    ASSERT_EQ(ReadProductInfo(product), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(product.productName, c.name);
    EXPECT_EQ(product.majorVersion, c.major);
    EXPECT_EQ(product.minorVersion, c.minor);
  }
}

TEST(ProductInfo, MissingFileOrFolder) {
  TemporaryFolder folder;
  InstalledProduct product;
  product.installFolder = FilePath(folder.Native());
  EXPECT_FALSE(ReadProductInfo(product));
  product.installFolder.Append("absent");
  EXPECT_FALSE(ReadProductInfo(product));
}

TEST(ProductVersionKey, FromTheIdentifierTable) {
  struct Case {
    const char* identifier;
    bool ok;
    const wchar_t* key;
  };
  const Case cases[] = {
      {"Plenor", true, L"SOFTWARE\\Dorvane\\PlenorV11"},
      {"GravixPro", true, L"SOFTWARE\\Dorvane\\Gravix ProV11"},
      {"GravixDesktop", true, L"SOFTWARE\\Dorvane\\Gravix DesktopV11"},
      {"KerfoPro", true, L"SOFTWARE\\Dorvane\\Kerfo ProV11"},
      {"KerfoDesktop", true, L"SOFTWARE\\Dorvane\\Kerfo DesktopV11"},
      {"KerfoLaserDesktop", true, L"SOFTWARE\\Dorvane\\Kerfo Laser DesktopV11"},
      {"plenor", false, L""},
      {"Gravix Pro", false, L""},
  };
  for (const Case& c : cases) {
    InstalledProduct product;
    product.productName = c.identifier;
    product.majorVersion = 11;
    EXPECT_EQ(BuildProductVersionKey(kProductsKey, product), c.ok) << c.identifier;
    EXPECT_EQ(product.versionKey, c.key) << c.identifier;
  }
}

}  // namespace
