/*
 * Pins down how JsonPropertyMap stores typed values by name, writes them as JSON and reads them
 * back. The helpers Read and Added wrap the two modes of FromJsonString: with false as last
 * argument only names already held are read, with true unknown members are added with an inferred
 * kind. Many tests also follow two separate results, the changed flag for the whole call and
 * WasRead for one name. Equality covers names, kinds and values but not read flags, so those are
 * asserted on their own.
 */
#include "support/propertymap/JsonPropertyMap.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ut {
namespace {

using Strings = std::vector<std::string>;

// Works on a copy and returns it, so the caller must assign the result to see the values that were
// read. A null changed is replaced by a local flag.
JsonPropertyMap Read(JsonPropertyMap map, const std::string& json, bool* changed = nullptr) {
  bool ignored = false;
  EXPECT_TRUE(map.FromJsonString(json, changed ? changed : &ignored, false)) << json;
  return map;
}

// Starts from an empty map, so every distinct name in the JSON is an addition. Additions alone
// leave changed false, which this helper asserts for its callers.
JsonPropertyMap Added(const std::string& json) {
  JsonPropertyMap map;
  bool changed = false;
  EXPECT_TRUE(map.FromJsonString(json, &changed, true)) << json;
  EXPECT_FALSE(changed);
  return map;
}

Strings Names(const JsonPropertyMap& map) {
  Strings names;
  map.ForEachName([&names](const std::string& name) { names.push_back(name); });
  return names;
}

// Names sort by byte value, so "B" comes before "a". A float is widened to double before it is
// written, which turns 0.1f into 0.10000000149011612 while the double 0.1 stays short.
TEST(JsonPropertyMap, WritesEveryKindInByteOrderOfNames) {
  JsonPropertyMap inner;
  inner.Set("n", 1);
  JsonPropertyMap map;
  map.Set("b", true);
  map.Set("a", -5);
  map.Set("B", 7u);
  map.Set("f", 0.1f);
  map.Set("d", 0.1);
  map.Set("t", "x\"y");
  map.Set("w", std::wstring(L"\u00e9t\u00e9"));
  map.Set("m", inner);
  map.Set("vb", std::vector<bool>{true, false});
  map.Set("vi", std::vector<std::int32_t>{-1, 2});
  map.Set("vu", std::vector<std::uint32_t>{3});
  map.Set("vf", std::vector<float>{0.5f});
  map.Set("vd", std::vector<double>{1.25});
  map.Set("vt", Strings{"p", ""});
  map.Set("vw", std::vector<std::wstring>{L"q"});
  map.Set("vm", std::vector<JsonPropertyMap>{inner, JsonPropertyMap()});
  EXPECT_EQ(map.ToJsonString(),
            "{\"B\":7,\"a\":-5,\"b\":true,\"d\":0.1,\"f\":0.10000000149011612,\"m\":{\"n\":1},"
            "\"t\":\"x\\\"y\",\"vb\":[true,false],\"vd\":[1.25],\"vf\":[0.5],\"vi\":[-1,2],"
            "\"vm\":[{\"n\":1},{}],\"vt\":[\"p\",\"\"],\"vu\":[3],\"vw\":[\"q\"],"
            "\"w\":\"\u00e9t\u00e9\"}");
  // An empty map at the top level writes no text at all, yet as an element of "vm" above it writes
  // {}.
  EXPECT_EQ(JsonPropertyMap().ToJsonString(), "");
  EXPECT_EQ(Names(map).front(), "B");
  // These indexes fix the order of the alternatives in the variant: a 32-bit integer is 1 and a
  // vector of maps is 15. Reordering the kinds breaks code that relies on which().
  EXPECT_EQ(map.Get("a").which(), 1);
  EXPECT_EQ(map.Get("vm").which(), 15);
}

TEST(JsonPropertyMap, SetReplacesKindsAndIgnoresEmptyNames) {
  JsonPropertyMap map;
  map.Set("", 1);
  EXPECT_EQ(map.ToJsonString(), "");
  map.Set("x", 1);
  map.Set("x", 2);
  EXPECT_EQ(map.Get<std::int32_t>("x"), 2);
  map.Set("x", "now text");
  EXPECT_EQ(map.Get<std::string>("x"), "now text");
  EXPECT_THROW(map.Get<std::int32_t>("x"), boost::bad_get);
  EXPECT_THROW(map.Get("absent"), std::out_of_range);
  // The map stored under "self" is a copy taken before the insertion, so it holds "x" but no
  // "self" of its own.
  map.Set("self", map);
  EXPECT_EQ(map.ToJsonString(), "{\"self\":{\"x\":\"now text\"},\"x\":\"now text\"}");
}

// JSON has no notation for NaN or infinity. Each such number becomes null where it stands, so a
// list keeps its length and the members after it are still written.
TEST(JsonPropertyMap, NonFiniteNumbersAreWrittenAsNull) {
  JsonPropertyMap map;
  map.Set("nan", std::numeric_limits<double>::quiet_NaN());
  map.Set("inf", std::numeric_limits<float>::infinity());
  map.Set("list", std::vector<double>{1.5, -std::numeric_limits<double>::infinity()});
  map.Set("z", 1);
  EXPECT_EQ(map.ToJsonString(), "{\"inf\":null,\"list\":[1.5,null],\"nan\":null,\"z\":1}");
}

// Each row stores a value under "p", reads the JSON into it and names the outcome. The stored kind
// decides what is accepted: 3.0 fits an integer because it has no fraction, 2.5 does not, and
// 2147483648 is one past the signed limit. A refused value leaves the old one in place. Floats
// accept overflow instead, so 1e39 reads as infinity, and 9007199254740993 (2^53 + 1) rounds to
// the nearest double, 9007199254740992.
TEST(JsonPropertyMap, ScalarReadersTable) {
  struct Case {
    JsonPropertyMap::Value stored;
    const char* json;
    bool read;
    JsonPropertyMap::Value after;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {false, "true", true, true},
      {false, "2", true, true},
      {true, "0.0", true, false},
      {true, "null", false, true},
      {true, "\"yes\"", false, true},
      {std::int32_t(5), "-7", true, std::int32_t(-7)},
      {std::int32_t(5), "2147483647", true, std::int32_t(2147483647)},
      {std::int32_t(5), "2147483648", false, std::int32_t(5)},
      {std::int32_t(5), "-2147483649", false, std::int32_t(5)},
      {std::int32_t(5), "3.0", true, std::int32_t(3)},
      {std::int32_t(5), "1e3", true, std::int32_t(1000)},
      {std::int32_t(5), "2.5", false, std::int32_t(5)},
      {std::int32_t(5), "1e300", false, std::int32_t(5)},
      {std::uint32_t(5), "4294967295", true, std::uint32_t(4294967295u)},
      {std::uint32_t(5), "-1", false, std::uint32_t(5)},
      {std::uint32_t(5), "4294967296", false, std::uint32_t(5)},
      {std::uint32_t(5), "18446744073709551616", false, std::uint32_t(5)},
      {1.0f, "3", true, 3.0f},
      {1.0f, "1e39", true, static_cast<float>(infinity)},
      {1.0f, "-1e39", true, static_cast<float>(-infinity)},
      {1.0f, "3.4028235e38", true, std::numeric_limits<float>::max()},
      {1.0, "9007199254740993", true, 9007199254740992.0},
      {1.0, "[1]", false, 1.0},
      {std::string("a"), "\"b\\u0000c\"", true, std::string("b\0c", 3)},
      {std::string("a"), "1", false, std::string("a")},
      {std::wstring(L"a"), "\"b\\u0000c\"", true, std::wstring(L"b")},
      {std::wstring(L"a"), "\"\\u20ac\"", true, std::wstring(L"\u20ac")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json) + " into kind " + std::to_string(c.stored.which()));
    JsonPropertyMap map;
    map.Set("p", false);
    JsonPropertyMap expected = map;
    // The visitor hands Set the concrete type held by the variant, so the overload for that kind
    // runs and replaces the placeholder bool.
    boost::apply_visitor([&map](const auto& value) { map.Set("p", value); }, c.stored);
    boost::apply_visitor([&expected](const auto& value) { expected.Set("p", value); }, c.after);
    // Starts as true so that the rows expecting false prove the call wrote the flag.
    bool changed = true;
    map = Read(map, std::string("{\"p\":") + c.json + "}", &changed);
    EXPECT_EQ(map.WasRead("p"), c.read);
    EXPECT_EQ(changed, !(c.stored == c.after));
    EXPECT_TRUE(map == expected) << map.ToJsonString() << " vs " << expected.ToJsonString();
  }
}

