/*
 * Makes the UTF-8 copy at construction, so what() converts nothing.
 */
#include "foundation/archive/dxoCString.h"

#include "support/text/TextConversions.h"

dxoCString::dxoCString(const std::wstring& message)
    : std::wstring(message), utf8_(WideToUtf8(message)) {}
