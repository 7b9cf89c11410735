#pragma once
// A name-to-value map whose values are one of sixteen kinds, read from and written to JSON objects
// (RapidJSON documents with their pool allocator). Names are UTF-8 and kept in byte order, which is
// also the order in which the map writes and walks them.
//
// Reading is typed: a property the map holds decides which JSON values fit it; a value that does not
// fit leaves the property as it was and clears its read flag. Integers never wrap: a number outside
// the range of an integer property does not fit it. Members the map lacks are ignored, or added with
// a kind inferred from the JSON value when the caller asks for it.
//
// Writing copies every name and text into the document. A float or double that holds NaN or an
// infinity is written as JSON null by ToJsonString (and JsonValueToString), so the text is always JSON.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/variant.hpp>
#include <rapidjson/document.h>

namespace ut {

using JsonValue = rapidjson::Value;
using JsonAllocator = rapidjson::Document::AllocatorType;

class JsonPropertyMap {
 public:
  // The variant's index (which()) is the kind: 0 flag, 1 signed, 2 unsigned, 3 single, 4 double,
  // 5 text, 6 wide text, 7 nested map, 8 to 15 a vector of the kind with the index minus 8.
  using Value = boost::variant<bool, std::int32_t, std::uint32_t, float, double, std::string, std::wstring,
                               boost::recursive_wrapper<JsonPropertyMap>, std::vector<bool>,
                               std::vector<std::int32_t>, std::vector<std::uint32_t>, std::vector<float>,
                               std::vector<double>, std::vector<std::string>, std::vector<std::wstring>,
                               std::vector<JsonPropertyMap>>;

  // Text that FromJsonString refuses when its containers nest deeper than this.
  static constexpr int kMaxNesting = 128;

  JsonPropertyMap() = default;
  JsonPropertyMap(const JsonPropertyMap& other) = default;
  JsonPropertyMap(JsonPropertyMap&& other) = default;
  JsonPropertyMap& operator=(const JsonPropertyMap& other) = default;
  JsonPropertyMap& operator=(JsonPropertyMap&& other) = default;
  virtual ~JsonPropertyMap() = default;

  // An empty name does nothing; otherwise the property takes the value and its kind.
  void Set(const std::string& name, bool value);
  void Set(const std::string& name, std::int32_t value);
  void Set(const std::string& name, std::uint32_t value);
  void Set(const std::string& name, float value);
  void Set(const std::string& name, double value);
  void Set(const std::string& name, const std::string& value);
  void Set(const std::string& name, const char* value);
  void Set(const std::string& name, const std::wstring& value);
  void Set(const std::string& name, const wchar_t* value);
  void Set(const std::string& name, const JsonPropertyMap& value);
  void Set(const std::string& name, const std::vector<bool>& value);
  void Set(const std::string& name, const std::vector<std::int32_t>& value);
  void Set(const std::string& name, const std::vector<std::uint32_t>& value);
  void Set(const std::string& name, const std::vector<float>& value);
  void Set(const std::string& name, const std::vector<double>& value);
  void Set(const std::string& name, const std::vector<std::string>& value);
  void Set(const std::string& name, const std::vector<std::wstring>& value);
  void Set(const std::string& name, const std::vector<JsonPropertyMap>& value);

  // Erases the name from the values and the read flags; an absent name changes nothing.
  void Remove(const char* name);
  void Erase(const std::string& name) { Remove(name.c_str()); }
  void Clear();

  bool Has(const std::string& name) const;
  // Whether the last JSON read found a fitting value for the name; false for a name never read.
  bool WasRead(const char* name) const;
  // The stored value; std::out_of_range for an absent name. Get<T> is the variant's strict access
  // (boost::bad_get for another kind).
  const Value& Get(const std::string& name) const;
  template <typename T>
  const T& Get(const std::string& name) const {
    return boost::get<T>(Get(name));
  }

  // Calls the function with every name in order; an empty function throws std::bad_function_call
  // when the map is not empty.
  void ForEachKey(const std::function<void(const std::string&)>& function) const;
  void ForEachName(const std::function<void(const std::string&)>& function) const { ForEachKey(function); }

  // Every property of the source, copied under prefix + its name; read flags stay as they are.
  void MergeWithPrefix(const JsonPropertyMap& source, const std::string& prefix);

  // Same names, kinds and values, in order; read flags take no part.
  bool operator==(const JsonPropertyMap& other) const;
  bool operator!=(const JsonPropertyMap& other) const { return !(*this == other); }

  // Reads the object (with a member name: the object held by that member of the value). False, with
  // *changed false, when there is no object; *changed tells whether any held property changed.
  virtual bool ReadJson(const JsonValue* value, const char* memberName, bool* changed, bool addMembers);
  // Writes every property as a member of the object target (with a member name: of the object held
  // by that member, which is added when absent). False when there is no object to write into.
  virtual bool WriteJson(JsonValue& target, const char* memberName, JsonAllocator& allocator) const;

  // Compact JSON text of the whole map; empty for an empty map.
  std::string ToJsonString() const;
  // False, with the map and *changed untouched, for text that does not parse as JSON or nests
  // deeper than kMaxNesting; otherwise ReadJson on the root.
  bool FromJsonString(const std::string& text, bool* changed, bool addMembers);

  // Adds a property whose kind follows from the JSON value; an empty name or a value that gives no
  // kind adds nothing.
  void AddFromJson(const char* name, const JsonValue& value);

 private:
  void Store(const std::string& name, Value value);

  std::map<std::string, Value> values_;
  std::map<std::string, bool> readFlags_;
};

}  // namespace ut
