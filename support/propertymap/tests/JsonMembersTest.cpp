/*
 * Checks the helper functions that read and write named members of a rapidjson value. SetUp parses
 * the same document again for each fixture test, so members changed by one test cannot reach the
 * next. The setter and map-writing tests compare serialized text, because member order and
 * repeated names show up only there.
 */
#include "support/propertymap/JsonMembers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ut {
namespace {

class JsonMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    document_.Parse(R"({"text":"a\u0000b","number":5,"object":{"speed":3,"other":1},"list":[1]})");
    ASSERT_FALSE(document_.HasParseError());
  }
  rapidjson::Document document_;
};

TEST_F(JsonMembers, Getters) {
  std::string text = "untouched";
  EXPECT_TRUE(JsonGetString(document_, "text", text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  std::wstring wide = L"untouched";
  EXPECT_TRUE(JsonGetWString(document_, "text", wide));
  // The wide getter stops at the embedded NUL, while the narrow one above keeps all three
  // characters.
  EXPECT_EQ(wide, L"a");
  text = "untouched";
  EXPECT_FALSE(JsonGetString(document_, "number", text));
  EXPECT_FALSE(JsonGetString(document_, "missing", text));
  EXPECT_FALSE(JsonGetString(document_["list"], "text", text));
  EXPECT_FALSE(JsonGetString(document_, nullptr, text));
  EXPECT_EQ(text, "untouched");
}

TEST_F(JsonMembers, ReadMap) {
  JsonPropertyMap map;
  // Only names the map already holds are read, so "speed" goes from 0 to 3 and "other" is not
  // added.
  map.Set("speed", 0);
  EXPECT_TRUE(JsonReadMap(document_, "object", map));
  EXPECT_EQ(map.Get<std::int32_t>("speed"), 3);
  EXPECT_FALSE(map.Has("other"));
  const JsonPropertyMap before = map;
  EXPECT_FALSE(JsonReadMap(document_, "list", map));
  EXPECT_FALSE(JsonReadMap(document_, "missing", map));
  EXPECT_TRUE(map == before);
  JsonPropertyMap stranger;
  stranger.Set("x", 1);
  // True means an object was found under that name, even when none of its members matches the map.
  EXPECT_TRUE(JsonReadMap(document_, "object", stranger));
  EXPECT_FALSE(stranger.WasRead("x"));
}

TEST_F(JsonMembers, SettersCopyNamesAndTexts) {
  auto& allocator = document_.GetAllocator();
  {
    std::string value = "first";
    std::string name = "added";
    JsonSetString(document_, allocator, name.c_str(), value);
    JsonSetString(document_, allocator, "number", value);
    value = "changed";
    // Altering both strings, then ending their scope, would expose a document that only pointed at
    // their characters.
    name = "clobber";
  }
  JsonSetWString(document_, allocator, "wide", L"\u00e9");
  // Setting an existing name replaces its value in place, whatever kind it had; "number" above
  // turns from 5 into text.
  JsonSetString(document_, allocator, "wide", "second");
  JsonSetString(document_["list"], allocator, "ignored", "x");
  EXPECT_EQ(JsonValueToString(document_),
            R"({"text":"a\u0000b","number":"first","object":{"speed":3,"other":1},"list":[1],)"
            R"("added":"first","wide":"second"})");
}

TEST_F(JsonMembers, WriteMapIntoArraysAndObjects) {
  auto& allocator = document_.GetAllocator();
  JsonPropertyMap map;
  map.Set("speed", 9);
  rapidjson::Value array(rapidjson::kArrayType);
  JsonWriteMap(array, allocator, map);
  JsonWriteMap(array, allocator, map);
  EXPECT_EQ(JsonValueToString(array), R"([{"speed":9},{"speed":9}])");
  // Members are appended without a search for the name, so "speed" appears twice.
  JsonWriteMap(document_["object"], allocator, map);
  EXPECT_EQ(JsonValueToString(document_["object"]), R"({"speed":3,"other":1,"speed":9})");
}

TEST(JsonValueToString, Forms) {
  EXPECT_EQ(JsonValueToString(rapidjson::Value("a\"b\n")), R"("a\"b\n")");
  EXPECT_EQ(JsonValueToString(rapidjson::Value(rapidjson::kObjectType)), "{}");
  rapidjson::Document document;
  document.SetArray();
  document.PushBack(std::numeric_limits<double>::quiet_NaN(), document.GetAllocator());
  document.PushBack(2.5, document.GetAllocator());
  EXPECT_EQ(JsonValueToString(document), "[null,2.5]");
}

}  // namespace
}  // namespace ut
