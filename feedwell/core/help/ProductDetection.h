#pragma once
// Finds the installed design product through the registry store and its "ProductInfo.ini".

#include <string>

#include "feedwell/core/help/InstalledProduct.h"

// The registry key below which the design products keep their settings.
extern const wchar_t kProductsKey[];

// The first installed edition in the order Plenor, Gravix Pro, Gravix Desktop, Kerfo Pro, Kerfo
// Desktop, Kerfo Laser Desktop; the empty record when none is.
InstalledProduct DetectInstalledProduct();

// Reads product_name and product_version of section "ProductInfo" in the install folder's
// "ProductInfo.ini"; false when the file is missing or unreadable, the name is empty or the version
// has fewer than two numbers.
bool ReadProductInfo(InstalledProduct& product);

// Sets versionKey to base key + edition key name + "V" + major version; false when the product
// identifier is not a known one.
bool BuildProductVersionKey(const std::wstring& baseKey, InstalledProduct& product);
