/*
 * Routes the replaced global operators through one size check on malloc, governed by a
 * process-wide limit that the constructor sets and the destructor clears.
 */
#include "testing/FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0: nothing fails.
std::atomic<std::size_t> failFrom{0};
// Constant initialization makes both atomics ready before any static constructor can allocate.
std::atomic<std::size_t> failures{0};

void* Allocate(std::size_t size) noexcept {
  const std::size_t limit = failFrom.load(std::memory_order_relaxed);
  // With a limit of 1000, a request for 999 bytes goes through and one for 1000 fails.
  if (limit != 0 && size >= limit) {
    failures.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  // malloc(0) may return null, which AllocateOrThrow would take for a failure.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

FailingAllocations::FailingAllocations(std::size_t fromBytes) {
  // Reset before the limit is set, so that no failure under the new limit is wiped out.
  failures = 0;
  failFrom = fromBytes;
}

// Leaves the count alone, so Failures can still be read afterwards.
FailingAllocations::~FailingAllocations() { failFrom = 0; }

std::size_t FailingAllocations::Failures() { return failures; }

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
