#pragma once
// The previews of a host that registered none: nothing is shown.

#include "foundation/services/IPreviewService.h"

namespace services::detail {

class NullPreviewService : public IPreviewService {
 public:
  void Notify1() override;
  void Notify2() override;
  bool GetFlag3() override;
  int GetNumber4() override;
};

}  // namespace services::detail
