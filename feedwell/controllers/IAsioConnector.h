#pragma once
// A byte transport to a machine: write bytes, take the complete lines that have arrived.

#include <functional>
#include <string>

class IAsioConnector {
 public:
  virtual ~IAsioConnector() = default;

  // Queues the bytes; they go out in the order of the calls. Callable from any thread.
  virtual void Write(const std::string& bytes) = 0;
  // Moves every complete line received so far, each with its line feed, into out; false (out
  // empty) when nothing has arrived.
  virtual bool Read(std::string& out) = 0;
  // The notifier is called, on the connector's own thread, each time Read has something new, so
  // that a reader can wait rather than poll; it may call Read and Write. An empty function ends
  // the calls; once this returns, the previous notifier is not running and is not called again.
  virtual void SetReadNotifier(std::function<void()> notifier) = 0;
};
