#pragma once
// The signal parts of the application logger and its targets.

#include <memory>

#include "foundation/applog/DeliveryGate.h"
#include "foundation/signals/Receiver.h"
#include "foundation/signals/Sender.h"

namespace utLoggerDetail {

class utLoggerImpl : public cb::Sender {};

class utLogTargetImpl : public cb::Receiver {
 public:
  // Closed before the receiver disconnects, so that no delivery starts while the target goes.
  ~utLogTargetImpl() override { CloseGate(); }
  void CloseGate() {
    if (gate) gate->Close();
  }

  // The gate of the target's current attachment; each attachment has its own.
  std::shared_ptr<DeliveryGate> gate;
};

}  // namespace utLoggerDetail
