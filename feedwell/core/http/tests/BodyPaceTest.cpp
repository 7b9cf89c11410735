#include "feedwell/core/http/BodyPace.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace WebServerBase {
namespace {

using namespace std::chrono_literals;
using Clock = BodyPace::Clock;

struct Arrival {
  std::chrono::milliseconds At;  // after the head
  std::size_t Bytes;
};

// Bytes a second, one arrival each tenth of a second, from one time to another.
std::vector<Arrival> Steady(std::size_t bytesASecond, std::chrono::milliseconds from, std::chrono::milliseconds to) {
  std::vector<Arrival> arrivals;
  for (auto at = from; at < to; at += 100ms) arrivals.push_back({at, bytesASecond / 10});
  return arrivals;
}

std::vector<Arrival> Then(std::vector<Arrival> first, const std::vector<Arrival>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

constexpr double kNever = std::numeric_limits<double>::infinity();

struct PaceCase {
  const char* Name;
  std::vector<Arrival> Arrivals;
  std::chrono::milliseconds Now;  // after the head
  std::size_t Remaining;
  double Seconds;  // that the rest takes at the pace of the last 10 seconds
};

void PrintTo(const PaceCase& c, std::ostream* out) { *out << c.Name; }

class BodyPaceTable : public ::testing::TestWithParam<PaceCase> {};

TEST_P(BodyPaceTable, TheRestTakesWhatThePaceOfTheLastSecondsGives) {
  const PaceCase& c = GetParam();
  const Clock::time_point head = Clock::now();
  BodyPace pace;
  pace.Start(head);
  std::size_t total = 0;
  for (const Arrival& arrival : c.Arrivals) {
    pace.Arrived(arrival.Bytes, head + arrival.At);
    total += arrival.Bytes;
  }
  EXPECT_EQ(pace.Total(), total);
  if (!c.Arrivals.empty()) {
    EXPECT_EQ(pace.LastArrival(), head + c.Arrivals.back().At);
  }
  const double seconds = pace.SecondsToEnd(c.Remaining, head + c.Now, 10s);
  if (std::isinf(c.Seconds)) {
    EXPECT_TRUE(std::isinf(seconds)) << seconds;
  } else {
    EXPECT_NEAR(seconds, c.Seconds, c.Seconds * 0.02 + 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BodyPaceTable,
    ::testing::Values(
        PaceCase{"NothingSinceTheHead", {}, 3s, 1000, kNever},
        PaceCase{"NothingInTheLastSeconds", Steady(1000, 0ms, 5s), 16s, 1000, kNever},
        PaceCase{"NothingLeftToCome", {}, 3s, 0, 0},
        // 1000 bytes a second for 20 s: 5000 bytes take 5 s.
        PaceCase{"Steady", Steady(1000, 0ms, 20s), 20s, 5000, 5},
        // Younger than the window: its pace since its head.
        PaceCase{"Young", Steady(4000, 0ms, 2s), 2s, 8000, 2},
        // Most of it at once, then a trickle of 50 bytes a second: its pace is the trickle's once
        // the burst is more than ten seconds back, whatever its average.
        PaceCase{"BurstThenTrickle", Then({{0ms, 450000}}, Steady(50, 100ms, 20s)), 20s, 50000, 1000},
        PaceCase{"BurstStillInTheWindow", Then({{0ms, 450000}}, Steady(50, 100ms, 5s)), 5s, 50000, 50000.0 * 5 / 450245},
        // Far beyond the seconds it keeps: only the last ten count.
        PaceCase{"LongAfterItsHead", Then(Steady(100000, 0ms, 100s), Steady(1000, 100s, 200s)), 200s, 10000, 10}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace WebServerBase
