#pragma once
// Lets the deliveries of one attachment of a log target through until it is closed. Closing waits
// for the deliveries under way on other threads (for as long as the target takes to receive a
// message), so that once it returns none reaches the target; a delivery under way on the closing
// thread itself, as when a target is removed from its own OnLogMessage, is not waited for.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace utLoggerDetail {

class DeliveryGate {
 public:
  // Runs the delivery unless the gate is closed.
  void Pass(const std::function<void()>& delivery);
  void Close();

 private:
  void Leave();

  std::mutex mutex_;
  std::condition_variable left_;
  bool open_ = true;
  // The thread of each delivery under way.
  std::vector<std::thread::id> passing_;
};

}  // namespace utLoggerDetail
