#pragma once
// Free functions on single members of RapidJSON values, beside the property map. Member names are
// NUL-terminated UTF-8 and compared exactly; the first member of a name is the one found. Names and
// texts that the setters add are copied into the document.

#include <string>

#include "support/propertymap/JsonPropertyMap.h"

namespace ut {

// True when the object has a string member of that name: out receives the whole string (an escaped
// NUL included), or for the wide form its text up to the first NUL. Otherwise out stays as it was.
bool JsonGetString(const JsonValue& object, const char* name, std::string& out);
bool JsonGetWString(const JsonValue& object, const char* name, std::wstring& out);
// The map's ReadJson on the object that the member holds, adding no members; false when the member is
// absent or holds no object.
bool JsonReadMap(const JsonValue& object, const char* name, JsonPropertyMap& map);

// The member's value becomes a copy of the text; a missing member is added. Nothing happens when the
// value is no object.
void JsonSetString(JsonValue& object, JsonAllocator& allocator, const char* name, const std::string& value);
void JsonSetWString(JsonValue& object, JsonAllocator& allocator, const char* name, const std::wstring& value);

// Into an array: one new object holding the map. Into an object: the map's members beside the
// members it has.
void JsonWriteMap(JsonValue& target, JsonAllocator& allocator, const JsonPropertyMap& map);

// Compact JSON text of the value; NaN and infinities are written as null.
std::string JsonValueToString(const JsonValue& value);

}  // namespace ut
