/*
 * Ignores its notifications and answers false; GetNumber6 is not overridden, so it gives the
 * interface's 3.
 */
#include "foundation/services/NullStatusBarUpdateService.h"

namespace services::detail {

void NullStatusBarUpdateService::Notify1() {}
void NullStatusBarUpdateService::Notify2() {}
void NullStatusBarUpdateService::Notify3() {}
void NullStatusBarUpdateService::Notify4() {}
bool NullStatusBarUpdateService::GetFlag5() { return false; }

}  // namespace services::detail
