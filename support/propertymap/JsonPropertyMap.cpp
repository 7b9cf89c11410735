/*
 * Holds typed values by name and moves them into and out of RapidJSON objects. ReadJson looks up
 * each JSON member among the held properties and sends a PropertyReader to the stored value, whose
 * kind picks the Convert overload; names it lacks go to AddFromJson if the caller asks for that.
 * WriteJson sends a PropertyWriter to every value, which builds JSON through the ToJson overloads.
 * Nested maps re-enter both methods, so they recurse as deep as the data, and FromJsonString
 * limits the depth before it starts a read.
 */
#include "support/propertymap/JsonPropertyMap.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "support/propertymap/JsonMembers.h"
#include "support/text/TextConversions.h"

namespace ut {
namespace {

using rapidjson::SizeType;

// Converters from one JSON value to one element kind: true when the value fits the kind. A number
// the parser holds as a double fits an integer kind only as a whole number within its range.
bool WholeNumberWithin(const JsonValue& json, double low, double high, double& number) {
  // Both limits of a 32-bit integer are exact as doubles. 3.0 passes, 3.5 fails the trunc test,
  // 2147483648.0 is above the signed limit, and a NaN fails the comparisons. The caller casts only
  // after this, since casting an out-of-range double to an integer is undefined.
  number = json.GetDouble();
  return number >= low && number <= high && std::trunc(number) == number;
}

// A flag accepts numbers too: 0 gives false, 0.5 or -1 true. Strings and null don't fit.
bool Convert(const JsonValue& json, bool& out) {
  if (json.IsBool()) {
    out = json.GetBool();
    return true;
  }
  if (!json.IsNumber()) return false;
  out = json.GetDouble() != 0.0;
  return true;
}

template <typename Integer>
bool ConvertInteger(const JsonValue& json, Integer& out) {
  // Is<Integer> covers the range of numbers held as integers: -1 is no unsigned and 3000000000 no
  // signed value. Such a misfit is no double either, so it is refused below instead of wrapping.
  if (json.Is<Integer>()) {
    out = json.Get<Integer>();
    return true;
  }
  double number = 0;
  if (!json.IsDouble() || !WholeNumberWithin(json, std::numeric_limits<Integer>::min(),
                                             std::numeric_limits<Integer>::max(), number)) {
    return false;
  }
  out = static_cast<Integer>(number);
  return true;
}

bool Convert(const JsonValue& json, std::int32_t& out) { return ConvertInteger(json, out); }
bool Convert(const JsonValue& json, std::uint32_t& out) { return ConvertInteger(json, out); }

bool Convert(const JsonValue& json, double& out) {
  if (!json.IsNumber()) return false;
  out = json.GetDouble();
  return true;
}

// Casting a double beyond the float range is undefined, so magnitudes above FLT_MAX are settled by
// hand: 1e39 gives infinity and -1e39 minus infinity. A NaN fails both comparisons and takes the
// plain cast.
bool Convert(const JsonValue& json, float& out) {
  double number = 0;
  if (!Convert(json, number)) return false;
  // Beyond the midpoint between FLT_MAX and 2^128 IEEE rounding gives an infinity; below it FLT_MAX.
  const double magnitude = std::fabs(number);
  if (magnitude >= 0x1.ffffffp127) {
    out = std::copysign(HUGE_VALF, static_cast<float>(std::copysign(1.0, number)));
  } else if (magnitude > FLT_MAX) {
    out = std::copysign(FLT_MAX, static_cast<float>(std::copysign(1.0, number)));
  } else {
    out = static_cast<float>(number);
  }
  return true;
}

bool Convert(const JsonValue& json, std::string& out) {
  if (!json.IsString()) return false;
  out.assign(json.GetString(), json.GetStringLength());
  return true;
}

bool Convert(const JsonValue& json, std::wstring& out) {
  if (!json.IsString()) return false;
  // Only the pointer is handed over, so the text ends at its first NUL, unlike in the narrow
  // overload.
  out = Utf8ToWide(json.GetString());
  return true;
}

template <typename T>
void ReadScalar(const JsonValue& json, T& stored, bool& read, bool& changed) {
  // Converting into a local leaves the stored value and both flags alone when the value doesn't
  // fit, so the caller must pass the flags in as false. The comparison has to come before the
  // move. Reading 5 over a stored 5 sets read but not changed.
  T value{};
  if (!Convert(json, value)) return;
  if (!(value == stored)) changed = true;
  read = true;
  stored = std::move(value);
}

// Every array element gives one element: converted when it fits, else the kind's zero value.
template <typename T>
void ReadVector(const JsonValue& json, std::vector<T>& stored, bool& read, bool& changed) {
  if (!json.IsArray()) return;
  // Built beside the old vector so that the two can be compared. Signed {1, 2} read from [1, "x"]
  // becomes {1, 0}, with read and changed both true. One fitting element is enough for read; if
  // none fits, the vector is still replaced and read stays false.
  std::vector<T> values;
  values.reserve(json.Size());
  for (const JsonValue& element : json.GetArray()) {
    T value{};
    if (Convert(element, value)) {
      read = true;
    } else {
      value = T{};
    }
    values.push_back(std::move(value));
  }
  changed = values != stored;
  stored = std::move(values);
}

// Element i starts as a copy of the stored element i and reads its object without adding members;
// an element beyond the stored ones starts empty and takes its whole object. An element that is no
// object gives an empty map.
void ReadMapVector(const JsonValue& json, std::vector<JsonPropertyMap>& stored, bool& read, bool& changed) {
  if (!json.IsArray()) return;
  std::vector<JsonPropertyMap> maps;
  maps.reserve(json.Size());
  SizeType index = 0;
  for (const JsonValue& element : json.GetArray()) {
    const bool held = index < stored.size();
    // Stored {a:1}, {a:2} read from [{"a":7}, 5, {"b":3}] become {a:7}, an empty map and {b:3}.
    // Stored maps beyond the end of the array are dropped.
    JsonPropertyMap map = held && element.IsObject() ? stored[index] : JsonPropertyMap();
    bool ignored = false;
    if (element.IsObject() && map.ReadJson(&element, nullptr, &ignored, !held)) read = true;
    maps.push_back(std::move(map));
    ++index;
  }
  changed = maps != stored;
  stored = std::move(maps);
}

// The stored kind picks the overload: the vector template is more specialized than the plain one,
// and the two non-template overloads win for maps and vectors of maps. The reader keeps references
// to the caller's JSON and flags, so it must not outlive them.
class PropertyReader : public boost::static_visitor<void> {
 public:
  PropertyReader(const JsonValue& json, bool& read, bool& changed) : json_(json), read_(read), changed_(changed) {}

