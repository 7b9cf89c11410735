#pragma once
// How a connection's function is called when its signal is emitted.

#include <cstdint>

namespace cb {
namespace detail {

enum class ConnectionMode : std::int32_t {
  // At once when emitted on the target thread, else queued to the target thread's processor.
  Auto = 0,
  // Always at once, on the emitting thread.
  Direct = 1,
  // Queued to the main thread's processor.
  QueuedMain = 2,
  // Queued to the processor of the receiver's thread.
  QueuedReceiver = 3,
};

}  // namespace detail
}  // namespace cb
