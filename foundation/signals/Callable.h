#pragma once
// One connected function of a signal. The signal's list owns its callables and each callable owns
// its connection; everybody else holds the connection weakly, so it expires with the callable.

#include <functional>
#include <memory>
#include <utility>

#include "foundation/signals/CallableConnection.h"

namespace cb {
namespace detail {

template <typename T>
class Signal;

template <typename T>
class Callable : public ICallable {
 public:
  using Function = std::function<void(T)>;

  static std::shared_ptr<Callable> Create(std::weak_ptr<Signal<T>> signal, Function function,
                                          ConnectionMode mode,
                                          std::shared_ptr<const ThreadIdCell> receiverThread) {
    std::shared_ptr<Callable> callable(new Callable(std::move(signal), std::move(function)));
    callable->connection_ = std::make_shared<CallableConnection>(
        std::weak_ptr<ICallable>(callable), mode, std::move(receiverThread));
    return callable;
  }

  Callable(const Callable&) = delete;
  Callable& operator=(const Callable&) = delete;

  void Disconnect() override {
    if (const std::shared_ptr<Signal<T>> signal = signal_.lock()) signal->RemoveCallable(this);
  }

  bool IsConnected() const override {
    const std::shared_ptr<Signal<T>> signal = signal_.lock();
    return signal && signal->Contains(this);
  }

  std::weak_ptr<CallableConnection> GetConnection() const { return connection_; }
  const Function& GetFunction() const { return function_; }
  void Call(T argument) const { function_(std::move(argument)); }

 private:
  Callable(std::weak_ptr<Signal<T>> signal, Function function)
      : signal_(std::move(signal)), function_(std::move(function)) {}

  // Weak, so that a callable kept alive by a running emission or delivery finds out that its
  // sender is gone instead of reading it.
  std::weak_ptr<Signal<T>> signal_;
  Function function_;
  std::shared_ptr<CallableConnection> connection_;
};

}  // namespace detail
}  // namespace cb
