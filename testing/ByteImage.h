#pragma once
// Expected byte images of stored formats, put together from pieces.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using ByteImage = std::vector<uint8_t>;

ByteImage Concat(std::initializer_list<ByteImage> parts);
// The low width bytes of the value, least significant first.
ByteImage LittleEndian(uint64_t value, size_t width);
// The characters' bytes, without a length or terminator.
ByteImage BytesOf(const std::string& text);
