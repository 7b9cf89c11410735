#include "lingwell/Lingwell.h"

#include "lingwell/TextTranslation.h"

int32_t TranslateString(void* module, const wchar_t* text, wchar_t* buffer, int32_t capacity) {
  try {
    return lingwell::TranslateText(lingwell::kTranslationTable, module, text, buffer, capacity);
  } catch (...) {
    return 0;  // out of memory: no translation, and nothing may cross into the caller
  }
}
