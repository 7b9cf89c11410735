#include "glaskin/utMD5.h"

#include <cstring>

namespace {

std::uint32_t RotateLeft(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Per-step shift amounts and the constants floor(abs(sin(i + 1)) * 2^32).
const int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                         5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                         4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                         6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

utMD5::utMD5() { Init(); }

void utMD5::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bitCount_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(digestText_, 0, sizeof digestText_);
}

void utMD5::Update(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t used = static_cast<std::size_t>((bitCount_ / 8) % 64);
  bitCount_ += static_cast<std::uint64_t>(length) * 8;
  while (length > 0) {
    const std::size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer_ + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used == 64) {
      Transform(buffer_);
      used = 0;
    }
  }
}

void utMD5::Final(std::uint8_t digest[16]) {
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bitCount_ >> (8 * i));
  const std::size_t used = static_cast<std::size_t>((bitCount_ / 8) % 64);
  static const std::uint8_t kPadding[64] = {0x80};
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
}

void utMD5::Transform(const std::uint8_t block[64]) {
  std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    words[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int index;
    if (i < 16) {
      f = (b & c) | (~b & d);
      index = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      index = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      index = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      index = (7 * i) % 16;
    }
    const std::uint32_t next = b + RotateLeft(a + f + kSines[i] + words[index], kShifts[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

const char* utMD5::DigestString(const char* text) { return DigestMemory(text, text ? std::strlen(text) : 0); }

const char* utMD5::DigestMemory(const void* data, std::size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  Init();
  if (length > 0) Update(data, length);
  std::uint8_t digest[16];
  Final(digest);
  for (int i = 0; i < 16; ++i) {
    digestText_[2 * i] = kHex[digest[i] >> 4];
    digestText_[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  digestText_[32] = '\0';
  return digestText_;
}
