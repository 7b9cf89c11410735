// A resource module for the look-up tests: string-table blocks, one of them damaged, and a
// resource of a named kind.

#include <memory>
#include <vector>

#include "platform/resources/LibraryResources.h"

namespace {

constexpr unsigned char kPictureBytes[] = {0x89, 'P', 'N', 'G'};

std::unique_ptr<resources::LibraryResources> FixtureResources() {
  auto table = std::make_unique<resources::LibraryResources>(resources::kLanguageEnglishUs);
  table->AddStrings({{0, u"zero"},
                     {15, u"fifteen"},
                     {16, u"sixteen"},
                     {100, u"\U0001D11E clef"},
                     {101, u"\xD800 lone surrogate"},
                     {65535, u"last"}});
  // The block of strings 32 to 47 claims five units for string 32 and holds two.
  table->Add(resources::kStringKind, 3, std::vector<unsigned char>{5, 0, 'a', 0, 'b', 0});
  table->Add(resources::kPngKind, 7, kPictureBytes, sizeof kPictureBytes);
  return table;
}

}  // namespace

const resources::ResourceTable* GetResourceTable() {
  return resources::KeptTable<FixtureResources>();
}
