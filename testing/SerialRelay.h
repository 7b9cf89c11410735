#pragma once
// A serial line between a host and a device that the test has a hand on, like a recording wire
// between a sender and a board: the host opens PortName(), and the relay opens the device's path as
// a host would (once, so a device that resets when its port opens sees that open only). What the
// host writes goes through at once. What the device writes can reach the host one byte at a time,
// or be held back and joined with what follows it into one write, or be cut and joined at random
// points; a line can be lost on the way.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <random>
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
    // In pieces of a random length (up to PieceBytes), each held back for a random time up to
    // JoinTime (RandomPieces).
    Random,
  };
  static constexpr std::chrono::milliseconds JoinTime{60};
  static constexpr size_t PieceBytes = 40;

  explicit SerialRelay(const std::string& devicePath);
  ~SerialRelay();

  SerialRelay(const SerialRelay&) = delete;
  SerialRelay& operator=(const SerialRelay&) = delete;

  const std::string& PortName() const { return host_.SlaveName(); }
  void SetPieces(Pieces pieces);
  // Random pieces, cut as the seed gives them (the times the device writes at are its own).
  void RandomPieces(unsigned seed);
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
  // Under the mutex: draws the next random piece.
  void NextPiece();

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
  // Random pieces: the next one's length and hold.
  std::mt19937 random_;
  size_t pieceLength_ = 0;
  std::chrono::microseconds pieceHold_{0};

  std::thread thread_;
};
