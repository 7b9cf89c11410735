// Glimmery's resource table, read through its accessor and the resource functions.
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/resources/ResourceLookup.h"
#include "testing/LoadedLibrary.h"

namespace {

TEST(GlimmeryResources, CarryTheDefaultPageOfAnHtmlDialog) {
  LoadedLibrary glimmery(GLIMMERY_LIBRARY);
  const std::optional<resources::ResourceBytes> page =
      resources::FindResource(glimmery.Handle(), resources::kHtmlKind, {487});
  ASSERT_TRUE(page);
  // The string is built from pointer and size, so the page needs no terminating zero.
  const std::string html(reinterpret_cast<const char*>(page->data), page->size);
  EXPECT_NE(std::string::npos, html.find(">DEFAULT CONTENTS<"));
  EXPECT_NE(std::string::npos, html.find("<body style=\"background-color: #d3d3d3;")) << "light grey";
  EXPECT_NE(std::string::npos, html.find("<table style=\"width: 100%; background-color: #ffa500;\">"))
      << "full width, orange";
}

TEST(GlimmeryResources, TableHoldsThePageAloneInUsEnglish) {
  LoadedLibrary glimmery(GLIMMERY_LIBRARY);
  // The accessor is looked up by its exported name and called directly, which shows the raw table
  // without the lookup functions used in the test above.
  auto* accessor = glimmery.Find<const resources::ResourceTable*()>(resources::kResourceTableAccessor);
  ASSERT_NE(nullptr, accessor);
  const resources::ResourceTable* table = accessor();
  ASSERT_NE(nullptr, table);
  // This assertion must come before entries[0] is read, since an empty table would have no such
  // entry.
  ASSERT_EQ(1u, table->count);
  const resources::ResourceEntry& page = table->entries[0];
  // A null name means the kind is identified by its number; the same holds for the page's
  // identifier below.
  EXPECT_EQ(nullptr, page.kind.name);
  EXPECT_EQ(resources::kHtmlKind.id, page.kind.id);
  EXPECT_EQ(nullptr, page.id.name);
  EXPECT_EQ(487, page.id.id);
  // 1033 is 0x0409, the Windows language identifier for US English.
  EXPECT_EQ(1033, page.language);
  // Comparing the whole set also fails when a further symbol becomes visible by accident.
  EXPECT_EQ(std::set<std::string>{"GetResourceTable"}, LoadedLibrary::ExportedNames(GLIMMERY_LIBRARY));
}

}  // namespace
