#pragma once
// The connected functions of one signal number of one sender, all taking an argument of type T.
// The list is locked only to copy, change or search it; functions run unlocked, so they may
// connect, disconnect, block and emit, and several threads may emit at once.

#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/signals/Callable.h"
#include "foundation/signals/CallableConnection.h"
#include "foundation/signals/ConnectionMode.h"
#include "foundation/signals/Delivery.h"
#include "foundation/signals/ISignal.h"
#include "foundation/signals/Receiver.h"
#include "foundation/signals/SignalID.h"

namespace cb {

class Sender;

namespace detail {

template <typename T>
class Signal : public ISignal, public std::enable_shared_from_this<Signal<T>> {
 public:
  using Function = typename Callable<T>::Function;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Appends a connection; with both a receiver and a sender, the receiver records it.
  void Connect(const SignalID& id, Sender* sender, Receiver* receiver, const Function& function,
               ConnectionMode mode) {
    const std::shared_ptr<Callable<T>> callable = Callable<T>::Create(
        this->weak_from_this(), function, mode, receiver ? receiver->threadId_ : nullptr);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      callables_.push_back(callable);
    }
    if (receiver && sender) receiver->AddConnection(id, callable->GetConnection(), sender);
  }

  // Calls, in order of connection, every callable that was connected when the emission began and
  // is still connected and unblocked when its turn comes.
  void Emit(T argument) {
    std::vector<std::shared_ptr<Callable<T>>> snapshot;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      snapshot.assign(callables_.begin(), callables_.end());
    }
    for (const std::shared_ptr<Callable<T>>& callable : snapshot) {
      const std::shared_ptr<CallableConnection> connection = callable->GetConnection().lock();
      if (!connection || connection->IsBlocked() || !connection->IsConnected()) continue;
      Invoke(*callable, argument);
    }
  }

  // Calls the function now or queues it, by the connection's mode and the threads involved.
  void Invoke(Callable<T>& callable, T argument) {
    const std::shared_ptr<CallableConnection> connection = callable.GetConnection().lock();
    if (!connection) return;
    Delivery delivery(*connection);
    switch (delivery.GetRoute()) {
      case Delivery::Route::Now:
        callable.Call(std::move(argument));
        break;
      case Delivery::Route::Post:
        delivery.Post([function = callable.GetFunction(),
                       argument = std::move(argument)] { function(argument); },
                      connection);
        break;
      case Delivery::Route::Drop:
        break;
    }
  }

  void RemoveCallable(const ICallable* callable) {
    std::list<std::shared_ptr<Callable<T>>> removed;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = callables_.begin(); it != callables_.end();) {
        const auto next = std::next(it);
        if (it->get() == callable) removed.splice(removed.end(), callables_, it);
        it = next;
      }
    }
    // Destroyed here, unlocked: what the function holds may itself disconnect from this signal.
  }

  bool Contains(const ICallable* callable) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Callable<T>>& element : callables_) {
      if (element.get() == callable) return true;
    }
    return false;
  }

  void RemoveAll() override {
    std::list<std::shared_ptr<Callable<T>>> removed;
    const std::lock_guard<std::mutex> lock(mutex_);
    removed.swap(callables_);
    // The lock guard goes first, then removed: the callables die unlocked.
  }

 private:
  std::list<std::shared_ptr<Callable<T>>> callables_;
  mutable std::mutex mutex_;
};

}  // namespace detail
}  // namespace cb
