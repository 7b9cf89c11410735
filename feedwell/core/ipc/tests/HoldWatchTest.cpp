// The judgement of a hold of a lock while other processes have the object open, row by row of
// its table: looks at the words at given times, with what Linux and /proc tell of the openers.
#include "feedwell/core/ipc/HoldWatch.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The words of a hold; 0: no hold.
HoldWords Words(std::uint64_t hold) {
  HoldWords words;
  words.words[0] = hold;
  words.held = hold != 0;
  return words;
}

struct Look {
  std::chrono::milliseconds at;
  std::uint64_t hold;
  bool closed;
  // The opens that Linux told, and /proc's view.
  int opens;
  OpenersSeen seen;
};

struct WatchCase {
  const char* name;
  std::vector<Look> looks;
  // What the last look tells: the hold taken for gone (its judgement holds this), or not.
  const char* gone;
  // Whether the watch goes on after the last look (it is due again).
  bool watching;
};

void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }

const OpenersSeen kOneSeen{1, ""};
const OpenersSeen kOneStopped{1, "4242 (state T)"};
constexpr const char* kAllWentOn = "while every program that has it open went on";
constexpr const char* kNotAllSeen = "and not every program that has it open can be seen";

class HoldWatched : public ::testing::TestWithParam<WatchCase> {};

TEST_P(HoldWatched, IsJudgedAsItsRowSays) {
  const WatchCase& c = GetParam();
  HoldWatch watch;
  const HoldWatch::Clock::time_point start{};
  HoldWatch::Outcome outcome;
  for (std::size_t i = 0; i < c.looks.size(); ++i) {
    const Look& look = c.looks[i];
    outcome = watch.Look(Words(look.hold), look.closed, look.opens, [&look] { return look.seen; }, start + look.at);
    if (i + 1 < c.looks.size()) {
      EXPECT_EQ(outcome.gone, "") << "taken for gone at the look at " << look.at.count() << " ms";
    }
  }
  if (c.gone == nullptr) {
    EXPECT_EQ(outcome.gone, "");
  } else {
    EXPECT_NE(outcome.gone.find(c.gone), std::string::npos) << outcome.gone;
    EXPECT_TRUE(outcome.seen == Words(c.looks.back().hold)) << "what was put right is not what was watched";
  }
  EXPECT_EQ(outcome.dueMs >= 0, c.watching) << outcome.dueMs;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HoldWatched,
    ::testing::Values(
        WatchCase{"NoHold", {{0ms, 0, true, 1, kOneSeen}}, nullptr, false},
        WatchCase{"HoldWithoutAClose", {{0ms, 7, false, 1, kOneSeen}, {5000ms, 7, false, 1, kOneSeen}}, nullptr, false},
        WatchCase{"HoldAfterACloseBegins", {{0ms, 7, true, 1, kOneSeen}}, nullptr, true},
        WatchCase{"AsSeenForLessThanTheSettle",
                  {{0ms, 7, true, 1, kOneSeen}, {1000ms, 7, false, 1, kOneSeen}, {1999ms, 7, false, 1, kOneSeen}},
                  nullptr, true},
        WatchCase{"AsSeenForTheSettleAllSeenGoingOn",
                  {{0ms, 7, true, 1, kOneSeen}, {1000ms, 7, false, 1, kOneSeen}, {2000ms, 7, false, 1, kOneSeen}},
                  kAllWentOn, false},
        WatchCase{"OneStandsStill",
                  {{0ms, 7, true, 1, kOneStopped}, {2000ms, 7, false, 1, kOneStopped},
                   {60000ms, 7, false, 1, kOneStopped}},
                  nullptr, true},
        WatchCase{"NotAllSeenBeforeTheBound",
                  {{0ms, 7, true, 2, kOneSeen}, {2000ms, 7, false, 2, kOneSeen}, {4999ms, 7, false, 2, kOneSeen}},
                  nullptr, true},
        WatchCase{"NotAllSeenAtTheBound",
                  {{0ms, 7, true, 2, kOneSeen}, {2000ms, 7, false, 2, kOneSeen}, {5000ms, 7, false, 2, kOneSeen}},
                  kNotAllSeen, false},
        WatchCase{"OpensNotKnownAtTheBound",
                  {{0ms, 7, true, -1, kOneSeen}, {4999ms, 7, false, -1, kOneSeen}, {5000ms, 7, false, -1, kOneSeen}},
                  kNotAllSeen, false},
        WatchCase{"NoHoldEndsTheWatch",
                  {{0ms, 7, true, 1, kOneSeen}, {1000ms, 0, false, 1, kOneSeen}, {1500ms, 7, false, 1, kOneSeen},
                   {4000ms, 7, false, 1, kOneSeen}},
                  nullptr, false},
        WatchCase{"AnotherHoldIsWatchedFromItsStart",
                  {{0ms, 7, true, 1, kOneSeen}, {1000ms, 8, false, 1, kOneSeen}, {2999ms, 8, false, 1, kOneSeen}},
                  nullptr, true},
        WatchCase{"AnotherHoldAsSeenForTheSettle",
                  {{0ms, 7, true, 1, kOneSeen}, {1000ms, 8, false, 1, kOneSeen}, {3000ms, 8, false, 1, kOneSeen}},
                  kAllWentOn, false}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// /proc is read only once the hold has stayed for the settle, then every kSeeAgain while not
// every opener is seen, and every kSeeStandingStillAgain while one stands still, but at once after
// a close.
TEST(HoldWatchTest, ProcIsReadOnlyWhenNeeded) {
  const HoldWatch::Clock::time_point start{};
  const auto readsUntil = [&](const OpenersSeen& seen, std::chrono::milliseconds end,
                              std::chrono::milliseconds closeAt) {
    HoldWatch watch;
    int reads = 0;
    const auto see = [&] {
      ++reads;
      return seen;
    };
    for (auto at = 0ms; at <= end; at += 10ms) watch.Look(Words(7), at == 0ms || at == closeAt, 2, see, start + at);
    return reads;
  };
  // Not all seen: at 2000 ms, then every 200 ms up to 4800 ms.
  EXPECT_EQ(readsUntil(kOneSeen, 4990ms, -1ms), 15);
  // One stands still: at 2000 ms, then every second.
  EXPECT_EQ(readsUntil(kOneStopped, 4990ms, -1ms), 3);
  EXPECT_EQ(readsUntil(kOneStopped, 4990ms, 2500ms), 4);
}

}  // namespace
