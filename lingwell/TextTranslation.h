#pragma once
// Translation of a user-interface text: its hash leads through the translation table to a string
// or a dialog control of the translated resource module, whose text is the translation.

#include <cstdint>
#include <string_view>

#include "lingwell/TranslationTable.h"

namespace lingwell {

constexpr uint32_t kTextHashSeed = 0xBADC0FFE;

// MurmurHash3 x86_32 with kTextHashSeed over the text's UTF-16LE units, without terminator.
uint32_t HashText(std::u16string_view text);

// Copies the translation of `text` from `module` (a library handle from dlopen) into the buffer,
// at most capacity - 1 characters and a terminator, and returns the count without the terminator.
// 0 when the table or the module has no translation, or when the module, the text or the buffer
// is null or the capacity below 1, which write nothing.
int32_t TranslateText(const TranslationTable& table, void* module, const wchar_t* text,
                      wchar_t* buffer, int32_t capacity);

}  // namespace lingwell
