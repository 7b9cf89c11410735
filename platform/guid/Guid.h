#pragma once
// The platform's GUID: a 16-byte identifier whose first three fields are numbers (little-endian
// in memory on this machine) and whose text form is the 36-character hyphenated one. It stands
// in for the RPC runtime's UUID functions.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");

// A random version-4 GUID from the system's random generator; throws std::system_error when
// the generator fails.
GUID CreateGuid();
bool IsNilGuid(const GUID& guid);
// Exactly xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx with hexadecimal digits of either case; on failure
// guid is unchanged.
bool GuidFromString(std::string_view text, GUID& guid);
// The 36-character form in lower case.
std::string GuidToString(const GUID& guid);

}  // namespace platform
