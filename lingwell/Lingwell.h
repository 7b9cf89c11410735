#pragma once
// Lingwell's export, for the main program that loads the library: translates a user-interface
// text through a translated resource module (a library handle from dlopen). The text is
// zero-terminated; the buffer holds `capacity` wide characters. Returns the count of characters
// written without the terminator, at most capacity - 1; 0 when there is no translation or an
// argument is null or the capacity below 1, which write nothing.

#include <cstdint>

#include "platform/resources/LibraryExport.h"

LIBRARY_EXPORT int32_t TranslateString(void* module, const wchar_t* text, wchar_t* buffer,
                                       int32_t capacity);
