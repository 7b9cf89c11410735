#pragma once
// A connector with no device behind it: records every write, and hands the reader what the test
// delivers, exactly as delivered (line breaks included), so streamer tests are deterministic. The
// notifier runs on the thread that delivers.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "feedwell/controllers/IAsioConnector.h"

class InMemoryConnector : public IAsioConnector {
 public:
  void Write(const std::string& bytes) override;
  bool Read(std::string& out) override;
  void SetReadNotifier(std::function<void()> notifier) override;

  // The machine's side: bytes for the next Read.
  void Deliver(const std::string& bytes);
  // Every Write so far, one entry per call.
  std::vector<std::string> Writes() const;
  // Every byte written so far, in order.
  std::string Written() const;
  // Waits until at least that many bytes have been written; false when they have not within the
  // timeout (a plain build's, allowed for this build: testing/Slowdown.h).
  bool WaitForWritten(size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  std::vector<std::string> writes_;
  std::string received_;
  // Guards notifier_, which runs under it.
  std::mutex notifierMutex_;
  std::function<void()> notifier_;
};
