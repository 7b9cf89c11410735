/*
 * Answers false to both flags and holds no state.
 */
#include "foundation/services/NullRotaryModeService.h"

namespace services::detail {

bool NullRotaryModeService::GetFlag1() { return false; }
bool NullRotaryModeService::GetFlag2() { return false; }

}  // namespace services::detail
