#pragma once
// The host's material-block service: the registered provider's (see ServiceProviders.h), else
// the null service, made on first use and, like every null service, never destroyed. Never null.

#include "foundation/services/IMaterialBlockService.h"

namespace services {

IMaterialBlockService* GetMaterialBlockService();

}  // namespace services
