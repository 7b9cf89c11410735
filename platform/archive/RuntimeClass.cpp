/*
 * Turns a class name read from an archive into its class record through one process-wide list.
 * Registrations add and remove plain pointers and lookups scan them by name, so a record must
 * outlive its registration.
 */
#include "platform/archive/RuntimeClass.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::vector<const RuntimeClass*>& Registry() {
  // Made by the first registration, so it outlives every static registration.
  static std::vector<const RuntimeClass*> registry;
  return registry;
}

}  // namespace

RuntimeClass::RuntimeClass(std::string name, uint16_t schema, const RuntimeClass* base,
                           Factory factory)
    : name_(std::move(name)), schema_(schema), base_(base), factory_(factory) {}

ArchiveObject* RuntimeClass::CreateObject() const { return factory_ ? factory_() : nullptr; }

// Compares records by address, not by name. A null base gives false, because the loop ends before
// null is compared.
bool RuntimeClass::IsDerivedFrom(const RuntimeClass* base) const {
  for (const RuntimeClass* c = this; c != nullptr; c = c->base_) {
    if (c == base) return true;
  }
  return false;
}

RuntimeClassRegistration::RuntimeClassRegistration(const RuntimeClass* runtimeClass)
    : runtimeClass_(runtimeClass) {
  auto& registry = Registry();
  if (runtimeClass != nullptr && FindRuntimeClass(runtimeClass->GetName()) == nullptr) {
    registry.push_back(runtimeClass);
  } else {
    // Null is never in the list, so the destructor then erases nothing. Otherwise registering the
    // same record twice would let the second registration remove the first one's entry.
    runtimeClass_ = nullptr;
  }
}

RuntimeClassRegistration::~RuntimeClassRegistration() {
  auto& registry = Registry();
  registry.erase(std::remove(registry.begin(), registry.end(), runtimeClass_), registry.end());
}

const RuntimeClass* FindRuntimeClass(std::string_view name) {
  for (const RuntimeClass* c : Registry()) {
    if (c->GetName() == name) return c;
  }
  return nullptr;
}

}  // namespace platform
