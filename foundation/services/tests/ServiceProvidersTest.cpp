// Registrations are process-wide: CTest runs every case in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/services/NullProductService.h"
#include "foundation/services/NullViewService.h"
#include "foundation/services/ServiceProviders.h"

namespace {

using namespace services;

// Overrides the name alone, so a test can tell an answer of the registered service from one
// inherited from the null service.
class NamedProduct : public detail::NullProductService {
 public:
  std::wstring GetProductName() const override { return L"Tester"; }
};

// Hands out its own product through a pointer that a test can set to null, to play a provider that
// is registered but has no service to offer.
class ProductProvider : public IProductServiceProvider {
 public:
  IProductService* GetProductService() override { return service; }
  IProductService* service = &product;
  NamedProduct product;
};

class ViewProvider : public IViewServiceProvider {
 public:
  IViewService* GetViewService() override { return &view; }
  detail::NullViewService view;
};

TEST(ServiceProviders, WithoutProvidersTheNullServicesAnswer) {
  EXPECT_EQ(GetProductService()->GetProductName(), L"DorvaneUK");
  // Compares addresses, not answers: the fallback must be the one shared null object.
  EXPECT_EQ(GetProductService(), detail::GetNullProductService());
  EXPECT_EQ(GetProductService(), GetProductService());
  EXPECT_EQ(detail::GetRegisteredMaterialBlockService(), nullptr);
  // The casts give the unrelated interface pointers one common type, which the braced list needs.
  for (const void* service :
       {static_cast<const void*>(GetContourService()),
        static_cast<const void*>(GetDocumentService()), static_cast<const void*>(GetModelService()),
        static_cast<const void*>(GetPreviewService()),
        static_cast<const void*>(GetRotaryModeService()),
        static_cast<const void*>(GetStatusBarUpdateService()),
        static_cast<const void*>(GetToolpathManagerService()),
        static_cast<const void*>(GetViewService())}) {
    EXPECT_NE(service, nullptr);
  }
  EXPECT_EQ(GetViewService(), GetViewService());
  EXPECT_FALSE(GetRotaryModeService()->GetFlag1());
  EXPECT_EQ(GetStatusBarUpdateService()->GetNumber6(), 3);
}

TEST(ServiceProviders, RegisteringAndClearing) {
  ProductProvider provider;
  // The registration refers to a local, so it has to be cleared before the test returns.
  SetProductServiceProvider(&provider);
  EXPECT_EQ(GetProductService(), &provider.product);
  EXPECT_EQ(GetProductService()->GetProductName(), L"Tester");
  EXPECT_EQ(GetProductService()->GetCompanyKey(), L"DorvaneUK") << "kept from the null service";

  // Changed without registering again: the next lookup sees it because the provider is asked anew
  // instead of its service being remembered.
  provider.service = nullptr;
  EXPECT_EQ(GetProductService(), detail::GetNullProductService())
      << "a provider without a service still leaves a service to call";

  provider.service = &provider.product;
  SetProductServiceProvider(nullptr);
  EXPECT_EQ(GetProductService(), detail::GetNullProductService());

  ViewProvider views;
  // Taken before registering, to show later that clearing brings back the very same null object.
  IViewService* const nullView = GetViewService();
  SetViewServiceProvider(&views);
  EXPECT_EQ(GetViewService(), &views.view);
  SetViewServiceProvider(nullptr);
  EXPECT_EQ(GetViewService(), nullView);
}

// Readers on other threads see either registration whole (run under ThreadSanitizer).
TEST(ServiceProviders, GettersOnOtherThreadsWhileTheHostRegisters) {
  ProductProvider provider;
  IProductService* const nullProduct = detail::GetNullProductService();
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  auto reader = [&] {
    while (!done) {
      IProductService* const service = GetProductService();
      // Only two addresses are legitimate while the registration flips; a reader that sees
      // anything else counts it.
      if (service != nullProduct && service != &provider.product) ++unexpected;
    }
  };
  std::thread first(reader), second(reader);
  for (int i = 0; i < 2000; ++i) {
    // Even rounds register the provider and odd ones clear it, so the last round, 1999, ends
    // cleared.
    SetProductServiceProvider(i % 2 ? nullptr : &provider);
  }
  // Leaves nothing registered whatever the number of rounds above.
  SetProductServiceProvider(nullptr);
  done = true;
  // Both readers must have finished before the provider and the counters they use by reference go
  // out of scope.
  first.join();
  second.join();
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