  template <typename T>
  void operator()(T& stored) const {
    ReadScalar(json_, stored, read_, changed_);
  }
  template <typename T>
  void operator()(std::vector<T>& stored) const {
    ReadVector(json_, stored, read_, changed_);
  }
  void operator()(std::vector<JsonPropertyMap>& stored) const { ReadMapVector(json_, stored, read_, changed_); }
  // A held nested map never gains members here, even when the outer read adds them. Its ReadJson
  // resets the changed flag first, so the flag passed in must belong to this one member.
  void operator()(JsonPropertyMap& stored) const { read_ = stored.ReadJson(&json_, nullptr, &changed_, false); }

 private:
  const JsonValue& json_;
  bool& read_;
  bool& changed_;
};

JsonValue ToJson(bool value, JsonAllocator&) { return JsonValue(value); }
JsonValue ToJson(std::int32_t value, JsonAllocator&) { return JsonValue(value); }
JsonValue ToJson(std::uint32_t value, JsonAllocator&) { return JsonValue(value); }
// Widening is exact but shows the float's real value: 0.1f is held as about 0.1000000015, and
// reading it back gives the same float.
JsonValue ToJson(float value, JsonAllocator&) { return JsonValue(static_cast<double>(value)); }
JsonValue ToJson(double value, JsonAllocator&) { return JsonValue(value); }
JsonValue ToJson(const std::string& value, JsonAllocator& allocator) {
  return JsonValue(value.data(), static_cast<SizeType>(value.size()), allocator);
}
JsonValue ToJson(const std::wstring& value, JsonAllocator& allocator) {
  // Passing the pointer ends the text at its first NUL, as the wide Convert does.
  return ToJson(WideToUtf8(value.c_str()), allocator);
}
JsonValue ToJson(const JsonPropertyMap& map, JsonAllocator& allocator) {
  JsonValue object(rapidjson::kObjectType);
  map.WriteJson(object, nullptr, allocator);
  return object;
}
template <typename T>
JsonValue ToJson(const std::vector<T>& values, JsonAllocator& allocator) {
  JsonValue array(rapidjson::kArrayType);
  array.Reserve(static_cast<SizeType>(values.size()), allocator);
  // The cast names the element type outright, because iterating a vector of bool may yield a proxy
  // object instead of a bool.
  for (const auto& value : values) array.PushBack(ToJson(static_cast<const T&>(value), allocator), allocator);
  return array;
}

// Adds one property to a JSON object. The variant unwraps its recursive_wrapper before the call,
// so nested maps reach the non-template overload and everything else the template.
class PropertyWriter : public boost::static_visitor<void> {
 public:
  PropertyWriter(JsonValue& object, const std::string& name, JsonAllocator& allocator)
      : object_(object), name_(name), allocator_(allocator) {}

