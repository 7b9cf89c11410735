#pragma once
// The process-wide registry of serialisable classes: type name to factory, so that an object
// record can be read back into a new object of the right class. Registrations are static objects
// made during start-up; at run time the registry is only read, so it takes no lock.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/serial/ISerializable.h"

namespace serial {

class TypeRegistration {
 public:
  using Factory = std::function<ISerializable*()>;  // the caller owns the new object

  // Registers itself when the type has a name, the factory is set and no registration of that
  // name exists yet; otherwise it stays outside the registry.
  TypeRegistration(const TypeDescriptor* type, Factory factory);
  ~TypeRegistration();

  TypeRegistration(const TypeRegistration&) = delete;
  TypeRegistration& operator=(const TypeRegistration&) = delete;

  const Factory& GetFactory() const { return factory_; }
  const TypeDescriptor* GetTypeDescriptor() const { return type_; }

 private:
  Factory factory_;
  const TypeDescriptor* type_;
};

// In registration order; the registry does not own the registrations.
std::vector<TypeRegistration*>& GetTypeRegistry();

// Adds a registration under the same conditions as the constructor; null does nothing.
void RegisterType(TypeRegistration* registration);
// Removes every occurrence, keeping the order of the others.
void UnregisterType(const TypeRegistration* registration);

// The first registration whose type name is exactly this one; null for none or an empty name.
const TypeRegistration* FindTypeRegistration(const std::string& name);
const TypeRegistration* FindTypeByName(const std::string* name);

// A new object of the registered class; null for an empty or unknown name or an empty factory.
std::unique_ptr<ISerializable> CreateByName(const std::string& name);

}  // namespace serial
