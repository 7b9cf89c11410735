/*
 * Hashes the input in three stages: whole 4-byte blocks, the one to three bytes left over, then
 * the length and a final mix. Every stage works on uint32_t, so products and sums wrap modulo
 * 2^32.
 */
#include "lingwell/MurmurHash3.h"

namespace lingwell {
namespace {

constexpr uint32_t kC1 = 0xCC9E2D51;
constexpr uint32_t kC2 = 0x1B873593;

constexpr uint32_t RotateLeft(uint32_t value, int bits) {
  // bits must lie between 1 and 31, because 0 would shift right by 32, which is undefined.
  return value << bits | value >> (32 - bits);
}

constexpr uint32_t MixBlock(uint32_t block) { return RotateLeft(block * kC1, 15) * kC2; }

constexpr uint32_t FinalMix(uint32_t hash) {
  hash ^= hash >> 16;
  hash *= 0x85EBCA6B;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35;
  hash ^= hash >> 16;
  return hash;
}

}  // namespace

uint32_t MurmurHash3_x86_32(const void* bytes, size_t byteCount, uint32_t seed) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  const size_t blocks = byteCount / 4;
  uint32_t hash = seed;
  for (size_t i = 0; i < blocks; ++i) {
    const unsigned char* block = data + 4 * i;
    // The fourth byte is widened first: as an int, a value of 0x80 or more shifted by 24 would not
    // fit.
    hash ^= MixBlock(block[0] | block[1] << 8 | block[2] << 16 | uint32_t{block[3]} << 24);
    hash = RotateLeft(hash, 13) * 5 + 0xE6546B64;
  }
  const unsigned char* tail = data + 4 * blocks;
  uint32_t rest = 0;
  // For 7 bytes the remainder is 3, so tail[2], tail[1] and tail[0] are gathered in turn and mixed
  // once. With remainder 0 no case runs and the hash stays as it is.
  switch (byteCount & 3) {
    case 3:
      rest ^= uint32_t{tail[2]} << 16;
      [[fallthrough]];
    case 2:
      rest ^= uint32_t{tail[1]} << 8;
      [[fallthrough]];
    case 1:
      rest ^= tail[0];
      hash ^= MixBlock(rest);
  }
  // The length enters modulo 2^32, as the published function takes it as a 32-bit int.
  hash ^= static_cast<uint32_t>(byteCount);
  return FinalMix(hash);
}

}  // namespace lingwell
