#pragma once
// A machine on the far end of a pseudo-terminal: the controller opens DevicePath() as its serial
// port, and a thread of this fixture reads what the controller writes and answers it. Lines end at
// a line feed (a carriage return before it is dropped); the bytes that the protocol takes out of
// the stream at once (real-time bytes) are handled apart and never enter the receive buffer.
//
// The receive buffer can be bounded and the lines taken from it slowly, as a board's planner does:
// bytes that arrive while the buffer is full are lost, and Overflowed() tells.
// Derived fakes call Start() at the end of their constructor and Stop() first in their destructor.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/PseudoTerminal.h"

class PseudoTerminalMachine {
 public:
  virtual ~PseudoTerminalMachine();

  PseudoTerminalMachine(const PseudoTerminalMachine&) = delete;
  PseudoTerminalMachine& operator=(const PseudoTerminalMachine&) = delete;

  const std::string& DevicePath() const { return terminal_.SlaveName(); }
  // Writes to the controller, from any thread.
  void Send(const std::string& bytes);

  // What the machine took so far: each line without its end, each real-time byte as a text of
  // one byte, in the order they arrived.
  std::vector<std::string> Received() const;
  // Waits until the received entries satisfy the test; the bound is a plain build's, allowed for
  // this build (testing/Slowdown.h).
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& test,
               std::chrono::seconds bound) const;
  bool WaitForLine(const std::string& line, std::chrono::seconds bound) const;
  bool Overflowed() const;

 protected:
  // bufferBytes 0: unbounded. Each line is taken after lineDelay.
  PseudoTerminalMachine(std::size_t bufferBytes, std::chrono::milliseconds lineDelay);

  void Start();
  void Stop();

  virtual bool IsRealtime(char byte) const = 0;
  // On the fixture's thread.
  virtual void OnLine(const std::string& line) = 0;
  virtual void OnRealtime(char byte) = 0;

 private:
  void Run();
  void Take(const char* bytes, std::size_t count);
  void Record(const std::string& entry);

  const std::size_t bufferBytes_;
  const std::chrono::milliseconds lineDelay_;
  PseudoTerminal terminal_;
  // Held open so that the master never sees a hang-up between the controller's connections.
  int slave_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
  std::string buffer_;  // the fixture thread's own

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> received_;
  bool overflowed_ = false;
};
