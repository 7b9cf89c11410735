/*
 * Keeps a list of pointers to registrations and searches it from the front by type name to find
 * the factory for a new object. A registration enters the list in its constructor and is taken out
 * in its destructor, so its end leaves no dangling pointer behind.
 */
#include "foundation/serial/TypeRegistry.h"

#include <algorithm>
#include <utility>

namespace serial {

TypeRegistration::TypeRegistration(const TypeDescriptor* type, Factory factory)
    : factory_(std::move(factory)), type_(type) {
  // Must follow the member initialisers, because RegisterType reads both the type and the factory.
  RegisterType(this);
}

TypeRegistration::~TypeRegistration() { UnregisterType(this); }

std::vector<TypeRegistration*>& GetTypeRegistry() {
  // Made by the first registration, so it outlives every static registration.
  static std::vector<TypeRegistration*> registry;
  return registry;
}

void RegisterType(TypeRegistration* registration) {
  auto& registry = GetTypeRegistry();
  if (registration == nullptr) return;
  const TypeDescriptor* type = registration->GetTypeDescriptor();
  if (type == nullptr || type->name.empty() || !registration->GetFactory()) return;
  // The first registration of a name wins. A rejected one is not remembered, so it does not step
  // in when the first is removed.
  if (FindTypeRegistration(type->name) != nullptr) return;
  registry.push_back(registration);
}

void UnregisterType(const TypeRegistration* registration) {
  auto& registry = GetTypeRegistry();
  registry.erase(std::remove(registry.begin(), registry.end(), registration), registry.end());
}

const TypeRegistration* FindTypeRegistration(const std::string& name) {
  if (name.empty()) return nullptr;
  for (const TypeRegistration* registration : GetTypeRegistry()) {
    if (registration->GetTypeDescriptor()->name == name) return registration;
  }
  return nullptr;
}

const TypeRegistration* FindTypeByName(const std::string* name) {
  return name ? FindTypeRegistration(*name) : nullptr;
}

std::unique_ptr<ISerializable> CreateByName(const std::string& name) {
  const TypeRegistration* registration = FindTypeRegistration(name);
  if (registration == nullptr || !registration->GetFactory()) return nullptr;
  return std::unique_ptr<ISerializable>(registration->GetFactory()());
}

}  // namespace serial
