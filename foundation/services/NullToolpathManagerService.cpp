/*
 * Answers toolpath queries with zeros, nil GUIDs and an empty list, keeping no state. The flags
 * are not uniform: GetFlag15 is false while the others are true.
 */
#include "foundation/services/NullToolpathManagerService.h"

#include "foundation/uuid/utGuid.h"

namespace services::detail {

bool NullToolpathManagerService::GetFlag1() { return true; }
bool NullToolpathManagerService::GetFlag2() { return true; }
bool NullToolpathManagerService::GetFlag3() { return true; }
bool NullToolpathManagerService::GetFlag4() { return true; }
bool NullToolpathManagerService::GetFlag5() { return true; }
bool NullToolpathManagerService::GetFlag6() { return true; }
int NullToolpathManagerService::GetNumber7() { return 0; }
platform::GUID NullToolpathManagerService::GetId8() { return utGuid::Nil(); }
platform::GUID NullToolpathManagerService::GetId9() { return utGuid::Nil(); }
bool NullToolpathManagerService::GetFlag10() { return true; }
int NullToolpathManagerService::GetNumber11() { return 0; }
int NullToolpathManagerService::GetNumber12() { return 0; }
void NullToolpathManagerService::Notify13() {}

void NullToolpathManagerService::GetIds14(std::int32_t, std::vector<platform::GUID>& ids) {
  // The vector belongs to the caller and may be reused: one that arrives with three identifiers
  // leaves with none, so old entries cannot pass for this call's answer.
  ids.clear();
}

bool NullToolpathManagerService::GetFlag15() { return false; }
void NullToolpathManagerService::Notify16() {}
int NullToolpathManagerService::GetNumber17() { return 0; }

}  // namespace services::detail
