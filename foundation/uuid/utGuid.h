#pragma once
// Conversions between utUuid and the platform GUID. They go through the 36-character text, so a
// GUID and the utUuid made from it print the same text although their bytes are ordered apart.

#include <string>

#include "foundation/uuid/utUuid.h"
#include "platform/guid/Guid.h"

namespace utGuid {

// The nil GUID.
const platform::GUID& Nil();
// False for null text or text shorter than 10 characters; otherwise whether the platform parser
// accepts it (it then fills guid).
bool FromString(const char* text, platform::GUID& guid);
// A GUID with the same text; for a nil identifier a brand-new random GUID instead.
platform::GUID FromUuid(const utUuid& uuid);
void FromUuid(const utUuid& uuid, platform::GUID& guid);
bool IsNil(const platform::GUID& guid);
utUuid ToUuid(const platform::GUID& guid);
void ToUuid(const platform::GUID& guid, utUuid& uuid);
std::wstring ToCString(const platform::GUID& guid);
std::string ToString(const platform::GUID& guid);

}  // namespace utGuid
