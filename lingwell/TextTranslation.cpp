#include "lingwell/TextTranslation.h"

#include <cstddef>
#include <optional>
#include <string>

#include "lingwell/MurmurHash3.h"
#include "platform/resources/DialogTemplate.h"
#include "platform/resources/ResourceLookup.h"
#include "platform/resources/ResourceWriter.h"
#include "support/text/TextConversions.h"

namespace lingwell {
namespace {

// The record of this hash. The end record only ends the table: a text whose hash happens to be
// 0xFFFFFFFF has no translation. Signed bounds, so that an empty range below the first record
// ends the search instead of wrapping around.
const TranslationRecord* FindTranslationRecord(const TranslationTable& table, uint32_t hash) {
  std::ptrdiff_t low = 0;
  std::ptrdiff_t high = static_cast<std::ptrdiff_t>(table.count) - 2;
  while (low <= high) {
    const std::ptrdiff_t middle = (low + high) / 2;
    const uint32_t found = table.records[middle].hash;
    if (hash == found) return &table.records[middle];
    if (hash < found) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

// The module's dialog template, read as a dialog made from it would be but never shown.
// Resource identifiers are 16-bit: the dialog's is the low half of the record's.
std::optional<resources::DialogTemplate> LoadHiddenDialog(void* module, uint32_t dialogId) {
  const std::optional<resources::ResourceBytes> bytes =
      resources::FindResource(module, resources::kDialogKind, {static_cast<uint16_t>(dialogId)});
  if (!bytes) return std::nullopt;
  return resources::DialogTemplate::Parse(*bytes);
}

int32_t LoadTranslation(void* module, const TranslationRecord& record, wchar_t* buffer,
                        int32_t capacity) {
  if (record.dialogId == 0) {
    // String identifiers are 16-bit, as the resource functions take them.
    return resources::LoadString(module, static_cast<uint16_t>(record.itemId), buffer, capacity);
  }
  const std::optional<resources::DialogTemplate> dialog = LoadHiddenDialog(module, record.dialogId);
  return dialog ? dialog->ControlText(record.itemId, buffer, capacity) : 0;
}

}  // namespace

uint32_t HashText(std::u16string_view text) {
  resources::ResourceWriter littleEndian;
  littleEndian.WriteUnits(text);
  return MurmurHash3_x86_32(littleEndian.Bytes().data(), littleEndian.Size(), kTextHashSeed);
}

int32_t TranslateText(const TranslationTable& table, void* module, const wchar_t* text,
                      wchar_t* buffer, int32_t capacity) {
  if (module == nullptr || text == nullptr || buffer == nullptr || capacity < 1) return 0;
  const std::u16string units = WideToUtf16(text);
  // A text with no UTF-16 form cannot be in the table.
  if (units.empty() && text[0] != L'\0') return 0;
  const TranslationRecord* record = FindTranslationRecord(table, HashText(units));
  return record != nullptr ? LoadTranslation(module, *record, buffer, capacity) : 0;
}

}  // namespace lingwell
