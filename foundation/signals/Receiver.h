#pragma once
// The listening side of signals. A receiver records every connection made to it, so that it can
// disconnect, block and query them by sender and signal, and it disconnects everything when it
// is destroyed. Its thread (the constructing thread, or one set later) decides where queued
// deliveries to it go.
//
// A receiver's connections are changed by one thread at a time; blocking and the thread id are
// atomic and act at once on deliveries running elsewhere.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/signals/CallableConnection.h"
#include "foundation/signals/SignalID.h"

namespace cb {

class Sender;

namespace detail {
template <typename T>
class Signal;
}  // namespace detail

class Receiver {
 public:
  Receiver();
  virtual ~Receiver();

  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Records a connection of the sender's signal; called when the sender connects this receiver.
  void AddConnection(const SignalID& id, std::weak_ptr<detail::CallableConnection> connection,
                     Sender* sender);

  // Each of these also drops the entries whose connection is gone, and takes this receiver out
  // of every sender that no remaining entry names.
  void Disconnect(const SignalID& id);
  void DisconnectSender(Sender* sender);
  void DisconnectAll();

  void Block(const SignalID& id);
  void Unblock(const SignalID& id);
  void BlockAll();
  void UnblockAll();

  // The first entry of that sender and signal decides: its blocked flag, or true when its
  // connection is gone; false without such an entry.
  bool IsBlocked(const Sender* sender, const SignalID& id) const;
  // False only when the live connections of that signal are all blocked and there is one.
  bool IsSignalUnblocked(const SignalID& id) const;
  // Entries whose connection is gone count too.
  bool IsConnected(const Sender* sender, const SignalID& id) const;
  bool IsConnectedTo(const Sender* sender) const;

  void SetThreadId(std::uint32_t threadId);
  void MoveToCurrentThread();

 private:
  friend class Sender;
  template <typename T>
  friend class detail::Signal;

  struct Entry {
    std::uint64_t signal;
    std::weak_ptr<detail::CallableConnection> connection;
    Sender* sender;
  };

  template <typename Predicate>
  void RemoveEntries(Predicate removes);
  template <typename Selects>
  void SetBlocked(bool blocked, Selects selects);
  bool IsBlocked(const Sender* sender, std::uint64_t signal) const;

  std::vector<Entry> connections_;
  std::shared_ptr<detail::ThreadIdCell> threadId_;
};

}  // namespace cb
