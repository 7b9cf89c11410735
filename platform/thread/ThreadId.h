#pragma once
// The calling thread's id as the kernel numbers it (gettid): unique among the live threads of the
// system, never 0, and the number that tools such as ps and gdb show.

#include <cstdint>

namespace platform {

std::uint32_t CurrentThreadId();

}  // namespace platform
