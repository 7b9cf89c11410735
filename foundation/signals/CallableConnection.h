#pragma once
// One connection of a signal: the handle that receivers and queued calls keep (weakly) to a
// connected function. It dies with its callable, so a weak pointer to it that still locks means
// the function may be called.

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/signals/ConnectionMode.h"

namespace cb {
namespace detail {

// A receiver's thread id, shared with its connections so that moving the receiver to another
// thread redirects them, and so that a connection never reads a receiver that is gone.
using ThreadIdCell = std::atomic<std::uint32_t>;

class ICallable {
 public:
  virtual ~ICallable() = default;
  // Takes the callable out of its signal; nothing when the signal is gone.
  virtual void Disconnect() = 0;
  // The callable is still in its signal's list.
  virtual bool IsConnected() const = 0;
};

class CallableConnection {
 public:
  // receiverThread is null for a connection made without a receiver.
  CallableConnection(std::weak_ptr<ICallable> callable, ConnectionMode mode,
                     std::shared_ptr<const ThreadIdCell> receiverThread);

  CallableConnection(const CallableConnection&) = delete;
  CallableConnection& operator=(const CallableConnection&) = delete;

  bool IsBlocked() const { return blocked_.load(); }
  void Block() { blocked_.exchange(true); }
  void Unblock() { blocked_.exchange(false); }
  // The callable exists and is still in its signal's list.
  bool IsConnected() const;
  // Null once the callable is gone.
  std::shared_ptr<ICallable> GetCallable() const { return callable_.lock(); }

  ConnectionMode GetMode() const { return mode_; }
  // The receiver's current thread, 0 for a connection without a receiver.
  std::uint32_t GetReceiverThreadId() const;

 private:
  std::weak_ptr<ICallable> callable_;
  std::atomic<bool> blocked_{false};
  ConnectionMode mode_;
  std::shared_ptr<const ThreadIdCell> receiverThread_;
};

}  // namespace detail
}  // namespace cb
