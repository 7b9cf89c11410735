#pragma once
// The names that the product's identity gives to its folders, read from the registered product
// service (or the null one).

#include <string>

// "V12.0", then "_Beta" for a beta product, else "_Tools" for a tools product.
std::wstring VersionFolderName();
// "Quillet V12.3"; mode 1 puts 0 in place of the minor version ("Quillet V12.0"); "_Beta" follows
// when withBeta is set and the product is a beta.
std::wstring VersionedProductName(int mode, bool withBeta);
