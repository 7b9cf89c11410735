#pragma once
// Hands a resource's UTF-16 text to a caller's buffer of wide characters the way the platform's
// text functions do.

#include <cstdint>
#include <string_view>

namespace resources {

// Writes at most capacity - 1 characters and a terminator; returns the count written without the
// terminator. No buffer or a capacity below 1 writes nothing and gives 0; so does a text that is
// not valid UTF-16.
int32_t CopyTextToBuffer(std::u16string_view text, wchar_t* buffer, int32_t capacity);

}  // namespace resources
