#pragma once
// The table from a text's hash to where its translation lies in a translated resource module.
// It is compiled in from a data file (add_translation_table in CMakeLists.txt), and the build checks
// that it is searchable: records rise strictly by hash, and the last one is the end record.

#include <cstddef>
#include <cstdint>

namespace lingwell {

struct TranslationRecord {
  uint32_t hash;
  uint32_t reserved;
  // 0: the translation is string `itemId` of the module's string table; otherwise the identifier
  // of a dialog template, and `itemId` that of the control whose text is the translation.
  uint32_t dialogId;
  uint32_t itemId;
};

constexpr TranslationRecord kEndRecord{0xFFFFFFFF, 0, 0, 0};

struct TranslationTable {
  const TranslationRecord* records;
  // With the end record.
  size_t count;
};

constexpr bool IsSearchable(const TranslationRecord* records, size_t count) {
  if (count == 0) return false;
  for (size_t i = 0; i < count; ++i) {
    if (records[i].reserved != 0) return false;
    if (i + 1 < count && records[i].hash >= records[i + 1].hash) return false;
  }
  const TranslationRecord& last = records[count - 1];
  return last.hash == kEndRecord.hash && last.dialogId == 0 && last.itemId == 0;
}

// The table this library was built with.
extern const TranslationTable kTranslationTable;

}  // namespace lingwell
