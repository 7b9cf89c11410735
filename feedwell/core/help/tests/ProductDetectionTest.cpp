/*
 * Tests detection in steps and then as a whole. The ProductInfo tests feed ReadProductInfo files
 * in temporary folders, ProductVersionKey checks the identifier table alone, and the
 * ProductDetection tests run DetectInstalledProduct on editions staged through InstalledProducts.
 * That object has to exist before detection runs, since it holds the temporary registry store and
 * the folders the registry values point to.
 */
#include "feedwell/core/help/ProductDetection.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "feedwell/core/help/tests/InstalledProducts.h"
#include "platform/registry/RegistryKey.h"
#include "testing/TemporaryFolder.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;

TEST(ProductInfo, ReadsNameAndVersion) {
  struct Case {
    const char* ini;
    bool ok;
    const char* name;
    int major;
    int minor;
  };
  // A number is read from the start of each part, so 3beta counts as 3 while v11 and x fail.
  // 99999999999 does not fit an int, and the section with no closing bracket makes the INI parser
  // throw, which ReadProductInfo turns into false.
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
    // On false the record holds no name or version to compare.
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
  // First the folder exists without the file, now the folder itself is missing as well.
  product.installFolder.Append("absent");
  EXPECT_FALSE(ReadProductInfo(product));
}

// Only a regular file is read: a FIFO in its place, which would hold the look-up for ever, or a
// device, gives no product at once.
TEST(ProductInfo, WhatIsNotARegularFileIsNotOpened) {
  TemporaryFolder folder;
  InstalledProduct product;
  product.installFolder = FilePath(folder.Native());
  ASSERT_EQ(::mkfifo((folder.Native() + "/ProductInfo.ini").c_str(), 0600), 0);
  EXPECT_FALSE(ReadProductInfo(product));
  // The FIFO has to go first, or the link could not take its name.
  boost::filesystem::remove(folder.Path() / "ProductInfo.ini");
  boost::filesystem::create_symlink("/dev/zero", folder.Path() / "ProductInfo.ini");
  EXPECT_FALSE(ReadProductInfo(product));
}

TEST(ProductVersionKey, FromTheIdentifierTable) {
  struct Case {
    const char* identifier;
    bool ok;
    const wchar_t* key;
  };
  // The last two fail because the match is exact: plenor differs in case, and Gravix Pro is the
  // edition's registry name, not its identifier.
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
    // A failed look-up leaves versionKey empty, as it was.
    EXPECT_EQ(product.versionKey, c.key) << c.identifier;
  }
}

TEST(ProductDetection, NothingInstalledGivesTheEmptyRecord) {
  // Nothing is installed through it, but its temporary store has to be in place for detection to
  // find no edition.
  InstalledProducts products;
  const InstalledProduct product = DetectInstalledProduct();
  EXPECT_TRUE(product.productName.empty());
  EXPECT_TRUE(product.installFolder.IsEmpty());
  EXPECT_TRUE(product.language.empty());
  EXPECT_EQ(product.majorVersion, 0);
}

TEST(ProductDetection, FirstEditionInListOrderWins) {
  InstalledProducts products;
  // Kerfo Pro is installed first, so the list order and not the order of installing decides.
  products.Install(L"Kerfo Pro", "KerfoPro", "10.5");
  const std::string plenor = products.Install(L"Plenor", "Plenor", "11.0.2");
  const InstalledProduct product = DetectInstalledProduct();
  EXPECT_EQ(product.productName, "Plenor");
  EXPECT_EQ(product.installFolder.ToUtf8(), plenor);
  EXPECT_EQ(product.versionKey, L"SOFTWARE\\Dorvane\\PlenorV11");
  EXPECT_EQ(product.language, "enu");
  EXPECT_EQ(product.majorVersion, 11);
  EXPECT_EQ(product.minorVersion, 0);
}

TEST(ProductDetection, EditionsThatDoNotQualifyAreSkipped) {
  // The first three have a folder and fail in ReadProductInfo; the next two fail in
  // ReadRegistryText already.
  InstalledProducts products;
  products.Install(L"Plenor", "Plenor", nullptr);               // no ProductInfo.ini
  products.Install(L"Gravix Pro", "GravixPro", "11");           // one version part
  products.Install(L"Gravix Desktop", "GravixDesktop", "");     // empty version
  // 512 units and the terminator take 1026 bytes, more than the 1024 that ReadRegistryText reads
  // into; 511 units would fit.
  products.SetValue(L"SOFTWARE\\Dorvane\\Kerfo Pro", L"InstallDir", std::wstring(512, L'x'));  // too long
  Key number;
  ASSERT_EQ(Key::Create(Root::CurrentUser, L"SOFTWARE\\Dorvane\\Kerfo Desktop", Access::ReadWrite, number),
            Result::Success);
  ASSERT_EQ(number.SetDWord(L"InstallDir", 7), Result::Success);  // not a string
  // The last edition in the list, so detection has to pass over all five before it.
  const std::string laser = products.Install(L"Kerfo Laser Desktop", "KerfoLaserDesktop", "9.5");
  const InstalledProduct product = DetectInstalledProduct();
  EXPECT_EQ(product.productName, "KerfoLaserDesktop");
  EXPECT_EQ(product.installFolder.ToUtf8(), laser);
  EXPECT_EQ(product.majorVersion, 9);
  EXPECT_EQ(product.minorVersion, 5);
}

TEST(ProductDetection, LanguageFromLastRunOrEnu) {
  InstalledProducts products;
  products.Install(L"Gravix Pro", "GravixPro", "11.2");
  EXPECT_EQ(DetectInstalledProduct().language, "enu");
  // The LastRun key now exists without Lang, which leaves the default in place.
  products.SetValue(L"SOFTWARE\\Dorvane\\Gravix ProV11\\LastRun", L"Other", L"x");  // no "Lang"
  EXPECT_EQ(DetectInstalledProduct().language, "enu");
  products.SetLanguage(L"SOFTWARE\\Dorvane\\Gravix ProV11", L"deu");
  EXPECT_EQ(DetectInstalledProduct().language, "deu");
  // Major version 11 leads to the key ending in V11, so the V10 value is not read.
  products.SetLanguage(L"SOFTWARE\\Dorvane\\Gravix ProV10", L"fra");  // another version's key
  EXPECT_EQ(DetectInstalledProduct().language, "deu");
}

TEST(ProductDetection, UnknownIdentifierStillCountsAsFound) {
  InstalledProducts products;
  products.Install(L"Plenor", "SomethingNew", "12.1");
  // This value is stored but not read: without a known identifier there is no version key, and the
  // language stays enu.
  products.SetLanguage(L"SOFTWARE\\Dorvane\\PlenorV12", L"deu");
  const InstalledProduct product = DetectInstalledProduct();
  EXPECT_EQ(product.productName, "SomethingNew");
  EXPECT_TRUE(product.versionKey.empty());
  EXPECT_EQ(product.language, "enu");
}

}  // namespace
