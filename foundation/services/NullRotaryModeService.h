#pragma once
// The rotary mode of a host that registered none: off.

#include "foundation/services/IRotaryModeService.h"

namespace services::detail {

class NullRotaryModeService : public IRotaryModeService {
 public:
  bool GetFlag1() override;
  bool GetFlag2() override;
};

}  // namespace services::detail