// The stored vector takes the length of the JSON array, and an element that does not fit becomes
// the zero or empty value at its own position: "x" and 4294967296 both give 0. WasRead needs at
// least one element that fitted, so [1,2] read into texts yields two empty strings and no read
// flag. A member that is not an array leaves the vector alone.
TEST(JsonPropertyMap, VectorReaders) {
  JsonPropertyMap map;
  map.Set("ints", std::vector<std::int32_t>{9});
  map.Set("texts", Strings{"", ""});
  map.Set("flags", std::vector<bool>{true});
  bool changed = false;
  map = Read(map, R"({"ints":[1,"x",3,4294967296],"texts":[1,2],"flags":{}})", &changed);
  EXPECT_EQ(map.Get<std::vector<std::int32_t>>("ints"), (std::vector<std::int32_t>{1, 0, 3, 0}));
  EXPECT_TRUE(map.WasRead("ints"));
  EXPECT_EQ(map.Get<Strings>("texts"), (Strings{"", ""}));
  EXPECT_FALSE(map.WasRead("texts"));
  EXPECT_EQ(map.Get<std::vector<bool>>("flags"), std::vector<bool>{true});
  EXPECT_FALSE(map.WasRead("flags"));
  EXPECT_TRUE(changed) << "the integers changed";

  map = Read(map, R"({"texts":[1,2]})", &changed);
  EXPECT_FALSE(changed) << "two empty texts again";
  // An empty array does empty the vector and counts as a change from four elements to none, but
  // with no element read the flag is false.
  map = Read(map, R"({"ints":[]})", &changed);
  EXPECT_TRUE(map.Get<std::vector<std::int32_t>>("ints").empty());
  EXPECT_FALSE(map.WasRead("ints"));
  EXPECT_TRUE(changed);
}

