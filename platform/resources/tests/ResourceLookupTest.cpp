// The resource functions over a resource module loaded as the main program loads one.
#include <dlfcn.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resources/ResourceLookup.h"
#include "platform/resources/StringTableBlock.h"
#include "testing/LoadedLibrary.h"

namespace {

using resources::FindResource;
using resources::LoadString;

constexpr wchar_t kUntouched = L'#';

struct LoadCase {
  const char* what;
  uint16_t id;
  int32_t capacity;
  int32_t result;
  const wchar_t* text;  // what the buffer holds, terminated; null: it is untouched
};

TEST(LoadString, CopiesStringsOfTheModulesBlocks) {
  LoadedLibrary module(RESOURCES_FIXTURE_LIBRARY);
  const LoadCase cases[] = {
      {"string 0, first of the first block", 0, 32, 4, L"zero"},
      {"last of a block", 15, 32, 7, L"fifteen"},
      {"first of the next block", 16, 32, 7, L"sixteen"},
      {"the highest identifier", 65535, 32, 4, L"last"},
      {"a character beyond 16 bits counts once", 100, 32, 6, L"\U0001D11E clef"},
      {"cut to capacity - 1 characters", 15, 4, 3, L"fif"},
      {"cut after a character beyond 16 bits", 100, 2, 1, L"\U0001D11E"},
      {"a capacity of 1 leaves room for the terminator only", 0, 1, 0, L""},
      {"an empty entry of a present block", 1, 32, 0, nullptr},
      {"a block the module lacks", 200, 32, 0, nullptr},
      {"an entry that is not UTF-16", 101, 32, 0, nullptr},
      {"an entry that passes its block's end", 32, 32, 0, nullptr},
      {"an entry after the damage", 40, 32, 0, nullptr},
      {"a capacity of 0", 0, 0, 0, nullptr},
      {"a capacity of -1", 0, -1, 0, nullptr},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring buffer(40, kUntouched);
    EXPECT_EQ(c.result, LoadString(module.Handle(), c.id, buffer.data(), c.capacity));
    const std::wstring expected = c.text ? std::wstring(c.text) + L'\0' : std::wstring();
    EXPECT_EQ(expected, buffer.substr(0, expected.size()));
    EXPECT_EQ(std::wstring(40 - expected.size(), kUntouched), buffer.substr(expected.size()));
  }
}

TEST(LoadString, NeedsAModuleAndABuffer) {
  LoadedLibrary module(RESOURCES_FIXTURE_LIBRARY);
  EXPECT_EQ(0, LoadString(module.Handle(), 0, nullptr, 32));
  wchar_t buffer[8] = {kUntouched};
  EXPECT_EQ(0, LoadString(nullptr, 0, buffer, 8));
  EXPECT_EQ(kUntouched, buffer[0]);
}

TEST(FindResource, MatchesKindAndIdentifierWithNamesInAnyCase) {
  LoadedLibrary module(RESOURCES_FIXTURE_LIBRARY);
  const std::optional<resources::ResourceBytes> picture =
      FindResource(module.Handle(), {0, L"png"}, {7});
  ASSERT_TRUE(picture);
  EXPECT_EQ(4u, picture->size);
  EXPECT_EQ('P', picture->data[1]);
  EXPECT_TRUE(FindResource(module.Handle(), {0, L"PNG"}, {7}));
  EXPECT_FALSE(FindResource(module.Handle(), resources::kPngKind, {8}));
  EXPECT_FALSE(FindResource(module.Handle(), {7}, {7})) << "a numbered kind is not a named one";
  EXPECT_FALSE(FindResource(module.Handle(), {0, L"PNGS"}, {7}));
  EXPECT_TRUE(FindResource(module.Handle(), resources::kStringKind, {resources::StringBlockId(16)}));
  EXPECT_FALSE(FindResource(nullptr, resources::kPngKind, {7}));
}

TEST(FindResource, ReadsOnlyTheModulesOwnTable) {
  // Loaded for everyone, the fixture's accessor is found through the main program's handle too;
  // its table is still not the main program's.
  LoadedLibrary module(RESOURCES_FIXTURE_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  LoadedLibrary program("");
  ASSERT_NE(nullptr, ::dlsym(program.Handle(), resources::kResourceTableAccessor));
  EXPECT_TRUE(FindResource(module.Handle(), resources::kPngKind, {7}));
  EXPECT_FALSE(FindResource(program.Handle(), resources::kPngKind, {7}));
}

TEST(StringTableBlock, RefusesAnEntryLongerThanItsCountCanSay) {
  resources::StringBlock block;
  block[3] = std::u16string(resources::kMaxStringUnits, u'x');
  EXPECT_EQ(2 * 16 + 2 * resources::kMaxStringUnits, resources::EncodeStringBlock(block).size());
  block[3] += u'x';
  EXPECT_THROW(resources::EncodeStringBlock(block), std::length_error);
}

}  // namespace
