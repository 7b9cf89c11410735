#pragma once
// The version record (VS_VERSIONINFO) in its binary layout: the fixed file information, one block
// of strings for one language and code page, and the translation entry that names that block.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace resources {

// VFT_DLL.
constexpr uint32_t kLibraryFileType = 2;

struct VersionInfo {
  std::array<uint16_t, 4> fileVersion{};
  std::array<uint16_t, 4> productVersion{};
  uint32_t fileType = 0;
  uint16_t language = 0;
  uint16_t codePage = 0;
  // Name and value, such as "ProductName" and the product's name, in their order in the block.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// Throws std::length_error when the record would pass the 64 KiB that its lengths can count.
std::vector<unsigned char> EncodeVersionResource(const VersionInfo& info);

}  // namespace resources
