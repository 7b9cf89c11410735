/*
 * Builds the table as entries that point at bytes held elsewhere; strings are grouped into blocks
 * and encoded first.
 */
#include "platform/resources/LibraryResources.h"

#include <utility>

#include "platform/resources/StringTableBlock.h"

namespace resources {

void LibraryResources::Add(ResourceName kind, uint16_t id, const unsigned char* data, size_t size) {
  entries_.push_back({kind, {id}, language_, {data, size}});
  // Adding an entry may move the array, so the table is pointed at it again.
  table_ = {entries_.data(), entries_.size()};
}

void LibraryResources::Add(ResourceName kind, uint16_t id, std::vector<unsigned char> bytes) {
  // A deque does not move its elements when it grows at the end, so earlier entries' pointers stay
  // valid.
  const std::vector<unsigned char>& kept = owned_.emplace_back(std::move(bytes));
  Add(kind, id, kept.data(), kept.size());
}

void LibraryResources::AddStrings(const std::map<uint16_t, std::u16string>& strings) {
  std::map<uint16_t, StringBlock> blocks;
  for (const auto& [id, text] : strings) {
    if (!text.empty()) blocks[StringBlockId(id)][StringBlockIndex(id)] = text;
  }
  for (const auto& [blockId, block] : blocks) Add(kStringKind, blockId, EncodeStringBlock(block));
}

}  // namespace resources
