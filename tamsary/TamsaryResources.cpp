// Tamsary's resources: the product strings, the product's pictures and the version record.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/EmbeddedFile.h"
#include "platform/resources/LibraryResources.h"
#include "platform/resources/StringTableBlock.h"
#include "platform/resources/VersionResource.h"
#include "support/text/TextConversions.h"

// The name given here returns below as embedded::name for the bytes and embedded::name_size for
// their count.
EMBEDDED_RESOURCE_FILE(logo_200x81_png)
EMBEDDED_RESOURCE_FILE(logo_250x101_png)
EMBEDDED_RESOURCE_FILE(logo_300x121_png)
EMBEDDED_RESOURCE_FILE(logo_400x161_png)
EMBEDDED_RESOURCE_FILE(splash_500x250_png)
EMBEDDED_RESOURCE_FILE(splash_625x313_png)
EMBEDDED_RESOURCE_FILE(splash_750x375_png)
EMBEDDED_RESOURCE_FILE(splash_1000x500_png)
EMBEDDED_RESOURCE_FILE(font_notice_502x251_png)

namespace {

using resources::kPngKind;

constexpr char16_t kProductName[] = u"Plenor";
constexpr char16_t kMakerName[] = u"Dorvane";
// The same number stands as the first part of both numeric versions in VersionRecord; change them
// together, as the record carries both forms.
constexpr char16_t kVersionText[] = u"10201";
// The resource test spells this name itself, so a rename has to be made there too.
constexpr char kCredentialSetting[] = "TAMSARY_CREDENTIAL";

// The main program's credential for the product's services is never part of the source: the
// setting holds it (UTF-8). Unset, not UTF-8 or too long for a string-table entry, it is empty.
std::u16string Credential() {
  const char* setting = std::getenv(kCredentialSetting);
  // getenv gives null for an unset variable, and no string can be made from null.
  if (setting == nullptr) return {};
  std::u16string credential = WideToUtf16(Utf8ToWide(setting));
  // The size counts UTF-16 units, so a character beyond U+FFFF counts twice. A text over the limit
  // is dropped whole, not cut.
  return credential.size() <= resources::kMaxStringUnits ? credential : std::u16string();
}

std::vector<unsigned char> VersionRecord() {
  resources::VersionInfo info;
  // Each part takes 16 bits in the record, so a part must stay at or below 65535.
  info.fileVersion = {10201, 0, 0, 0};
  info.productVersion = {10201, 0, 0, 0};
  info.fileType = resources::kLibraryFileType;
  info.language = resources::kLanguageEnglishUs;
  // 1252 is 0x04E4; with the language 0x0409 it makes the key "040904e4" under which the record's
  // strings are found.
  info.codePage = 1252;
  info.strings = {{u"CompanyName", kMakerName},
                  {u"FileDescription", kProductName},
                  {u"FileVersion", kVersionText},
                  {u"ProductName", kProductName},
                  {u"ProductVersion", kVersionText}};
  return resources::EncodeVersionResource(info);
}

// Builds the whole table at once. The credential is read during this call, so a table already
// built does not notice a later change of the setting.
std::unique_ptr<resources::LibraryResources> TamsaryResources() {
  auto table = std::make_unique<resources::LibraryResources>(resources::kLanguageEnglishUs);
  // The string table groups ids by sixteen: 128 / 16 + 1 = 9, and 131 gives 9 as well, so these
  // four share a single table entry.
  table->AddStrings({{128, kProductName}, {129, kProductName}, {130, Credential()}, {131, kProductName}});
  // The logo and the splash picture at the display scales 100, 125, 150 and 200 per cent.
  table->Add(kPngKind, 223, embedded::logo_200x81_png, embedded::logo_200x81_png_size);
  table->Add(kPngKind, 224, embedded::logo_250x101_png, embedded::logo_250x101_png_size);
  table->Add(kPngKind, 225, embedded::logo_300x121_png, embedded::logo_300x121_png_size);
  table->Add(kPngKind, 226, embedded::logo_400x161_png, embedded::logo_400x161_png_size);
  // Id 263 is a separate picture, not a size of the splash; the splash sizes start at 264.
  table->Add(kPngKind, 263, embedded::font_notice_502x251_png, embedded::font_notice_502x251_png_size);
  table->Add(kPngKind, 264, embedded::splash_500x250_png, embedded::splash_500x250_png_size);
  table->Add(kPngKind, 265, embedded::splash_625x313_png, embedded::splash_625x313_png_size);
  table->Add(kPngKind, 266, embedded::splash_750x375_png, embedded::splash_750x375_png_size);
  table->Add(kPngKind, 267, embedded::splash_1000x500_png, embedded::splash_1000x500_png_size);
  // The version record is looked up under id 1, the customary id for this kind.
  table->Add(resources::kVersionKind, 1, VersionRecord());
  return table;
}

}  // namespace

const resources::ResourceTable* GetResourceTable() {
  return resources::KeptTable<TamsaryResources>();
}
