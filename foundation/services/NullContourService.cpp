/*
 * Answers contour queries with null objects, false and the nil GUID, so a caller must test an
 * object before using it.
 */
#include "foundation/services/NullContourService.h"

#include "foundation/uuid/utGuid.h"

namespace services::detail {

serial::ISerializable* NullContourService::GetObject1() { return nullptr; }
serial::ISerializable* NullContourService::GetObject2() { return nullptr; }
bool NullContourService::GetFlag3() { return false; }
serial::ISerializable* NullContourService::GetObject4() { return nullptr; }

bool NullContourService::AdoptObject5(serial::ISerializable* object) {
  // Ownership passes here even though the answer is false, so the caller must not touch the object
  // afterwards; deleting null does nothing.
  delete object;
  return false;
}

bool NullContourService::GetFlag6() { return false; }
platform::GUID NullContourService::GetId7() { return utGuid::Nil(); }

}  // namespace services::detail
