/*
 * Makes, parses and prints 16-byte identifiers. CreateGuid and GuidFromString both gather bytes in
 * the order of the text form and hand them to FromTextOrder, which builds the numeric fields by
 * shifts, so that step does not depend on the machine's byte order. GuidToString goes the other
 * way, straight from the fields. No state is kept between calls.
 */
#include "platform/guid/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform {
namespace {

constexpr size_t kTextLength = 36;

bool IsHyphenPosition(size_t position) {
  return position == 8 || position == 13 || position == 18 || position == 23;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 bytes in the order of the text form, the first three fields read big-endian.
GUID FromTextOrder(const uint8_t (&bytes)[16]) {
  GUID guid;
  guid.Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
               bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace

GUID CreateGuid() {
  uint8_t bytes[16];
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on until all 16 are filled.
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    filled += static_cast<size_t>(got);
  }
  // Byte 6 is the high byte of Data3: its top four bits become the version, so 0xAB turns into
  // 0x4B. The top two bits of byte 8 become binary 10, the variant, so 0xFF turns into 0xBF.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  return FromTextOrder(bytes);
}

bool IsNilGuid(const GUID& guid) {
  if (guid.Data1 != 0 || guid.Data2 != 0 || guid.Data3 != 0) return false;
  for (uint8_t byte : guid.Data4) {
    if (byte != 0) return false;
  }
  return true;
}

bool GuidFromString(std::string_view text, GUID& guid) {
  if (text.size() != kTextLength) return false;
  uint8_t bytes[16] = {};
  size_t digit = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHyphenPosition(i)) {
      if (text[i] != '-') return false;
      continue;
    }
    const int value = HexValue(text[i]);
    if (value < 0) return false;
    // The first digit of a pair moves to the high half when the second arrives: for "8f" the byte
    // goes from 0x08 to 0x8F.
    bytes[digit / 2] = static_cast<uint8_t>(bytes[digit / 2] << 4 | value);
    ++digit;
  }
  guid = FromTextOrder(bytes);
  return true;
}

std::string GuidToString(const GUID& guid) {
  char text[kTextLength + 1];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace platform
