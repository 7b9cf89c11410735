#pragma once
// A thread's queue of calls that signals posted to it. A thread that wants its receivers called
// on itself makes one processor and drains it with ProcessCalls; the processors of the process
// are found by thread id, and one of them may be the main thread's. A subclass can refuse calls
// (AcceptCall) and hear of each queued one (OnCallQueued) to wake its thread; a subclass whose
// hooks use its own members calls UnregisterProcessor(this) first in its destructor, so that no
// emission reaches it half destroyed.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/signals/CallableConnection.h"

namespace cb {

class ASyncProcessor {
 public:
  struct Call {
    // The connected function bound to a copy of the emitted argument.
    std::function<void()> call;
    std::weak_ptr<detail::CallableConnection> connection;
  };

  // Serves the calling thread; marks it as the main thread when asked. Replaces a processor
  // already registered for this thread.
  explicit ASyncProcessor(bool isMainThread);
  // Leaves the registry (unless another processor has replaced this one) and drops the calls
  // still queued.
  virtual ~ASyncProcessor();

  ASyncProcessor(const ASyncProcessor&) = delete;
  ASyncProcessor& operator=(const ASyncProcessor&) = delete;

  // Any thread. Queues the call unless AcceptCall refuses it.
  void Post(const std::function<void()>& call, std::weak_ptr<detail::CallableConnection> connection);
  // On the processor's thread: runs the calls queued so far, in order, each only while its
  // connection exists, is unblocked and is connected. Calls posted meanwhile wait for the next
  // round. An exception from a call passes on; the calls not yet run stay queued, in front.
  void ProcessCalls();
  // Runs one call under the same conditions.
  void RunCall(const std::shared_ptr<Call>& call);

  std::uint32_t GetThreadId() const { return threadId_.load(); }
  // Any thread: calls are waiting.
  bool HasPendingCalls() const { return pending_.load() != 0; }
  bool IsMainThreadProcessor() const;

  void MoveToThread(std::uint32_t threadId);
  void MoveToCurrentThread();

  // The processor registered for the thread, or null.
  static ASyncProcessor* GetProcessorForThread(std::uint32_t threadId);
  static bool HasProcessors();
  static bool HasMainThread();
  // False for 0, which is never a thread.
  static bool IsMainThread(std::uint32_t threadId);
  // Enters the processor under its thread id, replacing another; null does nothing.
  static void RegisterProcessor(ASyncProcessor* processor);
  // Removes the processor's entry when it is the one registered for its thread, and with it the
  // main thread's mark; null does nothing.
  static void UnregisterProcessor(ASyncProcessor* processor);

 protected:
  // Asked before a call is queued; false drops it.
  virtual bool AcceptCall(const std::shared_ptr<Call>& call);
  // Runs after a call was queued, with the queue locked: it may wake the processor's thread but
  // must not post to this processor.
  virtual void OnCallQueued();

 private:
  static bool IsRunnable(const Call& call);
  static void UnregisterLocked(ASyncProcessor* processor);

  std::deque<std::shared_ptr<Call>> calls_;
  // The queue length of the last post; 0 once ProcessCalls took the queue.
  std::atomic<std::uint64_t> pending_{0};
  std::mutex mutex_;
  std::atomic<std::uint32_t> threadId_;
};

}  // namespace cb
