#pragma once
// The views of a host that registered none: nothing to update.

#include "foundation/services/IViewService.h"

namespace services::detail {

class NullViewService : public IViewService {
 public:
  void Notify1() override;
  void Notify2() override;
  void Notify3() override;
  void Notify4() override;
  void Notify5() override;
};

}  // namespace services::detail