  // A nested map goes into the member of its name, which it adds when absent.
  void operator()(const JsonPropertyMap& map) const { map.WriteJson(object_, name_.c_str(), allocator_); }
  template <typename T>
  void operator()(const T& value) const {
    // Name and value come from the allocator that owns the object, since AddMember moves them in
    // as they are.
    object_.AddMember(ToJson(name_, allocator_), ToJson(value, allocator_), allocator_);
  }

 private:
  JsonValue& object_;
  const std::string& name_;
  JsonAllocator& allocator_;
};

// The kind of a vector of numbers inferred from its number elements: signed when all of them are
// 32-bit signed integers, else unsigned when all are 32-bit unsigned integers, else double.
JsonPropertyMap::Value NumberVectorFor(const JsonValue& array) {
  bool allSigned = true;
  bool allUnsigned = true;
  for (const JsonValue& element : array.GetArray()) {
    // Other elements have no say: [1, "x", 3] stays signed and ReadVector later puts 0 in the
    // middle. [1, 3000000000] is unsigned; [-1, 3000000000] is neither and becomes double.
    if (!element.IsNumber()) continue;
    allSigned = allSigned && element.IsInt();
    allUnsigned = allUnsigned && element.IsUint();
  }
  if (allSigned) return std::vector<std::int32_t>();
  if (allUnsigned) return std::vector<std::uint32_t>();
  return std::vector<double>();
}

// Walks the tree with its own stack, because recursion on text of unknown depth could exhaust the
// real one. The root counts as 1 and only containers are queued, so {"a":[1]} has depth 2. With a
// limit of 128, the 129th level is the first to be refused.
bool NestsDeeperThan(const JsonValue& root, int limit) {
  std::vector<std::pair<const JsonValue*, int>> pending{{&root, 1}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return true;
    // Depth is captured through an initializer because C++17 lambdas can't capture a structured
    // binding directly.
    auto visit = [&pending, depth = depth](const JsonValue& child) {
      if (child.IsObject() || child.IsArray()) pending.emplace_back(&child, depth + 1);
    };
    if (value->IsObject()) {
      for (const auto& member : value->GetObject()) visit(member.value);
    } else if (value->IsArray()) {
      for (const JsonValue& element : value->GetArray()) visit(element);
    }
  }
  return false;
}

}  // namespace

void JsonPropertyMap::Store(const std::string& name, Value value) {
  // Keeps empty names out of the map. The value parameter is already a copy, so a map can be set
  // as a property of itself.
  if (name.empty()) return;
  values_[name] = std::move(value);
}

void JsonPropertyMap::Set(const std::string& name, bool value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, std::int32_t value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, std::uint32_t value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, float value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, double value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::string& value) { Store(name, value); }
// Without this overload a string literal would pick the bool one, as pointer to bool is a built-in
// conversion and beats the one to std::string. A null pointer is stored as empty text.
void JsonPropertyMap::Set(const std::string& name, const char* value) { Store(name, std::string(value ? value : "")); }
void JsonPropertyMap::Set(const std::string& name, const std::wstring& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const wchar_t* value) {
  Store(name, std::wstring(value ? value : L""));
}
void JsonPropertyMap::Set(const std::string& name, const JsonPropertyMap& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<bool>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<std::int32_t>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<std::uint32_t>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<float>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<double>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<std::string>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<std::wstring>& value) { Store(name, value); }
void JsonPropertyMap::Set(const std::string& name, const std::vector<JsonPropertyMap>& value) {
  Store(name, value);
}

// The flag goes with the value, so a name set again later doesn't report an earlier read.
void JsonPropertyMap::Remove(const char* name) {
  if (!name) return;
  values_.erase(name);
  readFlags_.erase(name);
}

void JsonPropertyMap::Clear() {
  values_.clear();
  readFlags_.clear();
}

bool JsonPropertyMap::Has(const std::string& name) const { return values_.count(name) != 0; }

bool JsonPropertyMap::WasRead(const char* name) const {
  if (!name) return false;
  const auto found = readFlags_.find(name);
  return found != readFlags_.end() && found->second;
}

const JsonPropertyMap::Value& JsonPropertyMap::Get(const std::string& name) const { return values_.at(name); }

void JsonPropertyMap::ForEachKey(const std::function<void(const std::string&)>& function) const {
  // The function must not remove the name it is called with, because the loop still has to step on
  // from that entry.
  for (const auto& entry : values_) function(entry.first);
}

void JsonPropertyMap::MergeWithPrefix(const JsonPropertyMap& source, const std::string& prefix) {
  if (&source == this) {
    // Adding to the map while walking it might never end: with prefix "z", the name "a" gives
    // "za", which sorts later and would give "zza", and so on.
    const JsonPropertyMap copy(source);
    MergeWithPrefix(copy, prefix);
    return;
  }
  // A property already held under the new name is replaced, kind included.
  for (const auto& [name, value] : source.values_) values_[prefix + name] = value;
}

bool JsonPropertyMap::operator==(const JsonPropertyMap& other) const { return values_ == other.values_; }

bool JsonPropertyMap::ReadJson(const JsonValue* value, const char* memberName, bool* changed, bool addMembers) {
  bool ignored = false;
  // With a local behind a null pointer, the rest of the method can write through changed without
  // testing it.
  if (!changed) changed = &ignored;
  *changed = false;
  if (memberName) {
    if (!value || !value->IsObject()) return false;
    const auto member = value->FindMember(memberName);
    if (member == value->MemberEnd()) return false;
    value = &member->value;
  }
  if (!value || !value->IsObject()) return false;
  for (const auto& member : value->GetObject()) {
    const std::string name = member.name.GetString();
    const auto held = values_.find(name);
    if (held != values_.end()) {
      // Creates the flag if needed and clears it, so a misfit ends as not read. The reference
      // holds during the visit, because std::map doesn't move its entries and a nested map has
      // flags of its own. When a name occurs twice in the object, the flag follows the last
      // occurrence.
      bool& read = readFlags_[name];
      read = false;
      // Each member gets its own flag, as the visitor may overwrite it with false; the result is
      // then only ever raised to true.
      bool memberChanged = false;
      boost::apply_visitor(PropertyReader(member.value, read, memberChanged), held->second);
      if (memberChanged) *changed = true;
    } else if (addMembers) {
      // An added name gets no read flag and doesn't count as a change. If the object repeats it,
      // the second occurrence finds it held and must fit the kind just inferred.
      AddFromJson(name.c_str(), member.value);
    }
  }
  return true;
}

bool JsonPropertyMap::WriteJson(JsonValue& target, const char* memberName, JsonAllocator& allocator) const {
  JsonValue* object = &target;
  if (memberName) {
    if (!target.IsObject()) return false;
    auto member = target.FindMember(memberName);
    if (member == target.MemberEnd()) {
      target.AddMember(JsonValue(memberName, allocator), JsonValue(rapidjson::kObjectType), allocator);
      // Searched again because AddMember can reallocate the members, which leaves the earlier
      // iterator dangling.
      member = target.FindMember(memberName);
      if (member == target.MemberEnd()) return false;
    }
    object = &member->value;
  }
  // An existing member that holds something else is kept: writing under "a" into {"a":5} returns
  // false and leaves the 5.
  if (!object->IsObject()) return false;
  for (const auto& [name, value] : values_) boost::apply_visitor(PropertyWriter(*object, name, allocator), value);
  return true;
}

std::string JsonPropertyMap::ToJsonString() const {
  if (values_.empty()) return {};
  rapidjson::Document document;
  document.SetObject();
  if (!WriteJson(document, nullptr, document.GetAllocator())) return {};
  return JsonValueToString(document);
}

bool JsonPropertyMap::FromJsonString(const std::string& text, bool* changed, bool addMembers) {
  rapidjson::Document document;
  // Iterative parsing keeps deeply nested text from exhausting the stack.
  document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(),
                                                                                         text.size());
  // The depth test must come before ReadJson, which recurses into nested objects. Returning here
  // leaves the map and *changed untouched.
  if (document.HasParseError() || NestsDeeperThan(document, kMaxNesting)) return false;
  return ReadJson(&document, nullptr, changed, addMembers);
}

