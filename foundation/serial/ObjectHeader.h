#pragma once
// The object header that opens every serialisable class's data: the tag string, then the class's
// 32-bit version.

#include <cstdint>
#include <string>

#include "foundation/serial/Status.h"

namespace serial {

class ISerializable;
class IReader;
class IWriter;

inline const std::string ObjectHeaderTag = "Dorvane__Version";

// Writes the tag and, when that succeeded, the version: status 0, or 1 when either failed.
Status WriteHeader(const ISerializable& object, IWriter& writer, int32_t version);
// Sets version to -1, then reads the tag and the version: status 0, or 2 for a missing or foreign
// tag (compared exactly) or an unreadable version.
Status ReadHeader(const ISerializable& object, IReader& reader, int32_t& version);

}  // namespace serial
