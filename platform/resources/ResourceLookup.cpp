/*
 * Answers resource queries from the table a loaded module exports. A look-up fetches the table
 * through the module's accessor and scans it in order; loading a string finds its block the same
 * way, then decodes one entry and copies it out.
 */
#include "platform/resources/ResourceLookup.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

#include "platform/resources/StringTableBlock.h"
#include "platform/resources/TextBuffer.h"
#include "support/text/StringHelpers.h"

namespace resources {
namespace {

// A name never equals an integer; when both have names, the integers are ignored.
bool SameName(const ResourceName& a, const ResourceName& b) {
  if ((a.name == nullptr) != (b.name == nullptr)) return false;
  return a.name != nullptr ? CompareNoCase(a.name, b.name) : a.id == b.id;
}

const ResourceTable* ModuleTable(void* module) {
  if (module == nullptr) return nullptr;
  void* accessor = ::dlsym(module, kResourceTableAccessor);
  if (accessor == nullptr) return nullptr;
  // dlsym also searches the libraries the module depends on; their tables are not the module's.
  link_map* moduleMap = nullptr;
  link_map* accessorMap = nullptr;
  Dl_info info;
  // Each loaded object has one link map, so comparing the addresses tells whether the accessor
  // belongs to this very module.
  if (::dlinfo(module, RTLD_DI_LINKMAP, &moduleMap) != 0 ||
      ::dladdr1(accessor, &info, reinterpret_cast<void**>(&accessorMap), RTLD_DL_LINKMAP) == 0 ||
      moduleMap != accessorMap) {
    return nullptr;
  }
  return reinterpret_cast<ResourceTableAccessor>(accessor)();
}

}  // namespace

std::optional<ResourceBytes> FindResource(void* module, ResourceName kind, ResourceName id) {
  const ResourceTable* table = ModuleTable(module);
  if (table == nullptr) return std::nullopt;
  for (size_t i = 0; i < table->count; ++i) {
    const ResourceEntry& entry = table->entries[i];
    if (SameName(entry.kind, kind) && SameName(entry.id, id)) return entry.bytes;
  }
  return std::nullopt;
}

int32_t LoadString(void* module, uint16_t id, wchar_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  // String 35, for example, is entry 3 of block 3: 35 / 16 + 1 and 35 % 16.
  const std::optional<ResourceBytes> block = FindResource(module, kStringKind, {StringBlockId(id)});
  std::u16string text;
  if (!block || !ReadStringFromBlock(*block, id, text) || text.empty()) return 0;
  return CopyTextToBuffer(text, buffer, capacity);
}

}  // namespace resources
