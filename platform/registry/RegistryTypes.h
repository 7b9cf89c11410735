#pragma once
// The vocabulary of the registry store: roots, access rights, value types and results. Value types
// and results carry the numbers the registry gives them.

#include <cstdint>

namespace platform::registry {

enum class Root {
  CurrentUser,
  // The machine-wide root: the per-user store, unless FEEDWELL_MACHINE_REGISTRY names another file.
  LocalMachine,
};

enum class Access : uint32_t {
  Read = 1,
  Write = 2,
  ReadWrite = 3,
};

inline bool Allows(Access granted, Access wanted) {
  return (static_cast<uint32_t>(granted) & static_cast<uint32_t>(wanted)) ==
         static_cast<uint32_t>(wanted);
}

// Any 32-bit type number can be stored; these are the ones the system uses.
enum class ValueType : uint32_t {
  None = 0,
  String = 1,  // UTF-16LE text with its terminating null
  Binary = 3,
  DWord = 4,   // 32-bit little-endian number
  QWord = 11,  // 64-bit little-endian number
};

enum class Result : int32_t {
  Success = 0,
  NotFound = 2,
  AccessDenied = 5,
  InvalidHandle = 6,
  InvalidData = 13,
  InvalidParameter = 87,
  MoreData = 234,
  NoMoreItems = 259,
  BadDatabase = 1009,  // the store file is damaged; it is left as it is
  IoFailed = 1016,     // the store file could not be read or written
  KeyDeleted = 1018,   // the key of an open handle no longer exists
  UnsupportedType = 1630,  // a typed read found a value of another type
};

}  // namespace platform::registry
