/*
 * Turns a tree of keys into one byte string and back. EncodeStore writes the tree depth first
 * through PutKey, then puts a head with size and checksum before it. DecodeStore checks the head
 * against the payload before a Decoder walks the same layout, so PutKey and Decoder::Key must
 * change together, along with the format version.
 */
#include "platform/registry/RegistryFormat.h"

#include <cstdint>
#include <utility>

#include <boost/crc.hpp>

#include "support/text/TextConversions.h"

namespace platform::registry {
namespace {

constexpr std::string_view kMagic = "REGSTORE";
constexpr uint32_t kFormatVersion = 1;
// 8 bytes of magic and three 4-byte numbers: version, payload size and checksum.
constexpr size_t kHeadSize = 20;

uint32_t Checksum(std::string_view bytes) {
  boost::crc_32_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

void PutUInt32(std::string& out, uint32_t value) {
  // Lowest byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

void PutName(std::string& out, const std::u16string& name) {
  PutUInt32(out, static_cast<uint32_t>(name.size()));
  for (char16_t unit : name) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
}

void PutKey(std::string& out, const StoredKey& key) {
  PutName(out, key.name);
  PutUInt32(out, static_cast<uint32_t>(key.values.size()));
  for (const auto& value : key.values) {
    PutName(out, value.name);
    PutUInt32(out, value.type);
    PutUInt32(out, static_cast<uint32_t>(value.data.size()));
    out += value.data;
  }
  PutUInt32(out, static_cast<uint32_t>(key.subkeys.size()));
  for (const auto& subkey : key.subkeys) PutKey(out, subkey);
}

// Reads from the front of a view and cuts off what it has read. A method returning false may have
// consumed input or filled part of its output, so the caller has to give up the whole decode.
class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

  bool UInt32(uint32_t& value) {
    if (bytes_.size() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(4);
    return true;
  }

  bool Bytes(uint32_t count, std::string& out) {
    if (bytes_.size() < count) return false;
    out.assign(bytes_.data(), count);
    bytes_.remove_prefix(count);
    return true;
  }

  bool Name(std::u16string& name, size_t maximum) {
    uint32_t units = 0;
    // The remaining size is halved rather than the count doubled, so a huge count cannot overflow:
    // 3 units need at least 6 bytes left.
    if (!UInt32(units) || units > maximum || bytes_.size() / 2 < units) return false;
    name.resize(units);
    for (uint32_t i = 0; i < units; ++i) {
      name[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[2 * i]) |
                                      static_cast<unsigned char>(bytes_[2 * i + 1]) << 8);
    }
    bytes_.remove_prefix(2 * size_t{units});
    // An empty conversion of a name that has units marks text that cannot be converted, and the
    // store is refused.
    return units == 0 || !Utf16ToWide(name).empty();
  }

  bool Key(StoredKey& key, size_t depth) {
    // Depth is tested before anything is read, which bounds the recursion however deeply the data
    // nests.
    if (depth > kMaxKeyDepth || !Name(key.name, kMaxKeyNameUnits)) return false;
    if ((depth > 0) == key.name.empty()) return false;  // only the root has no name
    uint32_t count = 0;
    if (!UInt32(count)) return false;
    // The count is not used to reserve memory. One larger than the data holds simply fails at the
    // first item that is missing.
    for (uint32_t i = 0; i < count; ++i) {
      StoredValue value;
      uint32_t size = 0;
      // A second value with the same name in one key is refused, as is a second subkey below,
      // because lookups go by name and expect one match.
      if (!Name(value.name, kMaxValueNameUnits) || !UInt32(value.type) || !UInt32(size) ||
          !Bytes(size, value.data) || key.FindValue(value.name) != nullptr) {
        return false;
      }
      key.values.push_back(std::move(value));
    }
    if (!UInt32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      StoredKey subkey;
      if (!Key(subkey, depth + 1) || key.FindSubKey(subkey.name) != nullptr) return false;
      key.subkeys.push_back(std::move(subkey));
    }
    return true;
  }

  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

std::string EncodeStore(const StoredKey& root) {
  // Built first, since the head needs its size and checksum.
  std::string payload;
  PutKey(payload, root);
  std::string out(kMagic);
  PutUInt32(out, kFormatVersion);
  PutUInt32(out, static_cast<uint32_t>(payload.size()));
  PutUInt32(out, Checksum(payload));
  out += payload;
  return out;
}

bool DecodeStore(std::string_view bytes, StoredKey& root) {
  if (bytes.size() < kHeadSize || bytes.substr(0, kMagic.size()) != kMagic) return false;
  Decoder head(bytes.substr(kMagic.size(), kHeadSize - kMagic.size()));
  uint32_t version = 0;
  uint32_t size = 0;
  uint32_t checksum = 0;
  // The results can be ignored: the length check above leaves exactly the 12 bytes that these
  // three reads take.
  head.UInt32(version);
  head.UInt32(size);
  head.UInt32(checksum);
  const std::string_view payload = bytes.substr(kHeadSize);
  if (version != kFormatVersion || size != payload.size() || checksum != Checksum(payload)) {
    return false;
  }
  Decoder decoder(payload);
  StoredKey decoded;
  // Bytes left over after the root key make the store invalid, even when the checksum matches.
  if (!decoder.Key(decoded, 0) || !decoder.AtEnd()) return false;
  root = std::move(decoded);
  return true;
}

}  // namespace platform::registry
