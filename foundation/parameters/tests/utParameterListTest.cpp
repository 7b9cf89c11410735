/*
 * Checks the in-memory behaviour of utParameterList and of the single utParameter. The list tests
 * cover lookup by name and type, the wide and the narrow interface with their different rules for
 * adding and for hidden names, and merging and copying. Contents turns a list into "name:type"
 * texts, so that one comparison checks order, spelling and type together. The last test works on
 * utParameter directly and shows how the value cell and the text behave when the type changes.
 */
#include "foundation/parameters/utParameterList.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Names and types in list order.
std::vector<std::wstring> Contents(const utParameterList& list) {
  std::vector<std::wstring> contents;
  auto position = list.GetHeadPosition();
  // GetNext returns the parameter at the position and moves the position on; after the last one
  // the position is empty and the loop ends.
  while (position) {
    const utParameter* parameter = list.GetNext(position);
    // An int named Feed gives "Feed:1", a double "Feed:0".
    contents.push_back(parameter->GetName() + L":" + std::to_wstring(parameter->GetType()));
  }
  return contents;
}

const unsigned char kBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(utParameterList, NamesMatchWithoutCaseAndTypesApart) {
  utParameterList list;
  list.SetInt(L"Feed", 5);
  // The same name with another type is a second parameter, not a replacement.
  list.SetDouble(L"feed", 2.5);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetInt(L"FEED", 0, false), 5);
  EXPECT_EQ(list.GetDouble(L"FeEd", 0, false), 2.5);
  list.SetInt(L"FEED", 6);
  EXPECT_EQ(list.GetCount(), 2) << "the match took the value";
  EXPECT_EQ(list.GetInt(L"feed", 0, false), 6);
  // The int keeps the spelling it was created with; setting it as FEED changed the value alone.
  EXPECT_EQ(Contents(list), (std::vector<std::wstring>{L"Feed:1", L"feed:0"}));

  const auto position = list.FindParameter(L"FEED", utParameter::kDouble);
  ASSERT_TRUE(position);
  EXPECT_EQ(list.GetAt(position)->GetDouble(), 2.5);
  EXPECT_FALSE(list.FindParameter(L"Feed", utParameter::kBool));
  // An empty position also compares equal to nullptr, like a pointer.
  EXPECT_TRUE(list.FindParameter(L"Feed", utParameter::kBool) == nullptr);
  EXPECT_TRUE(list.Contains(L"feed", utParameter::kInt));
  EXPECT_TRUE(list.Remove(L"FEED", utParameter::kInt));
  EXPECT_FALSE(list.Remove(L"FEED", utParameter::kInt));
  EXPECT_EQ(Contents(list), (std::vector<std::wstring>{L"feed:0"}));
}

TEST(utParameterList, WideGettersAddOnRequest) {
  utParameterList list;
  EXPECT_TRUE(list.GetBool(L"On", true, false));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetInt(L"Count", 3, true), 3);
  EXPECT_EQ(list.GetDouble(L"Feed", 1.5, true), 1.5);
  const wchar_t* const name = L"Block";
  // Compares addresses: the call that adds the parameter returns the caller's pointer, while the
  // list stores its own copy.
  EXPECT_EQ(list.GetString(L"Name", name, true), name) << "the default given";
  EXPECT_EQ(list.GetValue16(L"Id", kBytes, true), kBytes);
  EXPECT_EQ(Contents(list), (std::vector<std::wstring>{L"Count:1", L"Feed:0", L"Name:3", L"Id:4"}));
  // Now the stored copy is found, so the new default is ignored.
  EXPECT_STREQ(list.GetString(L"NAME", L"other", false), L"Block");
  EXPECT_EQ(std::memcmp(list.GetValue16(L"id", nullptr, false), kBytes, 16), 0);

  // A null text default is an empty text.
  EXPECT_STREQ(list.GetString(L"Missing", nullptr, false), L"");
  EXPECT_STREQ(list.GetString(L"Added", nullptr, true), L"");
  EXPECT_TRUE(list.Contains(L"Added", utParameter::kString));
}

TEST(utParameterList, EmptyNamesAreRefused) {
  utParameterList list;
  list.SetBool(L"", true);
  // The cast picks the wide overload; a bare nullptr would fit the narrow one as well.
  list.SetInt(static_cast<const wchar_t*>(nullptr), 1);
  list.SetString(L"", L"x");
  // An empty name is refused even when adding is asked for, and the default still comes back.
  EXPECT_EQ(list.GetInt(L"", 4, true), 4);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.Contains(L"", utParameter::kInt));
}

TEST(utParameterList, NarrowInterface) {
  utParameterList list;
  EXPECT_TRUE(list.GetBool("Flag", true));
  EXPECT_TRUE(list.Contains("flag", utParameter::kBool)) << "the bool getter adds";
  EXPECT_EQ(list.GetInt("Count", 7), 7);
  EXPECT_EQ(list.GetDouble("Feed", 0.5), 0.5);
  EXPECT_FALSE(list.Contains("Count", utParameter::kInt)) << "the others do not";
  EXPECT_EQ(list.GetString("Name", "none"), "none");
  EXPECT_EQ(list.GetString("Name", nullptr), "");
  // Only Flag was added; the int, double and text getters left the list alone.
  EXPECT_EQ(list.GetCount(), 1);

  list.SetString("Name", "Pl\xC3\xA4ttchen");
  // The narrow text is UTF-8: the bytes C3 A4 become the one character U+00E4, and the narrow
  // getter turns it back.
  EXPECT_STREQ(list.GetString(L"name", L"", false), L"Pl\u00E4ttchen");
  EXPECT_EQ(list.GetString("NAME", ""), "Pl\xC3\xA4ttchen");
  list.SetInt("Count", 2);
  list.SetDouble("Feed", 1.25);
  list.SetBool("Flag", false);
  EXPECT_EQ(list.GetInt(L"count", 0, false), 2);
  EXPECT_EQ(list.GetDouble("feed", 0), 1.25);
  // The stored false wins over the default true.
  EXPECT_FALSE(list.GetBool("FLAG", true));
  EXPECT_TRUE(list.Remove("count", utParameter::kInt));
  EXPECT_FALSE(list.Contains("count", utParameter::kInt));
  // The byte FF can't occur in UTF-8, so the name becomes empty and matches nothing.
  EXPECT_FALSE(list.Contains("Fl\xFF", utParameter::kBool)) << "not UTF-8";
}

