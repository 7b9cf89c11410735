#pragma once
// Expected byte images of the serialisation framework's layout over archives: little-endian
// values, strings with an int32 length, object headers and object records.

#include <cstdint>
#include <string>

#include "testing/ByteImage.h"

ByteImage SerialInt32(int32_t value);
ByteImage SerialDouble(double value);
ByteImage SerialBool(bool value);
// The int32 length, then the bytes.
ByteImage SerialString(const std::string& text);
// The header tag "Dorvane__Version", then the version.
ByteImage SerialHeader(int32_t version);
// The record of an object: int32 1, the empty flag false, the type name, then the object's own
// data (its header and fields).
ByteImage SerialRecord(const std::string& typeName, const ByteImage& data);
// The record of an empty holder.
ByteImage SerialEmptyRecord();