// Even with adding allowed, a map that is already held gains no names, so "extra" is dropped from
// "child". The list held one element, so its first entry keeps that shape and loses "more", while
// the second, beyond the stored length, also takes "x". The 7 is no object and leaves an empty map
// in its place.
TEST(JsonPropertyMap, HeldMapsAndVectorsOfMapsKeepTheirShape) {
  JsonPropertyMap element;
  element.Set("id", 0);
  JsonPropertyMap map;
  map.Set("child", element);
  map.Set("list", std::vector<JsonPropertyMap>{element});
  bool changed = false;
  JsonPropertyMap read;
  read = map;
  ASSERT_TRUE(read.FromJsonString(R"({"child":{"id":4,"extra":1},"list":[{"id":1,"more":2},{"id":2,"x":"y"},7]})",
                                  &changed, true));
  EXPECT_TRUE(changed);
  EXPECT_EQ(read.ToJsonString(), R"({"child":{"id":4},"list":[{"id":1},{"id":2,"x":"y"},{}]})");
  EXPECT_TRUE(read.WasRead("child"));
  EXPECT_TRUE(read.WasRead("list"));
  EXPECT_FALSE(read.Has("extra"));
}

// A whole number becomes signed if it fits 32 bits, otherwise unsigned, and is left out if it fits
// neither, as with 4294967296. In a list the same number turns all elements into doubles instead.
// Null becomes false, and lists of bools, nested lists, empty lists and empty names are not added.
TEST(JsonPropertyMap, AddedMembersInferTheirKind) {
  const JsonPropertyMap map = Added(
      R"({"big":4294967296,"u":2147483648,"i":-3,"d":2.0,"t":"a\u0000b","n":null,"f":false,"y":true,)"
      R"("signed":[-1,7],"unsigned":[1,4294967295],"mixed":[1,2.5,"x"],"huge":[1,4294967296],)"
      R"("texts":["a",3],"bools":[true],"nested":[[1]],"empty":[],"":5,)"
      R"("obj":{"deep":{"list":[{"k":1},{"k":"v"}]}}})");
  EXPECT_FALSE(map.Has("big"));
  EXPECT_EQ(map.Get<std::uint32_t>("u"), 2147483648u);
  EXPECT_EQ(map.Get<std::int32_t>("i"), -3);
  EXPECT_EQ(map.Get<double>("d"), 2.0);
  // An added text ends at its embedded NUL, unlike a text read into an existing string, which
  // keeps it.
  EXPECT_EQ(map.Get<std::string>("t"), "a");
  EXPECT_EQ(map.Get<bool>("n"), false);
  EXPECT_EQ(map.Get<bool>("f"), false);
  EXPECT_EQ(map.Get<bool>("y"), true);
  EXPECT_EQ(map.Get<std::vector<std::int32_t>>("signed"), (std::vector<std::int32_t>{-1, 7}));
  EXPECT_EQ(map.Get<std::vector<std::uint32_t>>("unsigned"), (std::vector<std::uint32_t>{1, 4294967295u}));
  EXPECT_EQ(map.Get<std::vector<double>>("mixed"), (std::vector<double>{1, 2.5, 0}));
  EXPECT_EQ(map.Get<std::vector<double>>("huge"), (std::vector<double>{1, 4294967296.0}));
  EXPECT_EQ(map.Get<Strings>("texts"), (Strings{"a", ""}));
  for (const char* absent : {"bools", "nested", "empty", ""}) EXPECT_FALSE(map.Has(absent)) << absent;
  EXPECT_EQ(JsonPropertyMap().ToJsonString(), "");
  const auto& obj = map.Get<JsonPropertyMap>("obj");
  EXPECT_EQ(obj.ToJsonString(), R"({"deep":{"list":[{"k":1},{"k":"v"}]}})");
  EXPECT_FALSE(map.WasRead("u")) << "adding records no read flag";
}

