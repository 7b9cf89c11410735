#pragma once
// The model of a host that registered none: no objects, nothing to do.

#include "foundation/services/IModelService.h"

namespace services::detail {

class NullModelService : public IModelService {
 public:
  ObjectPair GetObjects1() override;
  bool GetFlag2() override;
  void Notify3() override;
  bool GetFlag4() override;
  ObjectPair GetObjects5() override;
};

}  // namespace services::detail
