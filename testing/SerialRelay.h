#pragma once
// A serial line between a host and a device that the test has a hand on, like a recording wire
// between a sender and a board: the host opens PortName(), and the relay opens the device's path as
// a host would (once, so a device that resets when its port opens sees that open only). What the
// host writes goes through at once. What the device writes can reach the host one byte at a time,
// or be held back and joined with what follows it into one write; a line can be lost on the way.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/PseudoTerminal.h"

class SerialRelay {
 public:
  enum class Pieces {
    // As the device wrote them.
    AsWritten,
    // Each byte in a write of its own, a moment apart, so that the host reads it alone.
    Bytes,
    // Held back for JoinTime after their first byte, so that the answers that follow within it
    // reach the host in the same write.
    Joined,
  };
  static constexpr std::chrono::milliseconds JoinTime{60};

  explicit SerialRelay(const std::string& devicePath);
  ~SerialRelay();

  SerialRelay(const SerialRelay&) = delete;
  SerialRelay& operator=(const SerialRelay&) = delete;

  const std::string& PortName() const { return host_.SlaveName(); }
  void SetPieces(Pieces pieces);
  // The next whole line from the device that holds the text does not reach the host.
  void LoseNextLineWith(const std::string& text);
  // Until Release, nothing from the device reaches the host; then all of it in one write.
  void Hold();
  void Release();

 private:
  void Run();
  void Wake();
  // Under the mutex: what may go to the host now, taken out of what waits.
  std::string TakePassable(std::chrono::steady_clock::time_point now);
  // Under the mutex: when the device's bytes that wait may go (max: not by time).
  std::chrono::steady_clock::time_point NextPassTime() const;

  PseudoTerminal host_;
  int device_ = -1;
  int stopEvent_ = -1;
  int wakeEvent_ = -1;

  std::mutex mutex_;
  Pieces pieces_ = Pieces::AsWritten;
  bool held_ = false;
  std::vector<std::string> losses_;
  // From the device, not yet passed on; since when.
  std::string waiting_;
  std::chrono::steady_clock::time_point waitingSince_;

  std::thread thread_;
};
