#pragma once
// How a body arrives: how much in all, when last, and how much in each of its last whole seconds
// since its head, so that its pace is what it sends now rather than its average: a body that sent
// much at once and then trickles is as far from its end as its trickle makes it. Written by its
// connection's thread alone (Start, Arrived); read from any other under the connection limits'
// lock, which Start also takes. A second's count is one atomic word that names its second, so a
// reader takes each second whole or not at all, and is off by an arrival under way at most.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace WebServerBase {

class BodyPace {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest pace window, in whole seconds.
  static constexpr int kMostSeconds = 15;

  // The body's head has arrived, with nothing of it yet.
  void Start(Clock::time_point head);
  void Arrived(std::size_t bytes, Clock::time_point at);

  Clock::time_point Head() const { return head_; }
  Clock::time_point LastArrival() const;
  std::size_t Total() const;
  // The seconds that the rest (remaining bytes) takes at the pace of the body's last window whole
  // seconds (the current one included; since its head when it is younger): infinite when nothing
  // of it arrived in them.
  double SecondsToEnd(std::size_t remaining, Clock::time_point now, std::chrono::seconds window) const;

 private:
  // (second since the head + 1) << kCountBits | bytes arrived in that second; 0: no second yet.
  static constexpr int kCountBits = 40;

  Clock::time_point head_;
  std::atomic<Clock::rep> last_{0};
  std::atomic<std::size_t> total_{0};
  std::array<std::atomic<std::uint64_t>, kMostSeconds + 1> seconds_{};
};

}  // namespace WebServerBase
