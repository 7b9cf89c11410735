/*
 * Collects controls in call order and turns them into one byte sequence when Bytes is called. Both
 * forms share the walk over header, font and controls, and branch where their field order or width
 * differs. Bytes changes no member, so controls can be added afterwards and the template written
 * again.
 */
#include "testing/DialogTemplateWriter.h"

#include <stdexcept>

#include "platform/resources/ResourceWriter.h"

namespace {

constexpr uint32_t kChildVisibleStyle = 0x50000000;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kSetFontStyle = 0x40;             // DS_SETFONT
constexpr uint16_t kButtonClass = 0x0080;
constexpr uint16_t kStaticClass = 0x0082;

// The leading 0xFFFF tells a reader that a number follows where a text could stand. An icon
// control with iconId 7 thus gets FFFF 0082 for its class and FFFF 0007 for its title.
void WriteOrdinal(resources::ResourceWriter& out, uint16_t ordinal) {
  out.WriteUInt16(0xFFFF);
  out.WriteUInt16(ordinal);
}

void WritePlacement(resources::ResourceWriter& out) {
  for (uint16_t value : {7, 7, 50, 14}) out.WriteUInt16(value);
}

}  // namespace

DialogTemplateWriter& DialogTemplateWriter::Control(uint32_t id, const std::u16string& text,
                                                    const std::vector<unsigned char>& creationData) {
  // Bytes narrows a standard identifier to 16 bits, so 0x10000 would become 0 there; it is refused
  // here, before the item is stored.
  if (form_ == Form::Standard && id > 0xFFFF) throw std::invalid_argument("16-bit identifiers only");
  items_.push_back({id, false, text, 0, creationData});
  return *this;
}

DialogTemplateWriter& DialogTemplateWriter::IconControl(uint32_t id, uint16_t iconId) {
  if (form_ == Form::Standard && id > 0xFFFF) throw std::invalid_argument("16-bit identifiers only");
  items_.push_back({id, true, {}, iconId, {}});
  return *this;
}

std::vector<unsigned char> DialogTemplateWriter::Bytes() const {
  const bool extended = form_ == Form::Extended;
  // This bit announces the font fields after the title, so it must agree with the withFont_ block
  // below.
  const uint32_t style = kChildVisibleStyle | (withFont_ ? kSetFontStyle : 0);
  resources::ResourceWriter out;
  if (extended) {
    out.WriteUInt16(1);       // version
    out.WriteUInt16(0xFFFF);  // signature
    out.WriteUInt32(0);       // help identifier
    out.WriteUInt32(0);       // extended style
    out.WriteUInt32(style);
  } else {
    out.WriteUInt32(style);
    out.WriteUInt32(0);  // extended style
  }
  out.WriteUInt16(static_cast<uint16_t>(items_.size()));
  WritePlacement(out);
  if (extended) {
    WriteOrdinal(out, 3);  // menu
    out.WriteTerminatedText(u"FixtureClass");
  } else {
    out.WriteTerminatedText(u"FIXTUREMENU");
    out.WriteUInt16(0);  // the standard dialog class
  }
  out.WriteTerminatedText(u"Fixture dialog");
  if (withFont_) {
    out.WriteUInt16(8);  // points
    if (extended) {
      out.WriteUInt16(400);     // weight
      out.WriteBytes({0, 1});   // not italic; the default character set
    }
    out.WriteTerminatedText(u"Sans");
  }
  for (const Item& item : items_) {
    // Each control starts on a 4-byte boundary, since the texts and data before it can end
    // anywhere. Padding goes before a control, so none trails the last one.
    out.Align(4);
    if (extended) {
      out.WriteUInt32(0);  // help identifier
      out.WriteUInt32(0);  // extended style
      out.WriteUInt32(kChildVisibleStyle);
      WritePlacement(out);
      out.WriteUInt32(item.id);
    } else {
      // The standard form puts the style before the extended style, the reverse of the extended
      // form.
      out.WriteUInt32(kChildVisibleStyle);
      out.WriteUInt32(0);  // extended style
      WritePlacement(out);
      out.WriteUInt16(static_cast<uint16_t>(item.id));
    }
    if (item.titleIsOrdinal) {
      WriteOrdinal(out, kStaticClass);
      WriteOrdinal(out, item.ordinal);
    } else {
      WriteOrdinal(out, kButtonClass);
      out.WriteTerminatedText(item.text);
    }
    // Empty creation data still writes its count, 0.
    out.WriteUInt16(static_cast<uint16_t>(item.creationData.size()));
    out.WriteBytes(item.creationData);
  }
  return out.Bytes();
}
