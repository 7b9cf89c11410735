// Glimmery's resources: the default page of an HTML dialog. The interface's images, icons and
// cursors are the product's own artwork and are not carried (see README.md).

#include <memory>

#include "platform/resources/EmbeddedFile.h"
#include "platform/resources/LibraryResources.h"

EMBEDDED_RESOURCE_FILE(default_page_html)

namespace {

constexpr uint16_t kDefaultPageId = 487;

std::unique_ptr<resources::LibraryResources> GlimmeryResources() {
  auto table = std::make_unique<resources::LibraryResources>(resources::kLanguageEnglishUs);
  table->Add(resources::kHtmlKind, kDefaultPageId, embedded::default_page_html,
             embedded::default_page_html_size);
  return table;
}

}  // namespace

const resources::ResourceTable* GetResourceTable() {
  return resources::KeptTable<GlimmeryResources>();
}
