#pragma once
// The MD5 message digest of RFC 1321, with its digest as text of 32 upper-case hexadecimal digits.

#include <cstddef>
#include <cstdint>

class utMD5 {
 public:
  utMD5();
  virtual ~utMD5() = default;

  void Init();
  void Update(const void* data, std::size_t length);
  // Appends the closing padding and length; digest receives the 16 bytes.
  void Final(std::uint8_t digest[16]);
  void Transform(const std::uint8_t block[64]);

  // Digest of the text's bytes up to its NUL (a null pointer counts as empty), or of the memory; the
  // text is owned by the object and lives until the next digest.
  const char* DigestString(const char* text);
  const char* DigestMemory(const void* data, std::size_t length);

 private:
  std::uint32_t state_[4];
  std::uint64_t bitCount_;
  std::uint8_t buffer_[64];
  char digestText_[40];
};
