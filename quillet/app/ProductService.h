#pragma once
// The dialog program's product identity, "Quillet" 12.0.0.5, which names its folders. While it
// lives it may be the process's product service provider; its destructor clears the provider.

#include "foundation/services/IProductService.h"
#include "foundation/services/NullProductService.h"

class ProductService : public services::IProductServiceProvider, public services::detail::NullProductService {
 public:
  ~ProductService() override;

  services::IProductService* GetProductService() override;

  std::wstring GetProductName() const override;
  int GetMajorVersion() const override;
  // The third version number followed by the decimal digits of the fourth.
  int GetCombinedVersionNumber() const override;
  int GetMinorVersion() const override;
  int GetThirdVersionNumber() const override;
  int GetFourthVersionNumber() const override;
};
