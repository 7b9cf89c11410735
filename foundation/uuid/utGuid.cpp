/*
 * Converts between utUuid and the platform GUID by printing one and parsing the other, so neither
 * side depends on the other's byte layout.
 */
#include "foundation/uuid/utGuid.h"

#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace utGuid {
namespace {

// Shorter texts are refused before the platform parser sees them.
constexpr size_t kShortestText = 10;

}  // namespace

const platform::GUID& Nil() {
  // Initialized on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const platform::GUID nil{};
  return nil;
}

bool FromString(const char* text, platform::GUID& guid) {
  if (text == nullptr || BoundedStrLen(text, kShortestText) < kShortestText) return false;
  return platform::GuidFromString(text, guid);
}

platform::GUID FromUuid(const utUuid& uuid) {
  platform::GUID guid{};
  FromUuid(uuid, guid);
  return guid;
}

void FromUuid(const utUuid& uuid, platform::GUID& guid) {
  // Nil is replaced by a new GUID, so two calls with the same nil identifier give different
  // results.
  if (uuid.IsNil()) {
    guid = platform::CreateGuid();
  } else {
    platform::GuidFromString(uuid.ToString(), guid);
  }
}

bool IsNil(const platform::GUID& guid) { return platform::IsNilGuid(guid); }

utUuid ToUuid(const platform::GUID& guid) { return utUuid(platform::GuidToString(guid)); }

void ToUuid(const platform::GUID& guid, utUuid& uuid) {
  // FromString leaves its target untouched when it refuses a text; clearing first keeps an old
  // value from passing as the result.
  uuid.Clear();
  uuid.FromString(platform::GuidToString(guid));
}

std::wstring ToCString(const platform::GUID& guid) {
  return Utf8ToWide(platform::GuidToString(guid));
}

std::string ToString(const platform::GUID& guid) { return platform::GuidToString(guid); }

}  // namespace utGuid
