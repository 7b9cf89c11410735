/*
 * Reads and writes single members of RapidJSON objects and turns values into text. The getters
 * share FindMember, which folds a null name, a value that is no object and an absent member into
 * one null pointer, so they only have to test the type. The wide setter converts and goes through
 * the narrow one. The map functions hand over to JsonPropertyMap, whose ToJsonString in turn
 * relies on JsonValueToString.
 */
#include "support/propertymap/JsonMembers.h"

#include <cmath>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/text/TextConversions.h"

namespace ut {
namespace {

// RapidJSON's writer refuses NaN and infinities and stops writing; this one writes null instead.
// Accept() calls the handler's own Double, so the hiding member takes effect.
class FiniteNumberWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  using Writer::Writer;
  bool Double(double number) { return std::isfinite(number) ? Writer::Double(number) : Writer::Null(); }
};

const JsonValue* FindMember(const JsonValue& object, const char* name) {
  // RapidJSON's own FindMember asserts on a value that is no object, so that is ruled out first.
  if (!name || !object.IsObject()) return nullptr;
  const auto member = object.FindMember(name);
  return member == object.MemberEnd() ? nullptr : &member->value;
}

}  // namespace

bool JsonGetString(const JsonValue& object, const char* name, std::string& out) {
  const JsonValue* member = FindMember(object, name);
  if (!member || !member->IsString()) return false;
  out.assign(member->GetString(), member->GetStringLength());
  return true;
}

bool JsonGetWString(const JsonValue& object, const char* name, std::wstring& out) {
  const JsonValue* member = FindMember(object, name);
  if (!member || !member->IsString()) return false;
  out = Utf8ToWide(member->GetString());
  return true;
}

bool JsonReadMap(const JsonValue& object, const char* name, JsonPropertyMap& map) {
  const JsonValue* member = FindMember(object, name);
  if (!member || !member->IsObject()) return false;
  bool ignored = false;
  return map.ReadJson(member, nullptr, &ignored, false);
}

void JsonSetString(JsonValue& object, JsonAllocator& allocator, const char* name, const std::string& value) {
  if (!name || !object.IsObject()) return;
  // Copies the text with its explicit length, so an embedded NUL survives. The allocator must be
  // the one that owns the object, because RapidJSON then moves the value in without another copy.
  JsonValue text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
  const auto member = object.FindMember(name);
  if (member != object.MemberEnd()) {
    member->value = text;
  } else {
    object.AddMember(JsonValue(name, allocator), text, allocator);
  }
}

void JsonSetWString(JsonValue& object, JsonAllocator& allocator, const char* name, const std::wstring& value) {
  JsonSetString(object, allocator, name, WideToUtf8(value));
}

void JsonWriteMap(JsonValue& target, JsonAllocator& allocator, const JsonPropertyMap& map) {
  if (!target.IsArray()) {
    map.WriteJson(target, nullptr, allocator);
    return;
  }
  // The object is filled before PushBack moves it into the array, which leaves the local one null.
  JsonValue object(rapidjson::kObjectType);
  map.WriteJson(object, nullptr, allocator);
  target.PushBack(object, allocator);
}

std::string JsonValueToString(const JsonValue& value) {
  rapidjson::StringBuffer buffer;
  FiniteNumberWriter writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace ut
