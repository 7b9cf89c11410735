#include "material/MaterialBlockService.h"

#include "foundation/services/ServiceProviders.h"
#include "material/NullMaterialBlockService.h"

namespace services {

IMaterialBlockService* GetMaterialBlockService() {
  if (IMaterialBlockService* registered = detail::GetRegisteredMaterialBlockService()) {
    return registered;
  }
  // Never destroyed, so that it outlives every caller, static destructors included.
  static detail::NullMaterialBlockService* const nullService =
      new detail::NullMaterialBlockService();
  return nullService;
}

}  // namespace services
