/*
 * Answers class questions through the virtual GetRuntimeClass, so the record an object's own class
 * returns decides its kind.
 */
#include "platform/archive/ArchiveObject.h"

namespace platform {

const RuntimeClass* ArchiveObject::GetRuntimeClass() const { return StaticRuntimeClass(); }

bool ArchiveObject::IsKindOf(const RuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

const RuntimeClass* ArchiveObject::StaticRuntimeClass() {
  // Created on first call, so start-up code can use it in any order.
  static const RuntimeClass root("ArchiveObject", 0xFFFF, nullptr, nullptr);
  return &root;
}

}  // namespace platform
