#pragma once
// The process's limit of open file descriptors (RLIMIT_NOFILE).

#include <cstddef>

namespace platform {

// The soft limit: how many descriptors the process may hold open now.
std::size_t DescriptorLimit();
// Raises the soft limit to the hard one, which the desktop often sets far above it; false, with the
// limit left as it was, when the system refuses.
bool RaiseDescriptorLimit();

}  // namespace platform
