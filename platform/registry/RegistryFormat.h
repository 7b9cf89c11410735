#pragma once
// The registry store's file format. A 20-byte head: the 8 bytes "REGSTORE", the format version,
// the payload's size and its CRC-32 (little-endian 32-bit numbers); then the payload, the root key:
//   key:   name, value count, values, subkey count, subkeys
//   value: name, type, data size, data bytes
//   name:  count of UTF-16 units, then the units (two bytes each, little-endian)
// All counts and sizes are little-endian 32-bit numbers. Decoding checks every size against the
// data, the checksum, the names and the nesting, so a damaged file is recognised, never trusted.

#include <string>
#include <string_view>

#include "platform/registry/RegistryTree.h"

namespace platform::registry {

std::string EncodeStore(const StoredKey& root);
// False for anything but a whole, undamaged store; root is then untouched.
bool DecodeStore(std::string_view bytes, StoredKey& root);

}  // namespace platform::registry
