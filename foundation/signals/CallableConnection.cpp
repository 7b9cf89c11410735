/*
 * Answers for a connection through pointers that stay valid to ask after the callable or the
 * receiver has gone.
 */
#include "foundation/signals/CallableConnection.h"

#include <utility>

namespace cb {
namespace detail {

CallableConnection::CallableConnection(std::weak_ptr<ICallable> callable, ConnectionMode mode,
                                       std::shared_ptr<const ThreadIdCell> receiverThread)
    : callable_(std::move(callable)), mode_(mode), receiverThread_(std::move(receiverThread)) {}

bool CallableConnection::IsConnected() const {
  // The locked pointer keeps the callable alive during the call, even if its signal drops it
  // meanwhile.
  const std::shared_ptr<ICallable> callable = callable_.lock();
  return callable && callable->IsConnected();
}

std::uint32_t CallableConnection::GetReceiverThreadId() const {
  return receiverThread_ ? receiverThread_->load() : 0;
}

}  // namespace detail
}  // namespace cb
