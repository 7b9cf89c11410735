#pragma once
// The resource table of one library, put together when the library is first asked for it: entries
// over bytes compiled into the library, over bytes encoded here (string-table blocks, version
// records) that this object keeps, all in one language.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/ResourceTable.h"

namespace resources {

class LibraryResources {
 public:
  explicit LibraryResources(uint16_t language) : language_(language) {}

  LibraryResources(const LibraryResources&) = delete;
  LibraryResources& operator=(const LibraryResources&) = delete;

  // Bytes that live as long as the library.
  void Add(ResourceName kind, uint16_t id, const unsigned char* data, size_t size);
  void Add(ResourceName kind, uint16_t id, std::vector<unsigned char> bytes);
  // The strings by identifier, in the blocks of the string table; empty texts are left out.
  // Throws std::length_error for a text of more than kMaxStringUnits units.
  void AddStrings(const std::map<uint16_t, std::u16string>& strings);

  const ResourceTable* Table() const { return &table_; }

 private:
  uint16_t language_;
  std::deque<std::vector<unsigned char>> owned_;
  std::vector<ResourceEntry> entries_;
  ResourceTable table_;
};

// What a library's accessor answers: the table that Make puts together, on the first call, and
// kept from then on; null when that fails (out of memory), so that nothing is thrown to the caller.
template <std::unique_ptr<LibraryResources> (*Make)()>
const ResourceTable* KeptTable() {
  try {
    static const std::unique_ptr<LibraryResources> table = Make();
    return table->Table();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace resources
