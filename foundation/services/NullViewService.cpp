/*
 * Ignores all five notifications, so callers can send them without testing for a host.
 */
#include "foundation/services/NullViewService.h"

namespace services::detail {

void NullViewService::Notify1() {}
void NullViewService::Notify2() {}
void NullViewService::Notify3() {}
void NullViewService::Notify4() {}
void NullViewService::Notify5() {}

}  // namespace services::detail
