#pragma once
// The status bar of a host that registered none: nothing is shown.

#include "foundation/services/IStatusBarUpdateService.h"

namespace services::detail {

// Keeps the interface's own GetNumber6.
class NullStatusBarUpdateService : public IStatusBarUpdateService {
 public:
  void Notify1() override;
  void Notify2() override;
  void Notify3() override;
  void Notify4() override;
  bool GetFlag5() override;
};

}  // namespace services::detail
