/*
 * Ignores both notifications and answers false and 0, keeping no state.
 */
#include "foundation/services/NullPreviewService.h"

namespace services::detail {

void NullPreviewService::Notify1() {}
void NullPreviewService::Notify2() {}
bool NullPreviewService::GetFlag3() { return false; }
int NullPreviewService::GetNumber4() { return 0; }

}  // namespace services::detail
