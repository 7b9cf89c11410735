#include "feedwell/core/http/BodyRateFloor.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace WebServerBase {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr std::size_t kKiB = 1024;

// A client's sending: each piece, its bytes once the time since the head has come.
struct Piece {
  milliseconds at;
  std::size_t bytes;
};

struct ScheduleCase {
  const char* name;
  std::vector<Piece> pieces;
  // When the body falls below the floor; nothing: it arrives whole.
  std::optional<milliseconds> cut;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

// Pieces of the size every step, from start to end.
std::vector<Piece> Steady(milliseconds start, milliseconds end, milliseconds step, std::size_t size) {
  std::vector<Piece> pieces;
  for (milliseconds at = start; at < end; at += step) pieces.push_back({at, size});
  return pieces;
}

std::vector<Piece> Join(std::vector<Piece> first, const std::vector<Piece>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

class Schedules : public ::testing::TestWithParam<ScheduleCase> {};

// The floor of Feedwell's API, 1 KiB a second after a grace of 10 s, at the schedules a client may
// send at.
TEST_P(Schedules, AreCutOnlyWhenTheirAverageFallsBelowTheFloor) {
  const BodyRateFloor floor(1024, 10s);
  const ScheduleCase& c = GetParam();
  std::size_t length = 0;
  for (const Piece& piece : c.pieces) length += piece.bytes;
  // One more byte is always to come, so that the body is never whole.
  ++length;
  const milliseconds end = c.pieces.back().at + 1s;
  for (milliseconds now = 0ms; now <= end; now += 10ms) {
    std::size_t arrived = 0;
    for (const Piece& piece : c.pieces) arrived += piece.at <= now ? piece.bytes : 0;
    const auto due = floor.DueAfter(arrived);
    ASSERT_TRUE(due.has_value());
    if (now < *due) continue;
    ASSERT_TRUE(c.cut.has_value()) << "cut after " << now.count() << " ms with " << arrived << " bytes";
    // It is looked at every 10 ms here.
    EXPECT_GE(now.count(), c.cut->count());
    EXPECT_LT(now.count(), (*c.cut + 10ms).count());
    return;
  }
  EXPECT_FALSE(c.cut.has_value()) << "never cut";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Schedules,
    ::testing::Values(
        // All at once, then a stall of 21 s: 3.2 KiB a second on average, ahead of the floor until 64 s.
        ScheduleCase{"AheadThenStalled21Seconds", {{0ms, 64 * kKiB}, {21s, kKiB}}, std::nullopt},
        ScheduleCase{"AheadThenStalledForGood", {{0ms, 64 * kKiB}, {90s, 0}}, 65s},
        // 2 KiB a second, with one pause of 7 s.
        ScheduleCase{"TwiceTheFloorWithAPause",
                     Join(Steady(0ms, 8s, 100ms, 205), Steady(15s, 40s, 100ms, 205)), std::nullopt},
        ScheduleCase{"AtTheFloor", Steady(0ms, 60s, 1s, kKiB + 1), std::nullopt},
        // Exactly 1 KiB a second, in one burst a second, each a little late but the first.
        ScheduleCase{"OneBurstASecondALittleLate", Join({{0ms, kKiB}}, Steady(1050ms, 60s, 1s, kKiB)), std::nullopt},
        ScheduleCase{"OneBurstASecondHalfASecondLate", Join({{0ms, kKiB}}, Steady(1500ms, 60s, 1s, kKiB)),
                     std::nullopt},
        ScheduleCase{"NothingAtAll", {{0ms, 0}, {30s, 0}}, 10s},
        // A byte every 200 ms keeps no body alive.
        ScheduleCase{"Trickle", Steady(0ms, 30s, 200ms, 1), 10s},
        // Half the floor: behind once the grace is over.
        ScheduleCase{"HalfTheFloor", Steady(0ms, 60s, 1s, kKiB / 2), 10s},
        // Ahead at first, then slower than the floor until the credit is spent.
        ScheduleCase{"AheadThenSlow", Join({{0ms, 20 * kKiB}}, Steady(1s, 90s, 1s, kKiB / 2)), 41s},
        // The bursts stop: cut once the whole seconds have overtaken them.
        ScheduleCase{"OneBurstASecondThenNothing", Join(Steady(0ms, 20s, 1s, kKiB), {{30s, 0}}), 21s}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

TEST(BodyRateFloor, AskedOnlyWithARateAndAGrace) {
  EXPECT_FALSE(BodyRateFloor(0, 10s).DueAfter(0).has_value());
  EXPECT_FALSE(BodyRateFloor(1024, 0s).DueAfter(0).has_value());
  EXPECT_EQ(BodyRateFloor(1024, 10s).DueAfter(1024 * 1024), milliseconds(1025000));
  EXPECT_EQ(BodyRateFloor(1024, 10s).DueAfter(1024 * 1024 - 1), milliseconds(1024000));
}

TEST(BodyRateFloor, ReasonStatesTheRuleAndWhatArrived) {
  EXPECT_EQ(BodyRateFloor(1024, 10s).Reason(21000ms, 15360),
            "the body must arrive at 1024 bytes a second or more on average, counted in whole seconds from its "
            "head; 15360 bytes of it arrived in 21000 ms");
}

}  // namespace
}  // namespace WebServerBase
