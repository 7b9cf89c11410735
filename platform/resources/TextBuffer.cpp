/*
 * Converts UTF-16 text to wide characters and copies what fits, with a terminator.
 */
#include "platform/resources/TextBuffer.h"

#include <algorithm>
#include <string>

#include "support/text/TextConversions.h"

namespace resources {

int32_t CopyTextToBuffer(std::u16string_view text, wchar_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  const std::wstring wide = Utf16ToWide(text);
  // Nothing out of a text that is not empty means the conversion failed; the buffer stays
  // untouched.
  if (wide.empty() && !text.empty()) return 0;
  const size_t count = std::min(wide.size(), static_cast<size_t>(capacity) - 1);
  std::copy_n(wide.begin(), count, buffer);
  buffer[count] = L'\0';
  return static_cast<int32_t>(count);
}

}  // namespace resources
