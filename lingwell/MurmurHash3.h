#pragma once
// The published MurmurHash3 hash in its x86 32-bit variant: 4-byte blocks read little-endian,
// whatever the machine's byte order.

#include <cstddef>
#include <cstdint>

namespace lingwell {

uint32_t MurmurHash3_x86_32(const void* bytes, size_t byteCount, uint32_t seed);

}  // namespace lingwell
