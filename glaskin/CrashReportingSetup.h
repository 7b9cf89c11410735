#pragma once
// Glaskin's crash reporting, set up before its entry point: the product identity that names its
// folders, the crash SDK's report folder (the product's Logs folder, made only when a crash needs it)
// and the crash reporter itself.

#include "foundation/services/NullProductService.h"
#include "foundation/services/ServiceProviders.h"

class GlaskinProductService : public services::detail::NullProductService,
                              public services::IProductServiceProvider {
 public:
  // Registers itself as the process's product identity; the destructor clears the registration.
  GlaskinProductService();
  ~GlaskinProductService() override;

  std::wstring GetProductName() const override;
  int GetMajorVersion() const override;
  int GetMinorVersion() const override;
  int GetThirdVersionNumber() const override;
  int GetFourthVersionNumber() const override;
  services::IProductService* GetProductService() override { return this; }
};

void InitCrashReporting();
