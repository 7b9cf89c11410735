#pragma once
// The readable name of a run-time type, as the source spells it: "std::runtime_error".

#include <string>
#include <typeinfo>

// The mangled name when it cannot be demangled.
std::string DemangledTypeName(const std::type_info& type);
