#pragma once
// The delivery decision for one connection of an emission: call now on the emitting thread, post
// to a thread's call processor, or drop. For a post, the processor registry stays locked until
// the call is queued, so the chosen processor cannot be destroyed in between.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/signals/CallableConnection.h"

namespace cb {

class ASyncProcessor;

namespace detail {

class Delivery {
 public:
  enum class Route { Now, Post, Drop };

  explicit Delivery(const CallableConnection& connection);

  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  Route GetRoute() const { return route_; }
  // Queues the call on the chosen processor; only for Route::Post.
  void Post(const std::function<void()>& call, std::weak_ptr<CallableConnection> connection);

 private:
  Route Decide(const CallableConnection& connection);

  std::unique_lock<std::recursive_mutex> registryLock_;
  ASyncProcessor* processor_ = nullptr;
  Route route_ = Route::Now;
};

}  // namespace detail
}  // namespace cb