TEST(utParameterList, HiddenNamesOnlyThroughTheWideInterface) {
  utParameterList list;
  list.SetBool("__x", true);
  list.SetInt("__x", 1);
  list.SetDouble("__x", 1);
  list.SetString("__x", "x");
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.GetBool("__x", true));
  EXPECT_EQ(list.GetCount(), 0) << "not even the bool getter adds";

  // The wide interface accepts the same name, which puts real parameters behind the narrow calls
  // below.
  list.SetInt(L"__x", 4);
  list.SetString(L"__x", L"wide");
  EXPECT_EQ(list.GetCount(), 2);
  // The stored 4 stays out of reach here, and the default is returned as if nothing were there.
  EXPECT_EQ(list.GetInt("__x", 0), 0);
  EXPECT_EQ(list.GetString("__x", "default"), "default");
  EXPECT_FALSE(list.Contains("__x", utParameter::kInt));
  EXPECT_FALSE(list.Remove("__x", utParameter::kInt));
  EXPECT_EQ(list.GetInt(L"__X", 0, false), 4);

  list.SetInt("_", 1);
  list.SetInt("_y", 2);
  EXPECT_EQ(list.GetInt("_y", 0), 2) << "one underscore is no secret";
  EXPECT_FALSE(list.Contains(static_cast<const char*>(nullptr), utParameter::kInt));
}

TEST(utParameterList, Merge) {
  utParameterList source;
  source.SetInt(L"Shared", 2);
  source.SetBool(L"_hidden", true);
  source.SetString(L"New", L"text");

  utParameterList target;
  target.SetInt(L"shared", 1);
  target.SetDouble(L"Other", 0.5);

  target.CopyFrom(&source, false, false);
  // Shared was already there and _hidden is skipped as private, so only New is appended.
  EXPECT_EQ(Contents(target), (std::vector<std::wstring>{L"shared:1", L"Other:0", L"New:3"}));
  EXPECT_EQ(target.GetInt(L"Shared", 0, false), 1) << "kept without replaceExisting";

  target.CopyFrom(&source, true, true);
  // Shared and New are erased and appended again in source order, which leaves Other in front.
  // Shared now has the spelling of the source.
  EXPECT_EQ(Contents(target),
            (std::vector<std::wstring>{L"Other:0", L"Shared:1", L"_hidden:2", L"New:3"}))
      << "replaced parameters move to the end";
  EXPECT_EQ(target.GetInt(L"Shared", 0, false), 2);

  // Merging a list into itself or from null does nothing; replacing while walking the same list
  // would change it under the loop.
  target.CopyFrom(&target, true, true);
  target.CopyFrom(nullptr, true, true);
  EXPECT_EQ(target.GetCount(), 4);
}

TEST(utParameterList, CopiesAreDeep) {
  utParameterList source;
  source.SetString(L"Name", L"Block");
  source.SetValue16(L"Id", kBytes);
  source.SetBool(L"On", true);

  utParameterList copy(&source);
  source.SetString(L"Name", L"changed");
  EXPECT_STREQ(copy.GetString(L"Name", L"", false), L"Block");
  EXPECT_EQ(Contents(copy), Contents(source));
  // The 16 bytes lie in different cells, so neither list reads the other's memory.
  EXPECT_NE(copy.GetValue16(L"Id", nullptr, false), source.GetValue16(L"Id", nullptr, false));

  // Assign empties the target first, so without its check for the same list everything would be
  // lost here.
  copy.Assign(&copy);
  EXPECT_EQ(copy.GetCount(), 3) << "assigning a list to itself changes nothing";
  copy.Assign(nullptr);
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(utParameterList(nullptr).GetCount(), 0);
}

TEST(utParameter, CloneAndCell) {
  EXPECT_EQ(utParameter().Clone(), nullptr);
  EXPECT_EQ(utParameter().GetType(), utParameter::kNone);

  utParameter text(L"Name", L"Block");
  const auto clone = text.Clone();
  EXPECT_EQ(clone->GetName(), L"Name");
  EXPECT_EQ(clone->GetString(), L"Block");
  // SetInt leaves the old text inside the object, but Clone copies a text only for a string
  // parameter.
  text.SetInt(3);
  EXPECT_EQ(text.Clone()->GetString(), L"") << "the text goes with type 3 only";

  utParameter value(L"Id", static_cast<const void*>(kBytes));
  EXPECT_EQ(value.GetType(), utParameter::kValue16);
  EXPECT_EQ(std::memcmp(value.Clone()->GetValue16(), kBytes, 16), 0);
  // Null clears the whole cell, so reading it as an int gives 0.
  value.SetValue16(nullptr);
  EXPECT_EQ(value.GetInt(), 0);
  // The setter zeroes the cell before it writes its one byte, so on a little-endian machine the
  // int made of the first four bytes is 1.
  value.SetBool(true);
  EXPECT_EQ(value.GetInt(), 1) << "a bool is one byte of the cell";
  EXPECT_EQ(utParameter(L"N", static_cast<const wchar_t*>(nullptr)).GetString(), L"");
}

}  // namespace
