/*
 * Keeps the receiver's side of its connections as a list of entries, each with a signal number, a
 * sender and a weakly held connection. Disconnecting in whatever form, destruction included, goes
 * through RemoveEntries, which takes the callables out of their signals and then tells senders
 * with no entry left to forget this receiver. Blocking goes through SetBlocked and leaves the list
 * as it is. The list is used without a lock, whereas the thread id is an atomic shared with the
 * connections.
 */
#include "foundation/signals/Receiver.h"

#include <utility>

#include "foundation/signals/Sender.h"
#include "platform/thread/ThreadId.h"

namespace cb {

Receiver::Receiver()
    : threadId_(std::make_shared<detail::ThreadIdCell>(platform::CurrentThreadId())) {}

Receiver::~Receiver() { DisconnectAll(); }

void Receiver::AddConnection(const SignalID& id,
                             std::weak_ptr<detail::CallableConnection> connection,
                             Sender* sender) {
  connections_.push_back(Entry{id.GetNumber(), std::move(connection), sender});
}

void Receiver::Disconnect(const SignalID& id) {
  RemoveEntries([number = id.GetNumber()](const Entry& entry) { return entry.signal == number; });
}

void Receiver::DisconnectSender(Sender* sender) {
  RemoveEntries([sender](const Entry& entry) { return entry.sender == sender; });
  // Also when no entry named it: the sender must not keep a receiver it has no connection to.
  if (sender) sender->RemoveReceiver(this);
}

void Receiver::DisconnectAll() {
  RemoveEntries([](const Entry&) { return true; });
}

void Receiver::Block(const SignalID& id) {
  SetBlocked(true, [number = id.GetNumber()](const Entry& entry) { return entry.signal == number; });
}

void Receiver::Unblock(const SignalID& id) {
  SetBlocked(false,
             [number = id.GetNumber()](const Entry& entry) { return entry.signal == number; });
}

void Receiver::BlockAll() {
  SetBlocked(true, [](const Entry&) { return true; });
}

void Receiver::UnblockAll() {
  SetBlocked(false, [](const Entry&) { return true; });
}

bool Receiver::IsBlocked(const Sender* sender, const SignalID& id) const {
  return IsBlocked(sender, id.GetNumber());
}

bool Receiver::IsBlocked(const Sender* sender, std::uint64_t signal) const {
  for (const Entry& entry : connections_) {
    if (entry.sender != sender || entry.signal != signal) continue;
    const std::shared_ptr<detail::CallableConnection> connection = entry.connection.lock();
    // The first matching entry decides: a connection that has expired counts as blocked, while
    // having no entry at all gives false.
    return !connection || connection->IsBlocked();
  }
  return false;
}

bool Receiver::IsSignalUnblocked(const SignalID& id) const {
  bool anyBlocked = false;
  for (const Entry& entry : connections_) {
    if (entry.signal != id.GetNumber()) continue;
    const std::shared_ptr<detail::CallableConnection> connection = entry.connection.lock();
    if (!connection) continue;
    if (!connection->IsBlocked()) return true;
    anyBlocked = true;
  }
  // True also when no live connection exists for the signal. One blocked and one unblocked
  // connection give true; only blocked ones give false.
  return !anyBlocked;
}

bool Receiver::IsConnected(const Sender* sender, const SignalID& id) const {
  for (const Entry& entry : connections_) {
    if (entry.sender == sender && entry.signal == id.GetNumber()) return true;
  }
  return false;
}

bool Receiver::IsConnectedTo(const Sender* sender) const {
  for (const Entry& entry : connections_) {
    if (entry.sender == sender) return true;
  }
  return false;
}

void Receiver::SetThreadId(std::uint32_t threadId) { threadId_->exchange(threadId); }

void Receiver::MoveToCurrentThread() { threadId_->exchange(platform::CurrentThreadId()); }

template <typename Predicate>
void Receiver::RemoveEntries(Predicate removes) {
  std::vector<Entry> kept;
  std::vector<Entry> removed;
  for (Entry& entry : connections_) {
    // Expired entries are swept out whatever the predicate says, so disconnecting one signal also
    // clears dead entries of others.
    const bool goes = removes(entry) || entry.connection.expired();
    (goes ? removed : kept).push_back(std::move(entry));
  }
  // The list is settled before any callable goes: destroying a connected function may run code
  // that uses this receiver again.
  connections_ = std::move(kept);
  for (const Entry& entry : removed) {
    const std::shared_ptr<detail::CallableConnection> connection = entry.connection.lock();
    if (!connection) continue;
    // Holding the callable keeps it alive while Disconnect takes it out of the signal's list,
    // which may be its last other owner.
    if (const std::shared_ptr<detail::ICallable> callable = connection->GetCallable()) {
      callable->Disconnect();
    }
  }
  for (const Entry& entry : removed) {
    // Checked against the kept entries, so a sender still connected through another signal keeps
    // this receiver.
    if (entry.sender && !IsConnectedTo(entry.sender)) entry.sender->RemoveReceiver(this);
  }
}

template <typename Selects>
void Receiver::SetBlocked(bool blocked, Selects selects) {
  for (const Entry& entry : connections_) {
    if (!selects(entry)) continue;
    const std::shared_ptr<detail::CallableConnection> connection = entry.connection.lock();
    if (!connection) continue;
    if (blocked) {
      // This also silences calls already queued: the processor checks the block when it runs them
      // and discards them, so a later Unblock does not bring them back.
      connection->Block();
    } else {
      connection->Unblock();
    }
  }
}

}  // namespace cb
