/*
 * Queues calls for one thread and runs them when that thread drains the queue. Post appends under
 * the processor's own mutex, and ProcessCalls takes the whole queue at once and runs it unlocked.
 * Lookup by thread id goes through the shared registry, which has a separate recursive mutex. A
 * delivery holds the registry's mutex while it posts, so where both are held the registry's comes
 * first.
 */
#include "foundation/signals/ASyncProcessor.h"

#include <iterator>
#include <utility>

#include "foundation/signals/ProcessorRegistry.h"
#include "platform/thread/ThreadId.h"

namespace cb {

namespace {
detail::ProcessorRegistry& Registry() { return detail::ProcessorRegistry::Instance(); }
}  // namespace

ASyncProcessor::ASyncProcessor(bool isMainThread) : threadId_(platform::CurrentThreadId()) {
  const std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
  // The mark and the entry are set under one lock, so a delivery, which decides under the same
  // lock, cannot find the mark without the processor.
  if (isMainThread) Registry().mainThreadId.store(threadId_.load());
  Registry().Add(threadId_.load(), this);
}

ASyncProcessor::~ASyncProcessor() { UnregisterProcessor(this); }

void ASyncProcessor::Post(const std::function<void()>& call,
                          std::weak_ptr<detail::CallableConnection> connection) {
  auto entry = std::make_shared<Call>(Call{call, std::move(connection)});
  // Asked before the queue is locked, unlike OnCallQueued, which runs with the lock held.
  if (!AcceptCall(entry)) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(entry));
  pending_.store(calls_.size());
  OnCallQueued();
}

void ASyncProcessor::ProcessCalls() {
  std::deque<std::shared_ptr<Call>> taken;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Emptying the queue first and running without the lock lets a call post to this processor
    // without deadlock.
    taken.swap(calls_);
    pending_.store(0);
  }
  while (!taken.empty()) {
    const std::shared_ptr<Call> call = std::move(taken.front());
    // Removed before it runs, so a call that throws is not tried again.
    taken.pop_front();
    try {
      RunCall(call);
    } catch (...) {
      // One failing call must not cost the others their delivery.
      const std::lock_guard<std::mutex> lock(mutex_);
      // If B throws out of A, B, C and D was posted meanwhile, the queue becomes C, D.
      calls_.insert(calls_.begin(), std::make_move_iterator(taken.begin()),
                    std::make_move_iterator(taken.end()));
      pending_.store(calls_.size());
      throw;
    }
  }
}

void ASyncProcessor::RunCall(const std::shared_ptr<Call>& call) {
  if (call && IsRunnable(*call)) call->call();
}

bool ASyncProcessor::IsMainThreadProcessor() const {
  return threadId_.load() == Registry().mainThreadId.load();
}

void ASyncProcessor::MoveToThread(std::uint32_t threadId) {
  const std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
  // Must be read first: UnregisterLocked clears the main thread's mark and looks the entry up by
  // the old thread id.
  const bool wasMain = IsMainThreadProcessor();
  UnregisterLocked(this);
  threadId_.store(threadId);
  if (wasMain) Registry().mainThreadId.store(threadId);
  Registry().Add(threadId, this);
}

void ASyncProcessor::MoveToCurrentThread() { MoveToThread(platform::CurrentThreadId()); }

ASyncProcessor* ASyncProcessor::GetProcessorForThread(std::uint32_t threadId) {
  const std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
  return Registry().Find(threadId);
}

bool ASyncProcessor::HasProcessors() {
  const std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
  return !Registry().IsEmpty();
}

bool ASyncProcessor::HasMainThread() { return Registry().mainThreadId.load() != 0; }

bool ASyncProcessor::IsMainThread(std::uint32_t threadId) {
  // Without the test for 0, an unmarked main thread, also 0, would match.
  return threadId != 0 && threadId == Registry().mainThreadId.load();
}

void ASyncProcessor::RegisterProcessor(ASyncProcessor* processor) {
  if (!processor) return;
  const std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
  Registry().Add(processor->GetThreadId(), processor);
}

void ASyncProcessor::UnregisterProcessor(ASyncProcessor* processor) {
  if (!processor) return;
  const std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
  UnregisterLocked(processor);
}

bool ASyncProcessor::AcceptCall(const std::shared_ptr<Call>& call) { return true; }

void ASyncProcessor::OnCallQueued() {}

bool ASyncProcessor::IsRunnable(const Call& call) {
  const std::shared_ptr<detail::CallableConnection> connection = call.connection.lock();
  return connection && !connection->IsBlocked() && connection->IsConnected();
}

void ASyncProcessor::UnregisterLocked(ASyncProcessor* processor) {
  const std::uint32_t threadId = processor->GetThreadId();
  // When another processor has replaced this one, Remove fails and the mark stays with the
  // replacement.
  if (Registry().Remove(threadId, processor) && Registry().mainThreadId.load() == threadId) {
    Registry().mainThreadId.store(0);
  }
}

}  // namespace cb
