/*
 * Tracks deliveries by thread id under one mutex: Pass enters the id, runs the delivery and has
 * Leave take the id out, while Close waits until no other thread's id is left.
 */
#include "foundation/applog/DeliveryGate.h"

#include <algorithm>

namespace utLoggerDetail {

void DeliveryGate::Pass(const std::function<void()>& delivery) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    passing_.push_back(std::this_thread::get_id());
  }
  try {
    // Run without the lock, so that the delivery itself may call Close.
    delivery();
  } catch (...) {
    // An id left behind by an exception would keep a Close on another thread waiting forever.
    Leave();
    throw;
  }
  Leave();
}

void DeliveryGate::Close() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;
  left_.wait(lock, [&] {
    return std::all_of(passing_.begin(), passing_.end(), [&](std::thread::id id) { return id == self; });
  });
}

void DeliveryGate::Leave() {
  bool closing = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Takes out one entry only: a thread inside two nested deliveries is listed twice.
    passing_.erase(std::find(passing_.begin(), passing_.end(), std::this_thread::get_id()));
    closing = !open_;
  }
  // Only a Close waits for deliveries to leave, and only once the gate is closed.
  if (closing) left_.notify_all();
}

}  // namespace utLoggerDetail
