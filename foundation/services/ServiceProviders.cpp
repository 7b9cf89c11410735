/*
 * Keeps one atomic provider pointer per kind of service and turns it into a usable service on
 * request. A setter stores the host's pointer in that kind's slot; a getter loads it, asks the
 * provider for its service and falls back to a null service if either is missing. Nothing is
 * cached between calls, so a changed registration shows at the next getter call. The material
 * block is the exception: its slot is read without a fallback.
 */
#include "foundation/services/ServiceProviders.h"

#include <atomic>

#include "foundation/services/NullContourService.h"
#include "foundation/services/NullDocumentService.h"
#include "foundation/services/NullModelService.h"
#include "foundation/services/NullPreviewService.h"
#include "foundation/services/NullProductService.h"
#include "foundation/services/NullRotaryModeService.h"
#include "foundation/services/NullStatusBarUpdateService.h"
#include "foundation/services/NullToolpathManagerService.h"
#include "foundation/services/NullViewService.h"

namespace services {
namespace {

// One kind's registered provider and the provider operation that yields its service. Constant-
// initialised, so a provider registered during static construction is never overwritten.
template <typename Provider, typename Service, Service* (Provider::*Operation)()>
class ProviderSlot {
 public:
  // Replaces any earlier provider without deleting or notifying it; null empties the slot.
  void Set(Provider* provider) { provider_.store(provider); }

  // The provider's service, null without a provider or when the provider has none.
  Service* Registered() const {
    // Loaded once, so the null test and the call use the same pointer even if Set runs in between.
    // The copy does not keep the provider alive.
    Provider* const provider = provider_.load();
    // The operation is a pointer to a virtual member, so the call reaches the host's override. It
    // runs on every request, so a provider may answer differently each time.
    return provider ? (provider->*Operation)() : nullptr;
  }

  // Both gaps end at the fallback: no provider, or a provider that answers null. The fallback is a
  // reference, so the result is never null.
  Service* Get(Service& fallback) const {
    Service* const service = Registered();
    return service ? service : &fallback;
  }

 private:
  std::atomic<Provider*> provider_{nullptr};
};

// A null service created on first use and never destroyed.
template <typename NullService>
NullService& NullInstance() {
  // Initialisation of a local static runs once even when threads race to the first call. Only the
  // pointer is static; the object stays on the heap with no destructor run at exit. Each null type
  // gets its own single instance.
  static NullService* const instance = new NullService();
  return *instance;
}

// The provider operation is part of the slot's type, so pairing a slot with an operation of
// another service fails to compile.
ProviderSlot<IProductServiceProvider, IProductService,
             &IProductServiceProvider::GetProductService>
    productSlot;
ProviderSlot<IContourServiceProvider, IContourService,
             &IContourServiceProvider::GetContourService>
    contourSlot;
ProviderSlot<IDocumentServiceProvider, IDocumentService,
             &IDocumentServiceProvider::GetDocumentService>
    documentSlot;
// Read only through Registered, since no null material-block service is available here to serve as
// a fallback.
ProviderSlot<IMaterialBlockServiceProvider, IMaterialBlockService,
             &IMaterialBlockServiceProvider::GetMaterialBlockService>
    materialBlockSlot;
ProviderSlot<IModelServiceProvider, IModelService, &IModelServiceProvider::GetModelService>
    modelSlot;
ProviderSlot<IPreviewServiceProvider, IPreviewService,
             &IPreviewServiceProvider::GetPreviewService>
    previewSlot;
ProviderSlot<IRotaryModeServiceProvider, IRotaryModeService,
             &IRotaryModeServiceProvider::GetRotaryModeService>
    rotaryModeSlot;
ProviderSlot<IStatusBarUpdateServiceProvider, IStatusBarUpdateService,
             &IStatusBarUpdateServiceProvider::GetStatusBarUpdateService>
    statusBarUpdateSlot;
ProviderSlot<IToolpathManagerServiceProvider, IToolpathManagerService,
             &IToolpathManagerServiceProvider::GetToolpathManagerService>
    toolpathManagerSlot;
ProviderSlot<IViewServiceProvider, IViewService, &IViewServiceProvider::GetViewService> viewSlot;

// Constant-initialised and trivially destructible: there from the start, never destroyed.
detail::NullRotaryModeService nullRotaryModeService;

}  // namespace

// A service pointer obtained earlier is not recalled when the registration changes, so callers do
// better to ask the getter again than to hold on to one.
void SetProductServiceProvider(IProductServiceProvider* provider) { productSlot.Set(provider); }
void SetContourServiceProvider(IContourServiceProvider* provider) { contourSlot.Set(provider); }
void SetDocumentServiceProvider(IDocumentServiceProvider* provider) {
  documentSlot.Set(provider);
}
void SetMaterialBlockServiceProvider(IMaterialBlockServiceProvider* provider) {
  materialBlockSlot.Set(provider);
}
void SetModelServiceProvider(IModelServiceProvider* provider) { modelSlot.Set(provider); }
void SetPreviewServiceProvider(IPreviewServiceProvider* provider) { previewSlot.Set(provider); }
void SetRotaryModeServiceProvider(IRotaryModeServiceProvider* provider) {
  rotaryModeSlot.Set(provider);
}
void SetStatusBarUpdateServiceProvider(IStatusBarUpdateServiceProvider* provider) {
  statusBarUpdateSlot.Set(provider);
}
void SetToolpathManagerServiceProvider(IToolpathManagerServiceProvider* provider) {
  toolpathManagerSlot.Set(provider);
}
void SetViewServiceProvider(IViewServiceProvider* provider) { viewSlot.Set(provider); }

IProductService* GetProductService() {
  // Takes its fallback from GetNullProductService, so that comparing the two addresses stays
  // meaningful.
  return productSlot.Get(*detail::GetNullProductService());
}
IContourService* GetContourService() {
  // The argument is evaluated first, so the null service is created on the first call even when a
  // provider is registered. The other getters built on NullInstance do the same.
  return contourSlot.Get(NullInstance<detail::NullContourService>());
}
IDocumentService* GetDocumentService() {
  return documentSlot.Get(NullInstance<detail::NullDocumentService>());
}
IModelService* GetModelService() { return modelSlot.Get(NullInstance<detail::NullModelService>()); }
IPreviewService* GetPreviewService() {
  return previewSlot.Get(NullInstance<detail::NullPreviewService>());
}
// Falls back to the namespace-scope object instead of NullInstance, so this getter allocates
// nothing.
IRotaryModeService* GetRotaryModeService() { return rotaryModeSlot.Get(nullRotaryModeService); }
IStatusBarUpdateService* GetStatusBarUpdateService() {
  return statusBarUpdateSlot.Get(NullInstance<detail::NullStatusBarUpdateService>());
}
IToolpathManagerService* GetToolpathManagerService() {
  return toolpathManagerSlot.Get(NullInstance<detail::NullToolpathManagerService>());
}
IViewService* GetViewService() { return viewSlot.Get(NullInstance<detail::NullViewService>()); }

namespace detail {

// Gives the same address on every call, because NullInstance holds one object per type.
IProductService* GetNullProductService() { return &NullInstance<NullProductService>(); }

IMaterialBlockService* GetRegisteredMaterialBlockService() {
  // Null covers two cases the caller cannot tell apart: nothing registered, or a provider without
  // a service.
  return materialBlockSlot.Registered();
}

}  // namespace detail

}  // namespace services
