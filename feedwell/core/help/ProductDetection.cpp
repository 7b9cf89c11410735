/*
 * Walks the edition names in order and returns the first whose registry key has an InstallDir and
 * whose folder has a readable ProductInfo.ini. ReadProductInfo must run before
 * BuildProductVersionKey, which needs the name and major version it stores; the resulting key then
 * leads to the stored language. A failure at the first two steps moves on to the next edition,
 * while a failure at the later ones keeps the product with language enu.
 */
#include "feedwell/core/help/ProductDetection.h"

#include <exception>
#include <sstream>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "feedwell/core/help/RegistryText.h"
#include "platform/files/RegularFile.h"
#include "support/text/NumberText.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

const wchar_t kProductsKey[] = L"SOFTWARE\\Dorvane\\";

namespace {

// The installer writes a few lines.
constexpr std::size_t kMaxProductInfoBytes = 64 * 1024;

const wchar_t* const kEditions[] = {L"Plenor",    L"Gravix Pro",    L"Gravix Desktop",
                                    L"Kerfo Pro", L"Kerfo Desktop", L"Kerfo Laser Desktop"};

// Maps the identifier in ProductInfo.ini, which has no blanks, to the edition's registry name; the
// match is exact, case included.
const std::pair<const char*, const wchar_t*> kIdentifiers[] = {
    {"Plenor", L"Plenor"},
    {"GravixPro", L"Gravix Pro"},
    {"GravixDesktop", L"Gravix Desktop"},
    {"KerfoPro", L"Kerfo Pro"},
    {"KerfoDesktop", L"Kerfo Desktop"},
    {"KerfoLaserDesktop", L"Kerfo Laser Desktop"},
};

}  // namespace

InstalledProduct DetectInstalledProduct() {
  for (const wchar_t* edition : kEditions) {
    const std::optional<std::wstring> folder =
        ReadRegistryText(std::wstring(kProductsKey) + edition, L"InstallDir");
    if (!folder) continue;
    InstalledProduct product;
    product.installFolder = FilePath(*folder);
    product.language = "enu";
    if (!ReadProductInfo(product)) continue;
    if (BuildProductVersionKey(kProductsKey, product)) {
      if (const auto language = ReadRegistryText(product.versionKey + L"\\LastRun", L"Lang")) {
        product.language = WideToUtf8(*language);
      }
    }
    return product;
  }
  return {};
}

bool ReadProductInfo(InstalledProduct& product) {
  FilePath file = product.installFolder;
  file.Append("ProductInfo.ini");
  std::string text;
  std::string whyNot;
  boost::property_tree::ptree ini;
  try {
    // Only a regular file is opened: a FIFO in its place would hold the look-up for ever.
    if (platform::ReadRegularFile(file.ToUtf8(), kMaxProductInfoBytes, text, whyNot) != platform::FileRead::Read) {
      return false;
    }
    std::istringstream stream(text);
    boost::property_tree::ini_parser::read_ini(stream, ini);
  } catch (const std::exception&) {
    return false;
  }
  const std::string name = ini.get<std::string>("ProductInfo.product_name", "");
  if (name.empty()) return false;
  const std::vector<std::string> parts =
      SplitString(ini.get<std::string>("ProductInfo.product_version", ""), ".");
  // Parts after the second are ignored: 11.0.2 gives 11 and 0, while 11 alone is refused.
  if (parts.size() < 2) return false;
  int major = 0;
  int minor = 0;
  if (!ParseLeadingNumber(parts[0], major) || !ParseLeadingNumber(parts[1], minor)) return false;
  // The record is filled only after both numbers parse, so on false the caller's name and version
  // are unchanged.
  product.productName = name;
  product.majorVersion = major;
  product.minorVersion = minor;
  return true;
}

bool BuildProductVersionKey(const std::wstring& baseKey, InstalledProduct& product) {
  for (const auto& [identifier, edition] : kIdentifiers) {
    if (product.productName == identifier) {
      // GravixPro with major version 11 gives the base key followed by Gravix ProV11, with no
      // blank before the V.
      product.versionKey = baseKey + edition + L"V" + std::to_wstring(product.majorVersion);
      return true;
    }
  }
  return false;
}
