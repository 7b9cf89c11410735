#pragma once
// The announcing side of signals. A sender owns one signal per signal number that anybody has
// connected to; each carries one argument type. Emitting calls every live, unblocked connection
// of that number, at once or through a thread's call processor (ASyncProcessor).
//
// Emission scopes fold emissions: while a scope is open on a sender, its emissions are only
// marked; a scope that carries a signal emits it once, with the scope's argument, when it ends
// and that signal was marked. A scope inside another hands that emission on to the outermost
// scope, which sends it when it ends. Marks of signals that no scope carries are dropped then.
//
// Connecting, disconnecting and scopes are used by one thread at a time, and connecting and scopes
// never while another thread emits on the same sender; several threads may emit at once. An
// emission under way on another thread may still call a function just disconnected.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/signals/ConnectionMode.h"
#include "foundation/signals/ISignal.h"
#include "foundation/signals/Receiver.h"
#include "foundation/signals/Signal.h"
#include "foundation/signals/SignalID.h"

namespace cb {

class Sender {
 public:
  class EmitScope;

  Sender() = default;
  // Disconnects every receiver, then drops the signals with the connections made without one.
  virtual ~Sender();

  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Connects the function to the signal. Nothing happens when the signal number already carries
  // another argument type, or when the receiver is already connected to this signal of this
  // sender (whatever the function and mode). Without a receiver every connect adds one.
  template <typename T>
  void Connect(const SignalID& id, Receiver* receiver, const std::function<void(T)>& function,
               detail::ConnectionMode mode = detail::ConnectionMode::Auto);

  // Inside a scope only marks the signal (the argument is dropped). Reaches nobody when the
  // signal carries another argument type.
  template <typename T>
  void Emit(const SignalID& id, T argument) const;

  bool IsIdle() const { return scopeDepth_ == 0; }
  // Closes one scope level without emitting; at the outermost level the marks and the emissions
  // handed on by inner scopes are dropped. Nothing on an idle sender.
  void EndScope();

  void DisconnectAll();
  void DisconnectReceiver(Receiver* receiver);
  // Only takes the receiver out of this sender's set: the receiver's own bookkeeping call.
  void RemoveReceiver(Receiver* receiver);
  bool HasReceiver(const Receiver* receiver) const;
  // A receiver without a connection to the signal counts as unblocked; false when the sender has
  // no such signal.
  bool HasUnblockedReceiver(const SignalID& id) const;
  bool HasAnyUnblockedReceiver() const;

 private:
  using Emission = std::function<void()>;

  // An emission that an inner scope owes; one per signal, the latest wins.
  void HandOn(std::uint64_t signal, Emission emission);
  // Ends the outermost scope: its own emission (when it fires) and those handed on go out.
  void EndOutermostScope(std::uint64_t signal, Emission emission);

  std::map<std::uint64_t, std::shared_ptr<detail::ISignal>> signals_;
  std::unordered_set<Receiver*> receivers_;
  std::uint32_t scopeDepth_ = 0;
  mutable std::unordered_set<std::uint64_t> marked_;
  std::vector<std::pair<std::uint64_t, Emission>> handedOn_;
};

// Opens a scope on the sender for its lifetime; a null sender makes it do nothing.
class Sender::EmitScope {
 public:
  explicit EmitScope(Sender* sender);
  // Carries the signal with the argument (both copied now); a signal number 0 carries nothing.
  template <typename T>
  EmitScope(Sender* sender, const SignalID& id, T argument);
  // Never throws: an exception from a function that the scope's emission calls is dropped.
  ~EmitScope();

  EmitScope(const EmitScope&) = delete;
  EmitScope& operator=(const EmitScope&) = delete;

 private:
  Sender* sender_;
  Emission emission_;
  std::uint64_t key_ = 0;
};

template <typename T>
void Sender::Connect(const SignalID& id, Receiver* receiver,
                     const std::function<void(T)>& function, detail::ConnectionMode mode) {
  std::shared_ptr<detail::ISignal>& stored = signals_[id.GetNumber()];
  if (!stored) stored = std::make_shared<detail::Signal<T>>();
  const auto signal = std::dynamic_pointer_cast<detail::Signal<T>>(stored);
  if (!signal) return;
  if (receiver) {
    if (receiver->IsConnected(this, id)) return;
    receivers_.insert(receiver);
  }
  signal->Connect(id, this, receiver, function, mode);
}

template <typename T>
void Sender::Emit(const SignalID& id, T argument) const {
  if (scopeDepth_ != 0) {
    marked_.insert(id.GetNumber());
    return;
  }
  const auto found = signals_.find(id.GetNumber());
  if (found == signals_.end()) return;
  // The shared reference keeps the signal alive should a called function destroy this sender.
  const auto signal = std::dynamic_pointer_cast<detail::Signal<T>>(found->second);
  if (signal) signal->Emit(std::move(argument));
}

template <typename T>
Sender::EmitScope::EmitScope(Sender* sender, const SignalID& id, T argument)
    : EmitScope(sender) {
  key_ = id.GetNumber();
  if (key_ != 0) {
    emission_ = [sender, id, argument] { sender->Emit<T>(id, argument); };
  }
}

}  // namespace cb