// The first "x" adds the integer 1, which makes the later ones ordinary reads. "two" does not fit
// an integer and is refused, then 3 is read, so both the read flag and changed end up true.
TEST(JsonPropertyMap, RepeatedAddedNameIsReadTheSecondTime) {
  JsonPropertyMap map;
  bool changed = false;
  ASSERT_TRUE(map.FromJsonString(R"({"x":1,"x":"two","x":3})", &changed, true));
  EXPECT_EQ(map.Get<std::int32_t>("x"), 3);
  EXPECT_TRUE(map.WasRead("x"));
  EXPECT_TRUE(changed);
}

// Malformed text returns false and does not write changed at all, so the preset true survives.
// Strict parsing refuses trailing commas, comments, NaN, numbers beyond double and broken UTF-8.
TEST(JsonPropertyMap, TextThatIsNotOneObjectTouchesNothing) {
  JsonPropertyMap map;
  map.Set("a", 1);
  const JsonPropertyMap before = map;
  for (const std::string text : {"", "{", "{} {}", "{\"a\":2,}", "// c\n{}", "{\"a\":NaN}", "{\"a\":1e400}",
                                 "\"\xff\"", "{\"a\":\"\xc3\"}"}) {
    bool changed = true;
    EXPECT_FALSE(map.FromJsonString(text, &changed, true)) << text;
    EXPECT_TRUE(changed) << text;
    EXPECT_TRUE(map == before);
  }
  bool changed = true;
  // This text parses but its root is not an object. The call still fails, yet unlike malformed
  // text it sets changed to false.
  EXPECT_FALSE(map.FromJsonString("[1]", &changed, true));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(map.FromJsonString(" {} ", &changed, true));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(map == before);
}

