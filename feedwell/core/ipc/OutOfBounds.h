#pragma once
// A field of a shared object that a use found out of its bounds (a count, an index, a length, a
// word of a lock or of a condition that no healthy one holds), for the log: which, and what it
// held. Plain data, so that a guarded body (MappingFaultGuard) may fill it.

#include <string>

struct OutOfBounds {
  const char* field = nullptr;
  unsigned long long value = 0;
  // What the field belongs to ("the senders' condition"), when its name needs it.
  const char* of = nullptr;

  bool Found() const { return field != nullptr; }
  // Why the object is made anew.
  std::string Why() const;
};
