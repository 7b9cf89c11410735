/*
 * Answers identity queries with fixed numbers and a fixed name, and clears the provider on
 * destruction.
 */
#include "quillet/app/ProductService.h"

#include "foundation/services/ServiceProviders.h"

ProductService::~ProductService() { services::SetProductServiceProvider(nullptr); }

services::IProductService* ProductService::GetProductService() { return this; }

std::wstring ProductService::GetProductName() const { return L"Quillet"; }

int ProductService::GetMajorVersion() const { return 12; }

int ProductService::GetCombinedVersionNumber() const {
  const int fourth = GetFourthVersionNumber();
  // Grows to a power of ten with one zero per digit of the fourth number: 5 gives 10, and 0 * 10 +
  // 5 is 5.
  int scale = 10;
  for (int rest = fourth / 10; rest > 0; rest /= 10) scale *= 10;
  return GetThirdVersionNumber() * scale + fourth;
}

int ProductService::GetMinorVersion() const { return 0; }

int ProductService::GetThirdVersionNumber() const { return 0; }

int ProductService::GetFourthVersionNumber() const { return 5; }