TEST(JsonPropertyMap, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The outer object counts as the first level, so both loops start at 1 and add depth - 1 arrays:
  // depth 3 gives {"a":[[1]]}.
  const auto nested = [](int depth) {
    std::string text = "{\"a\":";
    for (int i = 1; i < depth; ++i) text += "[";
    text += "1";
    for (int i = 1; i < depth; ++i) text += "]";
    return text + "}";
  };
  JsonPropertyMap map;
  bool changed = false;
  // The limit itself is still accepted, and one level more is refused.
  EXPECT_TRUE(map.FromJsonString(nested(JsonPropertyMap::kMaxNesting), &changed, true));
  EXPECT_FALSE(map.FromJsonString(nested(JsonPropertyMap::kMaxNesting + 1), &changed, true));
  EXPECT_FALSE(map.FromJsonString(nested(100000), &changed, true));
}

// With a member name the map is read from that member of the root. A missing member, one that is
// not an object and a null root all return false.
TEST(JsonPropertyMap, ReadJsonWithMemberName) {
  rapidjson::Document document;
  document.Parse(R"({"settings":{"speed":5},"other":3})");
  JsonPropertyMap map;
  map.Set("speed", 1);
  bool changed = false;
  EXPECT_TRUE(map.ReadJson(&document, "settings", &changed, false));
  EXPECT_TRUE(changed);
  EXPECT_EQ(map.Get<std::int32_t>("speed"), 5);
  EXPECT_FALSE(map.ReadJson(&document, "missing", &changed, false));
  EXPECT_FALSE(map.ReadJson(&document, "other", &changed, false));
  EXPECT_FALSE(map.ReadJson(nullptr, nullptr, &changed, false));
  // The flag was true after the first read, so a failed call must have reset it.
  EXPECT_FALSE(changed);
}

