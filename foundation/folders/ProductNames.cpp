/*
 * Builds folder names from the product service that is registered at the moment of the call;
 * nothing is cached here, so a late registration shows at once.
 */
#include "foundation/folders/ProductNames.h"

#include "foundation/services/ServiceProviders.h"

namespace {

std::wstring VersionText(int major, int minor) {
  return L"V" + std::to_wstring(major) + L"." + std::to_wstring(minor);
}

}  // namespace

std::wstring VersionFolderName() {
  const services::IProductService& product = *services::GetProductService();
  std::wstring name = VersionText(product.GetMajorVersion(), product.GetMinorVersion());
  // Beta is tested first, so a product that is both beta and tools gets only "_Beta".
  if (product.IsBeta()) {
    name += L"_Beta";
  } else if (product.IsTools()) {
    name += L"_Tools";
  }
  return name;
}

std::wstring VersionedProductName(int mode, bool withBeta) {
  const services::IProductService& product = *services::GetProductService();
  std::wstring name = product.GetProductName() + L" " +
                      VersionText(product.GetMajorVersion(),
                                  mode == 1 ? 0 : product.GetMinorVersion());
  if (withBeta && product.IsBeta()) name += L"_Beta";
  return name;
}
