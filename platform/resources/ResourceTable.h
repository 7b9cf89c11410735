#pragma once
// The resources a library carries: one table, compiled into the library as data, that the library
// hands out through its one exported accessor. The look-up layer (ResourceLookup.h) reads it in
// place of the platform's resource functions. Plain structures, so that libraries built apart agree.

#include <cstddef>
#include <cstdint>

#include "platform/resources/LibraryExport.h"

namespace resources {

// A resource kind or identifier: an integer, or a name when `name` is set. Names compare without
// regard to ASCII case.
struct ResourceName {
  uint16_t id = 0;
  const wchar_t* name = nullptr;
};

struct ResourceBytes {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

struct ResourceEntry {
  ResourceName kind;
  ResourceName id;
  uint16_t language = 0;
  ResourceBytes bytes;
};

struct ResourceTable {
  const ResourceEntry* entries = nullptr;
  size_t count = 0;
};

// The kinds of resource the libraries carry, with the platform's numbers.
constexpr ResourceName kDialogKind{5};
constexpr ResourceName kStringKind{6};
constexpr ResourceName kVersionKind{16};
constexpr ResourceName kHtmlKind{23};
constexpr ResourceName kPngKind{0, L"PNG"};

constexpr uint16_t kLanguageEnglishUs = 1033;

using ResourceTableAccessor = const ResourceTable* (*)();
constexpr char kResourceTableAccessor[] = "GetResourceTable";

}  // namespace resources

// Defined by every resource library: its table, or null when it cannot be put together.
LIBRARY_EXPORT const resources::ResourceTable* GetResourceTable();