void JsonPropertyMap::AddFromJson(const char* name, const JsonValue& value) {
  if (!name || *name == '\0') return;
  bool ignored = false;
  // Null becomes a false flag. IsInt is asked before IsUint because small positive numbers satisfy
  // both: 7 becomes signed, 3000000000 unsigned and 7.0 double. An integer beyond 32 bits, such as
  // 5000000000, matches no branch and adds nothing; neither does an empty array.
  if (value.IsNull() || value.IsBool()) {
    Set(name, value.IsBool() && value.GetBool());
  } else if (value.IsString()) {
    Set(name, std::string(value.GetString()));
  } else if (value.IsDouble()) {
    Set(name, value.GetDouble());
  } else if (value.IsInt()) {
    Set(name, value.GetInt());
  } else if (value.IsUint()) {
    Set(name, value.GetUint());
  } else if (value.IsObject()) {
    JsonPropertyMap map;
    map.ReadJson(&value, nullptr, &ignored, true);
    Set(name, map);
  } else if (value.IsArray() && !value.Empty()) {
    // The first element alone picks between maps, texts and numbers, so ["a", 1] becomes the texts
    // "a" and "". An array that starts with a flag, null or another array adds nothing.
    const JsonValue& first = value[0];
    Value vector;
    if (first.IsObject()) {
      vector = std::vector<JsonPropertyMap>();
    } else if (first.IsString()) {
      vector = std::vector<std::string>();
    } else if (first.IsNumber()) {
      vector = NumberVectorFor(value);
    } else {
      return;
    }
    bool read = false;
    // The vector is still empty, so every element lies beyond the stored ones and objects in the
    // array bring in all their members.
    boost::apply_visitor(PropertyReader(value, read, ignored), vector);
    Store(name, std::move(vector));
  }
}

}  // namespace ut
