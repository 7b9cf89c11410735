#include "platform/thread/ThreadId.h"

#include <unistd.h>

namespace platform {

// Not cached per thread: a process made by fork would otherwise keep its parent's number.
std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

}  // namespace platform
