/*
 * Checks how a single entry such as "b|Flag=true" becomes a parameter. ParseEntry first splits the
 * text into letter, name and value, and the tests then call the typed parsers, which return a new
 * parameter or null. Splitting is the more lenient step: it lets an empty name through, while the
 * typed parsers refuse it.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/parameters/utParameterList.h"

namespace {

TEST(ParameterEntry, Splitting) {
  struct Case {
    const wchar_t* entry;
    bool splits;
    wchar_t letter;
    const wchar_t* name;
    const wchar_t* value;
  };
  // The first "=" ends the name, so later ones belong to the value, and spaces are trimmed only at
  // the ends: "S|  Name  =  a = b  " gives "Name" and "a = b". Four characters are the least that
  // splits, as "i|N=" and "b|=1" show.
  const Case cases[] = {
      {L"b|Flag=true", true, L'b', L"Flag", L"true"},
      {L"S|  Name  =  a = b  ", true, L'S', L"Name", L"a = b"},
      {L"i|N=", true, L'i', L"N", L""},
      {L"x|=", false, 0, L"", L""},  // too short
      {L"b|=1", true, L'b', L"", L"1"},
      {L"bb|N=1", false, 0, L"", L""},  // "|" is not second
      {L"b|Flag", false, 0, L"", L""},  // no "="
      {L"", false, 0, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    wchar_t letter = 0;
    std::wstring name = L"untouched", value;
    ASSERT_EQ(utParameterList::ParseEntry(c.entry, letter, name, value), c.splits);
    // The outputs are checked only after a successful split; callers should not count on them
    // otherwise.
    if (!c.splits) continue;
    EXPECT_EQ(letter, c.letter);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ParameterEntry, TypedParsers) {
  using Parser = std::unique_ptr<utParameter> (*)(const std::wstring&);
  struct Case {
    Parser parse;
    const wchar_t* entry;
    bool accepted;
  };
  const Parser b = utParameterList::ParseBoolEntry, i = utParameterList::ParseIntEntry,
               d = utParameterList::ParseDoubleEntry, s = utParameterList::ParseStringEntry;
  // The letter may be in either case but must fit the parser. Numbers have to use up the whole
  // value and fit their type: 2147483648 is one above the largest int, and 1e999 is too large for
  // a double. Only a string may be empty, and a name of nothing but spaces counts as missing.
  const Case cases[] = {
      {b, L"b|On=true", true},     {b, L"B|On=FALSE", true},
      {b, L"b|On=1", true},        {b, L"b|On=0", true},
      {b, L"b|On=YES", false},     {b, L"b|On=", false},
      {b, L"b|On=2", false},       {b, L"i|On=1", false},
      {b, L"b| =1", false},        {i, L"i|Count=12", true},
      {i, L"I|Count=-7", true},    {i, L"i|Count=+7", true},
      {i, L"i|Count=", false},     {i, L"i|Count=12abc", false},
      {i, L"i|Count=abc", false},  {i, L"i|Count=2147483648", false},
      {i, L"i|Count=1.5", false},  {i, L"d|Count=1", false},
      {d, L"d|Feed=2.5", true},    {d, L"D|Feed=-1e-3", true},
      {d, L"d|Feed=", false},      {d, L"d|Feed=2,5", false},
      {d, L"d|Feed=1e999", false}, {d, L"d|Feed=2.5mm", false},
      {s, L"s|Name=", true},       {s, L"S|Name=text", true},
      {s, L"b|Name=text", false},  {s, L"s|=text", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(c.parse(c.entry) != nullptr, c.accepted);
  }
}

TEST(ParameterEntry, ParsedValues) {
  const auto flag = utParameterList::ParseBoolEntry(L"b|Flag=True");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->GetName(), L"Flag");
  EXPECT_EQ(flag->GetType(), utParameter::kBool);
  EXPECT_TRUE(flag->GetBool());
  EXPECT_FALSE(utParameterList::ParseBoolEntry(L"b|Flag=0")->GetBool());
  // The lowest int has no positive counterpart, so a parser that read the digits first and negated
  // them afterwards would overflow here.
  EXPECT_EQ(utParameterList::ParseIntEntry(L"i|N=-2147483648")->GetInt(), INT32_MIN);
  // Compared exactly, so the text must give the same double as the literal.
  EXPECT_EQ(utParameterList::ParseDoubleEntry(L"d|F=0.1")->GetDouble(), 0.1);

  struct Text {
    const wchar_t* entry;
    const wchar_t* value;
  };
  // One pair of quotes is removed, and only if the value both starts and ends with its own quote.
  // A lone quote or an unclosed one therefore stays, and ""x"" loses just its outer pair. Spaces
  // inside the quotes are kept, while those around a bare value go.
  const Text texts[] = {
      {L"s|T=\"\"", L""}, {L"s|T=\"  padded  \"", L"  padded  "}, {L"s|T=  bare  ", L"bare"},
      {L"s|T=\"", L"\""}, {L"s|T=\"\"x\"\"", L"\"x\""},           {L"s|T=\"open", L"\"open"},
  };
  for (const Text& text : texts) {
    SCOPED_TRACE(text.entry);
    const auto parameter = utParameterList::ParseStringEntry(text.entry);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetType(), utParameter::kString);
    EXPECT_EQ(parameter->GetString(), text.value);
  }
}

}  // namespace
