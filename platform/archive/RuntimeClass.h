#pragma once
// The class record of an archive object: its name and schema, which an archive stores with the
// first object of the class, its base class, and its factory. Classes whose objects are read back
// from archives enter a process-wide registry at start-up, through a RuntimeClassRegistration
// beside the class; reading finds them by name. The registry is changed only during static
// construction and destruction, so it takes no lock.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class ArchiveObject;

class RuntimeClass {
 public:
  using Factory = ArchiveObject* (*)();  // a new object; the caller owns it

  // The name is ASCII, below 64 characters for classes stored in archives. A null factory makes
  // a class that archives never create (an abstract base).
  RuntimeClass(std::string name, uint16_t schema, const RuntimeClass* base, Factory factory);
  RuntimeClass(const RuntimeClass&) = delete;
  RuntimeClass& operator=(const RuntimeClass&) = delete;

  const std::string& GetName() const { return name_; }
  uint16_t GetSchema() const { return schema_; }
  const RuntimeClass* GetBase() const { return base_; }
  bool IsCreatable() const { return factory_ != nullptr; }
  // Null when the class is not creatable.
  ArchiveObject* CreateObject() const;
  // True for the class itself and for every class on its base chain.
  bool IsDerivedFrom(const RuntimeClass* base) const;

 private:
  std::string name_;
  uint16_t schema_;
  const RuntimeClass* base_;
  Factory factory_;
};

// Holds a class in the registry for its own lifetime. A class whose name is registered already
// stays outside; the first registration of a name keeps it.
class RuntimeClassRegistration {
 public:
  explicit RuntimeClassRegistration(const RuntimeClass* runtimeClass);
  ~RuntimeClassRegistration();
  RuntimeClassRegistration(const RuntimeClassRegistration&) = delete;
  RuntimeClassRegistration& operator=(const RuntimeClassRegistration&) = delete;

 private:
  const RuntimeClass* runtimeClass_;
};

// The registered class of exactly that name, or null.
const RuntimeClass* FindRuntimeClass(std::string_view name);

// A factory for RuntimeClass: a new default-constructed T.
template <class T>
ArchiveObject* NewArchiveObject() {
  return new T();
}

}  // namespace platform
