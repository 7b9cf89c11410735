#pragma once
// Base of every class that writes itself through a serial::IWriter and reads itself back through a
// serial::IReader. Each class has one TypeDescriptor whose name is written into object records and
// looked up in the type registry.

#include <string>

#include "foundation/serial/Status.h"

namespace serial {

class IReader;
class IWriter;

struct TypeDescriptor {
  std::string name;  // UTF-8
  const TypeDescriptor* base;  // the base class's descriptor; the root points to itself
};

class ISerializable {
 public:
  virtual const TypeDescriptor* GetType() const;
  virtual ~ISerializable() = default;
  virtual Status Write(IWriter& writer) const = 0;
  virtual Status Read(IReader& reader) = 0;

  // The root descriptor "ISerializable".
  static const TypeDescriptor* StaticType();
  // Registered under "ISerializable" so that the name is taken; it never creates an object.
  static ISerializable* Create();
};

}  // namespace serial