// A null name writes into the given value itself, and a name writes into that member, which is
// created if missing, even for an empty map. An existing member must be an object, so "number" is
// refused, as is an array as the target.
TEST(JsonPropertyMap, WriteJsonIntoMembersAndExistingObjects) {
  rapidjson::Document document;
  document.Parse(R"({"flag":false,"sub":{"kept":1},"number":2})");
  JsonPropertyMap empty;
  EXPECT_TRUE(empty.WriteJson(document, "fresh", document.GetAllocator()));
  JsonPropertyMap map;
  map.Set("flag", true);
  EXPECT_TRUE(map.WriteJson(document, nullptr, document.GetAllocator()));
  EXPECT_TRUE(map.WriteJson(document, "sub", document.GetAllocator()));
  EXPECT_FALSE(map.WriteJson(document, "number", document.GetAllocator()));
  rapidjson::Value array(rapidjson::kArrayType);
  EXPECT_FALSE(map.WriteJson(array, nullptr, document.GetAllocator()));
  {
    // The names are the document's own: the map may go before the document is written.
    JsonPropertyMap temporary;
    temporary.Set(std::string("gone") + std::to_string(1), 1);
    temporary.WriteJson(document, nullptr, document.GetAllocator());
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  // Writing appends without looking for the same name, so the old "flag":false stays and a second
  // "flag" follows it.
  EXPECT_EQ(std::string(buffer.GetString()),
            R"({"flag":false,"sub":{"kept":1,"flag":true},"number":2,"fresh":{},"flag":true,"gone1":1})");
}

// Equality also compares kinds. It holds here because 1 and 2 are inferred as signed integers, the
// kind Set stored.
TEST(JsonPropertyMap, EscapedNamesRoundTrip) {
  JsonPropertyMap map;
  map.Set("quote\"and\\slash\n", 1);
  map.Set("\xe2\x82\xac", 2);
  JsonPropertyMap copy;
  bool changed = false;
  ASSERT_TRUE(copy.FromJsonString(map.ToJsonString(), &changed, true));
  EXPECT_TRUE(copy == map) << map.ToJsonString();
}

TEST(JsonPropertyMap, EqualityIgnoresReadFlagsButNotKinds) {
  JsonPropertyMap a;
  a.Set("x", 1);
  JsonPropertyMap b = Read(a, R"({"x":1})");
  EXPECT_TRUE(b.WasRead("x"));
  EXPECT_TRUE(a == b);
  JsonPropertyMap c;
  c.Set("x", 1u);
  // 1 and 1u differ only in kind, which is enough to make the maps unequal.
  EXPECT_TRUE(a != c);
  c.Set("x", 1);
  c.Set("y", 1);
  EXPECT_TRUE(a != c);
}

TEST(JsonPropertyMap, RemoveClearHasAndWasRead) {
  JsonPropertyMap map;
  map.Set("a", 1);
  map.Set("b", 1);
  // "no" cannot be read into an integer, so "b" keeps 1 and gets no read flag.
  map = Read(map, R"({"a":2,"b":"no"})");
  EXPECT_TRUE(map.WasRead("a"));
  EXPECT_FALSE(map.WasRead("b"));
  EXPECT_FALSE(map.WasRead("never"));
  map.Remove("a");
  EXPECT_FALSE(map.Has("a"));
  EXPECT_FALSE(map.WasRead("a"));
  // Erasing an absent name does nothing, and WasRead on an unknown name returns false, whereas Get
  // throws.
  map.Erase("absent");
  map.Erase("b");
  EXPECT_TRUE(Names(map).empty());
  map.Set("c", 1);
  map.Clear();
  EXPECT_EQ(map.ToJsonString(), "");
  JsonPropertyMap self;
  self.Set("k", 1);
  self = *&self;
  EXPECT_EQ(self.ToJsonString(), R"({"k":1})");
}

// An empty function is only a problem once it is called, so an empty map accepts it and a map with
// one entry throws.
TEST(JsonPropertyMap, ForEachKeyWithoutFunction) {
  JsonPropertyMap map;
  map.ForEachKey({});
  map.Set("a", 1);
  EXPECT_THROW(map.ForEachKey({}), std::bad_function_call);
}

// Each source name is stored under prefix plus name, replacing what was there: "tree" overwrites
// the text in "md_tree", while "format" is left alone because 7 goes to "md_format". Repeating the
// merge therefore changes nothing, and an empty prefix overwrites "format" itself.
TEST(JsonPropertyMap, MergeWithPrefix) {
  JsonPropertyMap nested;
  nested.Set("k", 1);
  JsonPropertyMap source;
  source.Set("format", 7);
  source.Set("tree", nested);
  JsonPropertyMap report;
  report.Set("format", 1);
  report.Set("md_tree", "old");
  report.MergeWithPrefix(JsonPropertyMap(), "md_");
  EXPECT_EQ(report.ToJsonString(), R"({"format":1,"md_tree":"old"})");
  report.MergeWithPrefix(source, "md_");
  report.MergeWithPrefix(source, "md_");
  EXPECT_EQ(report.ToJsonString(), R"({"format":1,"md_format":7,"md_tree":{"k":1}})");
  report.MergeWithPrefix(source, "");
  EXPECT_EQ(report.Get<std::int32_t>("format"), 7);
  // Merging a map into itself must take only the names present at the start. Four names become
  // eight, and no "xxformat" appears.
  report.MergeWithPrefix(report, "x");
  EXPECT_EQ(Names(report), (Strings{"format", "md_format", "md_tree", "tree", "xformat", "xmd_format",
                                    "xmd_tree", "xtree"}));
}

}  // namespace
}  // namespace ut
