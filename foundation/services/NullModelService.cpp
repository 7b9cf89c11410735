/*
 * Answers with false flags and with pairs whose two pointers are both null, so callers must test
 * each pointer.
 */
#include "foundation/services/NullModelService.h"

namespace services::detail {

ObjectPair NullModelService::GetObjects1() { return {nullptr, nullptr}; }
bool NullModelService::GetFlag2() { return false; }
void NullModelService::Notify3() {}
bool NullModelService::GetFlag4() { return false; }
ObjectPair NullModelService::GetObjects5() { return {nullptr, nullptr}; }

}  // namespace services::detail
