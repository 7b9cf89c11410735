#pragma once
// The clock of the looks that come at most every so often (a tenth of a second, a second): the
// system's coarse monotonic clock, some milliseconds fine, read from memory that the kernel keeps,
// without the time stamp counter that the precise clock reads (slow on some virtual machines).
// Frequent calls read it at each use.

#include <time.h>

#include <chrono>
#include <cstdint>

inline std::int64_t CoarseNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr std::int64_t Nanoseconds(std::chrono::nanoseconds time) { return time.count(); }
