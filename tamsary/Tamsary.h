#pragma once
// Tamsary's named queries, for the main program that loads the library. Names are zero-terminated
// and compared whole, without regard to ASCII case.

#include <cstdint>

#include "platform/resources/LibraryExport.h"

// "TestTrue" gives true, "TestFalse" false; a null, empty or other name gives the default.
LIBRARY_EXPORT bool Func10(const wchar_t* name, bool defaultValue);
// "Op1" gives 12, "TestAdd1" the value plus one (wrapping in 32 bits); any other name the value.
LIBRARY_EXPORT int32_t Func11(const wchar_t* name, int32_t value);
// Fills the whole buffer of `capacity` characters with zeros, then for "TestDate" writes the current
// local date ("%A, %B %d, %Y" in the current locale), cut to capacity - 1 characters, and gives true;
// any other name gives false. No buffer or a capacity below 1 gives false and writes nothing.
LIBRARY_EXPORT bool Func12(const wchar_t* name, wchar_t* buffer, int32_t capacity);
