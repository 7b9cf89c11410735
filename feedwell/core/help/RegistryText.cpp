#include "feedwell/core/help/RegistryText.h"

#include <cstdint>

#include "platform/registry/RegistryKey.h"
#include "support/text/TextConversions.h"

namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Result;
using platform::registry::Root;
using platform::registry::ValueType;

// The design products' values are read into 1024 bytes: 511 UTF-16 units and the terminator.
const std::uint32_t kBufferBytes = 1024;

}  // namespace

std::optional<std::wstring> ReadRegistryText(const std::wstring& key, const std::wstring& valueName) {
  Key opened;
  if (Key::Open(Root::CurrentUser, key, Access::Read, opened) != Result::Success) return std::nullopt;
  std::uint8_t buffer[kBufferBytes];
  std::uint32_t size = sizeof buffer;
  ValueType type = ValueType::None;
  if (opened.QueryValue(valueName, &type, buffer, &size) != Result::Success || type != ValueType::String) {
    return std::nullopt;
  }
  // The text ends at its first zero unit, never beyond the bytes read.
  std::u16string units;
  for (std::uint32_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    if (unit == 0) break;
    units += unit;
  }
  return Utf16ToWide(units);
}
