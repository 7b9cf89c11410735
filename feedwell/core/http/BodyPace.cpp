/*
 * Counts a body's bytes into a ring of one-second slots and estimates from the latest ones how
 * long the rest will take. Start must come first, since it sets the head from which Arrived and
 * SecondsToEnd both number their seconds. Each slot carries its second's number, so a reader skips
 * outdated counts without anyone clearing them.
 */
#include "feedwell/core/http/BodyPace.h"

#include <algorithm>
#include <limits>

namespace WebServerBase {
namespace {

std::uint64_t SecondSince(BodyPace::Clock::time_point head, BodyPace::Clock::time_point at) {
  // A time before the head counts as second 0: a negative difference cast to unsigned would be a
  // huge second.
  return at <= head ? 0 : static_cast<std::uint64_t>((at - head) / std::chrono::seconds(1));
}

}  // namespace

void BodyPace::Start(Clock::time_point head) {
  head_ = head;
  last_.store(head.time_since_epoch().count(), std::memory_order_relaxed);
  total_.store(0, std::memory_order_relaxed);
  for (auto& second : seconds_) second.store(0, std::memory_order_relaxed);
}

void BodyPace::Arrived(std::size_t bytes, Clock::time_point at) {
  last_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
  total_.fetch_add(bytes, std::memory_order_relaxed);
  const std::uint64_t tag = (SecondSince(head_, at) + 1) << kCountBits;
  // With 16 slots, second 16 lands on slot 1, where second 0 was; the tags differ, so its count
  // starts afresh.
  std::atomic<std::uint64_t>& count = seconds_[(tag >> kCountBits) % seconds_.size()];
  const std::uint64_t before = count.load(std::memory_order_relaxed);
  // Only this thread writes it: a load and a store are enough.
  count.store(((before >> kCountBits) << kCountBits) == tag ? before + bytes : tag | bytes, std::memory_order_relaxed);
}

BodyPace::Clock::time_point BodyPace::LastArrival() const {
  return Clock::time_point(Clock::duration(last_.load(std::memory_order_relaxed)));
}

std::size_t BodyPace::Total() const { return total_.load(std::memory_order_relaxed); }

double BodyPace::SecondsToEnd(std::size_t remaining, Clock::time_point now, std::chrono::seconds window) const {
  const auto seconds = static_cast<std::uint64_t>(std::clamp<std::chrono::seconds::rep>(window.count(), 1, kMostSeconds));
  const std::uint64_t current = SecondSince(head_, now);
  const std::uint64_t first = current + 1 > seconds ? current + 1 - seconds : 0;
  std::uint64_t bytes = 0;
  for (std::uint64_t second = first; second <= current; ++second) {
    const std::uint64_t count = seconds_[(second + 1) % seconds_.size()].load(std::memory_order_relaxed);
    if ((count >> kCountBits) == second + 1) bytes += count & ((std::uint64_t{1} << kCountBits) - 1);
  }
  if (remaining == 0) return 0;
  if (bytes == 0) return std::numeric_limits<double>::infinity();
  // The current second counts only as far as it has run: 10.5 s after the head, a window of 4
  // covers seconds 7 to 10, which is 3.5 s, so 3500 bytes in them and 7000 remaining give 7 s.
  const auto since = std::max(now, head_) - (head_ + std::chrono::seconds(first));
  return static_cast<double>(remaining) * std::chrono::duration<double>(since).count() / static_cast<double>(bytes);
}

}  // namespace WebServerBase
