#include "platform/resources/DialogTemplate.h"

#include <utility>

#include "platform/resources/ResourceReader.h"
#include "platform/resources/TextBuffer.h"

namespace resources {
namespace {

constexpr uint16_t kExtendedSignature = 0xFFFF;
// DS_SETFONT, which DS_SHELLFONT includes: font data follows the title.
constexpr uint32_t kSetFontStyle = 0x40;

struct Header {
  bool extended = false;
  uint32_t style = 0;
  uint16_t itemCount = 0;
};

bool ReadHeader(ResourceReader& reader, Header& header) {
  uint16_t first = 0, second = 0;
  if (!reader.ReadUInt16(first) || !reader.ReadUInt16(second)) return false;
  header.extended = second == kExtendedSignature;
  if (header.extended) {
    // Version and signature, help identifier, extended style, style.
    if (!reader.Skip(8) || !reader.ReadUInt32(header.style)) return false;
  } else {
    header.style = first | uint32_t{second} << 16;
    if (!reader.Skip(4)) return false;  // extended style
  }
  std::u16string ignored;
  // Item count, position and size; menu, class and title.
  if (!reader.ReadUInt16(header.itemCount) || !reader.Skip(8) || !reader.ReadNameOrOrdinal(ignored) ||
      !reader.ReadNameOrOrdinal(ignored) || !reader.ReadTerminatedText(ignored)) {
    return false;
  }
  if (header.style & kSetFontStyle) {
    // Point size, then weight, italic flag and character set in the extended form; the typeface.
    if (!reader.Skip(header.extended ? 6 : 2) || !reader.ReadTerminatedText(ignored)) return false;
  }
  return true;
}

bool ReadItem(ResourceReader& reader, bool extended, uint32_t& id, std::u16string& text) {
  if (!reader.Align(4)) return false;
  if (extended) {
    // Help identifier, extended style, style, position and size; a 32-bit identifier.
    if (!reader.Skip(20) || !reader.ReadUInt32(id)) return false;
  } else {
    // Style, extended style, position and size; a 16-bit identifier.
    uint16_t shortId = 0;
    if (!reader.Skip(16) || !reader.ReadUInt16(shortId)) return false;
    id = shortId;
  }
  // The window class, the title, then the creation data: a count of bytes and the bytes.
  std::u16string windowClass;
  uint16_t creationBytes = 0;
  return reader.ReadNameOrOrdinal(windowClass) && reader.ReadNameOrOrdinal(text) &&
         reader.ReadUInt16(creationBytes) && reader.Skip(creationBytes);
}

}  // namespace

std::optional<DialogTemplate> DialogTemplate::Parse(ResourceBytes bytes) {
  ResourceReader reader(bytes);
  Header header;
  if (!ReadHeader(reader, header)) return std::nullopt;
  DialogTemplate dialog;
  for (uint16_t i = 0; i < header.itemCount; ++i) {
    Control control;
    if (!ReadItem(reader, header.extended, control.id, control.text)) return std::nullopt;
    dialog.controls_.push_back(std::move(control));
  }
  return dialog;
}

int32_t DialogTemplate::ControlText(uint32_t controlId, wchar_t* buffer, int32_t capacity) const {
  for (const Control& control : controls_) {
    if (control.id == controlId) return CopyTextToBuffer(control.text, buffer, capacity);
  }
  return 0;
}

}  // namespace resources
