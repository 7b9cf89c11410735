/*
 * Keeps a sender's set of receivers in step with the receivers' own records, answers block queries
 * from both, and settles emission scopes. An ending scope fires only if its signal was marked. An
 * inner scope stores its emission in handedOn_; the outermost sends its own and the stored ones
 * once the depth is back to 0, since Emit merely marks while a scope is open.
 */
#include "foundation/signals/Sender.h"

#include <algorithm>

namespace cb {

Sender::~Sender() {
  DisconnectAll();
  // A signal that a running emission still holds outlives this sender; it must call nobody more.
  for (const auto& signal : signals_) signal.second->RemoveAll();
}

void Sender::EndScope() {
  if (scopeDepth_ == 0) return;
  if (--scopeDepth_ == 0) {
    marked_.clear();
    handedOn_.clear();
  }
}

void Sender::DisconnectAll() {
  while (!receivers_.empty()) {
    Receiver* const receiver = *receivers_.begin();
    // Erased before the receiver is called, so the loop ends whatever the receiver's bookkeeping
    // does to the set meanwhile.
    receivers_.erase(receivers_.begin());
    if (receiver->IsConnectedTo(this)) receiver->DisconnectSender(this);
  }
}

void Sender::DisconnectReceiver(Receiver* receiver) {
  if (!receiver) return;
  receiver->DisconnectSender(this);
  RemoveReceiver(receiver);
}

void Sender::RemoveReceiver(Receiver* receiver) { receivers_.erase(receiver); }

bool Sender::HasReceiver(const Receiver* receiver) const {
  return receiver && receivers_.count(const_cast<Receiver*>(receiver)) != 0;
}

bool Sender::HasUnblockedReceiver(const SignalID& id) const {
  if (signals_.count(id.GetNumber()) == 0) return false;
  return std::any_of(receivers_.begin(), receivers_.end(), [&](const Receiver* receiver) {
    return !receiver->IsBlocked(this, id.GetNumber());
  });
}

bool Sender::HasAnyUnblockedReceiver() const {
  for (const auto& signal : signals_) {
    for (const Receiver* receiver : receivers_) {
      if (!receiver->IsBlocked(this, signal.first)) return true;
    }
  }
  return false;
}

void Sender::HandOn(std::uint64_t signal, Emission emission) {
  // Two inner scopes carrying one signal with 1 and then 2 leave a single entry, which sends 2.
  for (auto& owed : handedOn_) {
    if (owed.first == signal) {
      owed.second = std::move(emission);
      return;
    }
  }
  handedOn_.emplace_back(signal, std::move(emission));
}

void Sender::EndOutermostScope(std::uint64_t signal, Emission emission) {
  if (emission) HandOn(signal, std::move(emission));
  std::vector<std::pair<std::uint64_t, Emission>> owed;
  // Taken out first, because EndScope clears handedOn_ at depth 0.
  owed.swap(handedOn_);
  EndScope();
  for (const auto& pending : owed) {
    try {
      pending.second();
    } catch (...) {
      // A scope ends in a destructor; the remaining emissions still go out.
    }
  }
}

Sender::EmitScope::EmitScope(Sender* sender) : sender_(sender) {
  if (sender_) ++sender_->scopeDepth_;
}

Sender::EmitScope::~EmitScope() {
  if (!sender_) return;
  // Read before the scope closes, as closing the outermost one clears the marks.
  const bool fire = emission_ && sender_->marked_.count(key_) != 0;
  if (sender_->scopeDepth_ > 1) {
    sender_->EndScope();
    if (fire) sender_->HandOn(key_, std::move(emission_));
    return;
  }
  sender_->EndOutermostScope(key_, fire ? std::move(emission_) : Emission());
}

}  // namespace cb
