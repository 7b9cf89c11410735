/*
 * Supplies the root type descriptor, which points to itself as its base, and registers it during
 * static initialisation with a factory that returns null.
 */
#include "foundation/serial/ISerializable.h"

#include "foundation/serial/TypeRegistry.h"

namespace serial {

const TypeDescriptor* ISerializable::GetType() const { return StaticType(); }

const TypeDescriptor* ISerializable::StaticType() {
  static const TypeDescriptor descriptor{"ISerializable", &descriptor};
  return &descriptor;
}

ISerializable* ISerializable::Create() { return nullptr; }

namespace {
const TypeRegistration registration(ISerializable::StaticType(), &ISerializable::Create);
}  // namespace

}  // namespace serial
