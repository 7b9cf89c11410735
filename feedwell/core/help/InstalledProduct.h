#pragma once
// The installed design product whose help pages Feedwell shows.

#include <cstdint>
#include <string>

#include "support/path/FilePath.h"

struct InstalledProduct {
  FilePath installFolder;
  // Registry path of the product's version key, e.g. SOFTWARE\Dorvane\Gravix ProV11; empty when
  // the product identifier is not a known one.
  std::wstring versionKey;
  // The user's language code; "enu" when the product is found but no language is stored.
  std::string language;
  // The identifier from "ProductInfo.ini"; empty when no product was found.
  std::string productName;
  std::int32_t majorVersion = 0;
  std::int32_t minorVersion = 0;
};
