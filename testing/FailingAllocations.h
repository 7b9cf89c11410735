#pragma once
// Makes allocations fail while it lives, as they do when memory runs out: every request of at
// least the given size throws std::bad_alloc (the nothrow forms answer null). Linking it replaces
// the program's global operator new and delete (through malloc and free); without a live
// FailingAllocations they allocate as usual.

#include <cstddef>

class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t fromBytes);
  ~FailingAllocations();

  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // How many requests failed since the last FailingAllocations was made (a test repeated in one
  // process counts its own).
  static std::size_t Failures();
};
