#pragma once
// The signal parts of the application logger and its targets.

#include "foundation/signals/Receiver.h"
#include "foundation/signals/Sender.h"

namespace utLoggerDetail {

class utLoggerImpl : public cb::Sender {};

class utLogTargetImpl : public cb::Receiver {};

}  // namespace utLoggerDetail
