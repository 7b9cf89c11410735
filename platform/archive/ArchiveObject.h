#pragma once
// Base of the classes whose objects an archive writes and reads back by class: each class has a
// RuntimeClass record, returned by GetRuntimeClass, and serialises itself in both directions
// through Serialize.

#include "platform/archive/RuntimeClass.h"

namespace platform {

class Archive;

class ArchiveObject {
 public:
  virtual ~ArchiveObject() = default;

  virtual const RuntimeClass* GetRuntimeClass() const;
  // Stores the object when the archive stores, loads it when the archive loads.
  virtual void Serialize(Archive& archive) = 0;

  bool IsKindOf(const RuntimeClass* runtimeClass) const;

  // The root class "ArchiveObject": never stored, never created.
  static const RuntimeClass* StaticRuntimeClass();
};

}  // namespace platform
