#pragma once
// The process-wide registration of the host's service providers. A host registers a provider
// for each kind of service it offers; the getters answer with the registered provider's service
// or, when none is registered (or the provider has none), with the kind's null service, which
// answers with neutral values and does nothing. So a getter never answers null.
//
// The service layer never deletes a provider: the host clears a registration (null) before its
// provider dies. Registration belongs on the main thread while no other thread asks; the stored
// pointers are atomic, so a getter never sees a torn value. The null services are never
// destroyed, so they outlive every caller, static destructors included.

#include "foundation/services/IContourService.h"
#include "foundation/services/IDocumentService.h"
#include "foundation/services/IMaterialBlockService.h"
#include "foundation/services/IModelService.h"
#include "foundation/services/IPreviewService.h"
#include "foundation/services/IProductService.h"
#include "foundation/services/IRotaryModeService.h"
#include "foundation/services/IStatusBarUpdateService.h"
#include "foundation/services/IToolpathManagerService.h"
#include "foundation/services/IViewService.h"

namespace services {

void SetProductServiceProvider(IProductServiceProvider* provider);
void SetContourServiceProvider(IContourServiceProvider* provider);
void SetDocumentServiceProvider(IDocumentServiceProvider* provider);
void SetMaterialBlockServiceProvider(IMaterialBlockServiceProvider* provider);
void SetModelServiceProvider(IModelServiceProvider* provider);
void SetPreviewServiceProvider(IPreviewServiceProvider* provider);
void SetRotaryModeServiceProvider(IRotaryModeServiceProvider* provider);
void SetStatusBarUpdateServiceProvider(IStatusBarUpdateServiceProvider* provider);
void SetToolpathManagerServiceProvider(IToolpathManagerServiceProvider* provider);
void SetViewServiceProvider(IViewServiceProvider* provider);

IProductService* GetProductService();
IContourService* GetContourService();
IDocumentService* GetDocumentService();
IModelService* GetModelService();
IPreviewService* GetPreviewService();
IRotaryModeService* GetRotaryModeService();
IStatusBarUpdateService* GetStatusBarUpdateService();
IToolpathManagerService* GetToolpathManagerService();
IViewService* GetViewService();

namespace detail {

// The null product service that GetProductService answers without a provider; comparing with it
// tells a registered identity from the null one.
IProductService* GetNullProductService();

// The registered provider's material-block service, null without one. GetMaterialBlockService,
// which comes with the material block, falls back from it to the null material-block service.
IMaterialBlockService* GetRegisteredMaterialBlockService();

}  // namespace detail

}  // namespace services
