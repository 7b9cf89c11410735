/*
 * Decides how one connection is served, from its mode, its receiver's thread and the registered
 * processors. The constructor settles the route and keeps the registry locked only for a post; the
 * lock then lasts as long as the object.
 */
#include "foundation/signals/Delivery.h"

#include <utility>

#include "foundation/signals/ASyncProcessor.h"
#include "foundation/signals/ProcessorRegistry.h"
#include "platform/thread/ThreadId.h"

namespace cb {
namespace detail {

Delivery::Delivery(const CallableConnection& connection) {
  route_ = Decide(connection);
  // An immediate call must not run connected code while other threads wait for the registry.
  if (route_ != Route::Post && registryLock_.owns_lock()) registryLock_.unlock();
}

Delivery::Route Delivery::Decide(const CallableConnection& connection) {
  ProcessorRegistry& registry = ProcessorRegistry::Instance();
  const ConnectionMode mode = connection.GetMode();
  if (mode == ConnectionMode::Direct || !registry.MayHaveProcessors()) return Route::Now;

  registryLock_ = std::unique_lock<std::recursive_mutex>(registry.mutex);
  // Asked again under the lock, since the last processor may have left after the unlocked check.
  if (registry.IsEmpty()) return Route::Now;
  const std::uint32_t mainThread = registry.mainThreadId.load();
  const std::uint32_t receiverThread = connection.GetReceiverThreadId();
  const std::uint32_t target = receiverThread != 0 ? receiverThread : mainThread;
  const std::uint32_t caller = platform::CurrentThreadId();
  if (target == 0 || (mode == ConnectionMode::Auto && caller == target)) return Route::Now;
  if (mode != ConnectionMode::Auto && mode != ConnectionMode::QueuedMain &&
      mode != ConnectionMode::QueuedReceiver) {
    return Route::Drop;
  }

  // A queued mode posts to its own thread's processor even when that is the caller's thread.
  if (mode == ConnectionMode::QueuedMain) processor_ = registry.Find(mainThread);
  if (mode == ConnectionMode::QueuedReceiver) processor_ = registry.Find(target);
  if (processor_) return Route::Post;

  processor_ = registry.Find(target);
  // With a receiver on thread 7 that has no processor and a main processor on 3, an Auto emission
  // from 9 is posted to 3, and one from 3 runs at once.
  if (!processor_) processor_ = registry.Find(mainThread);
  if (!processor_) return Route::Drop;
  return caller == processor_->GetThreadId() ? Route::Now : Route::Post;
}

void Delivery::Post(const std::function<void()>& call,
                    std::weak_ptr<CallableConnection> connection) {
  if (route_ == Route::Post) processor_->Post(call, std::move(connection));
}

}  // namespace detail
}  // namespace cb
