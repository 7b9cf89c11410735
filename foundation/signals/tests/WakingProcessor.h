#pragma once
// A call processor whose thread can sleep until a call is queued.

#include <condition_variable>
#include <mutex>

#include "foundation/signals/ASyncProcessor.h"

class WakingProcessor : public cb::ASyncProcessor {
 public:
  using cb::ASyncProcessor::ASyncProcessor;
  ~WakingProcessor() override { UnregisterProcessor(this); }

  void WaitForCalls() {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.wait(lock, [this] { return HasPendingCalls(); });
  }

 protected:
  void OnCallQueued() override {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    queued_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable queued_;
};
