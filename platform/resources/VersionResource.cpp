#include "platform/resources/VersionResource.h"

#include <cstdio>
#include <stdexcept>

#include "platform/resources/ResourceWriter.h"

namespace resources {
namespace {

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedInfoVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;  // VS_FFI_FILEFLAGSMASK
constexpr uint16_t kBinaryValue = 0;
constexpr uint16_t kTextValue = 1;

using Bytes = std::vector<unsigned char>;

// One block of the record: its length, the length of its value, the value's type, its key, then
// the value and the child blocks, each starting on a 32-bit boundary. The length leaves out the
// padding after the last child.
Bytes Block(std::u16string_view key, uint16_t type, uint16_t valueLength, const Bytes& value,
            const std::vector<Bytes>& children = {}) {
  ResourceWriter block;
  block.WriteUInt16(0);  // the length, known at the end
  block.WriteUInt16(valueLength);
  block.WriteUInt16(type);
  block.WriteTerminatedText(key);
  block.Align(4);
  block.WriteBytes(value);
  for (const Bytes& child : children) {
    block.Align(4);
    block.WriteBytes(child);
  }
  if (block.Size() > 0xFFFF) throw std::length_error("version record too long");
  block.PatchUInt16(0, static_cast<uint16_t>(block.Size()));
  return block.Bytes();
}

Bytes FixedFileInfo(const VersionInfo& info) {
  ResourceWriter fixed;
  fixed.WriteUInt32(kFixedInfoSignature);
  fixed.WriteUInt32(kFixedInfoVersion);
  for (const auto* version : {&info.fileVersion, &info.productVersion}) {
    fixed.WriteUInt32(uint32_t{(*version)[0]} << 16 | (*version)[1]);
    fixed.WriteUInt32(uint32_t{(*version)[2]} << 16 | (*version)[3]);
  }
  fixed.WriteUInt32(kFileFlagsMask);
  fixed.WriteUInt32(0);  // flags: none
  fixed.WriteUInt32(0);  // operating system: none claimed
  fixed.WriteUInt32(info.fileType);
  fixed.WriteUInt32(0);  // subtype
  fixed.WriteUInt32(0);  // date, high half
  fixed.WriteUInt32(0);  // date, low half
  return fixed.Bytes();
}

// "040904e4" for US English and code page 1252.
std::u16string StringBlockKey(uint16_t language, uint16_t codePage) {
  char text[9];
  std::snprintf(text, sizeof text, "%04x%04x", language, codePage);
  return std::u16string(text, text + 8);
}

}  // namespace

std::vector<unsigned char> EncodeVersionResource(const VersionInfo& info) {
  std::vector<Bytes> strings;
  for (const auto& [name, value] : info.strings) {
    ResourceWriter text;
    text.WriteTerminatedText(value);
    strings.push_back(Block(name, kTextValue, static_cast<uint16_t>(value.size() + 1), text.Bytes()));
  }
  ResourceWriter translation;
  translation.WriteUInt16(info.language);
  translation.WriteUInt16(info.codePage);

  const Bytes fixed = FixedFileInfo(info);
  return Block(u"VS_VERSION_INFO", kBinaryValue, static_cast<uint16_t>(fixed.size()), fixed,
               {Block(u"StringFileInfo", kTextValue, 0, {},
                      {Block(StringBlockKey(info.language, info.codePage), kTextValue, 0, {}, strings)}),
                Block(u"VarFileInfo", kTextValue, 0, {},
                      {Block(u"Translation", kBinaryValue, static_cast<uint16_t>(translation.Size()),
                             translation.Bytes())})});
}

}  // namespace resources
