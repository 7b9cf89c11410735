// One exchange of the modes around Feedwell's own lines, step by step, as the front of a send
// queue drives it.
#include "feedwell/controllers/ModesExchange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = ModesExchange::Step::Kind;

// Grbl's query and lines.
class GrblFirmware : public ModesExchange::Firmware {
 public:
  std::vector<std::string> ModesQuery() const override { return {"$G"}; }
  GcodeModesReport::FeedUnits ModesFeedUnits() const override { return feedUnits; }
  MotionLines::Around ModesAround(const GcodeModes& modes) const override { return motion_.KeepModes(modes); }

  // As "$13" sets it.
  GcodeModesReport::FeedUnits feedUnits = GcodeModesReport::FeedUnits::Millimetres;

 private:
  const MotionLines motion_{MotionLines::Firmware::Grbl};
};

std::vector<std::string> Texts(const std::vector<ModesExchange::OwnLine>& lines) {
  std::vector<std::string> texts;
  for (const ModesExchange::OwnLine& line : lines) texts.push_back(line.Text);
  return texts;
}

class ModesExchangeTest : public ::testing::Test {
 protected:
  ModesExchangeTest() : ModesExchangeTest(MotionVerdict::OnItsWay()) {}

  // The exchange has asked: its query is out.
  void Ask() {
    const ModesExchange::Step step = exchange_.Next(true, false);
    ASSERT_EQ(step.What, Kind::Send);
    ASSERT_TRUE(step.Asks);
    ASSERT_EQ(Texts(step.Lines), std::vector<std::string>{"$G"});
  }

  GrblFirmware firmware_;
  MotionVerdict verdict_;
  ModesExchange exchange_;

 private:
  explicit ModesExchangeTest(std::pair<MotionVerdict, MotionVerdict::Promise> made)
      : verdict_(std::move(made.first)),
        exchange_(firmware_, std::vector<ModesExchange::OwnLine>{{"G21 G91 G94 G1 X1.000 F1500", 0}}, std::move(made.second), 7) {}
};

// It asks only once every line before it is answered, and takes the answers to its own query only:
// a report that answers another line, or another exchange's query, fills nothing of it.
TEST_F(ModesExchangeTest, TakesOnlyTheAnswerToItsOwnQuery) {
  EXPECT_EQ(exchange_.Next(false, false).What, Kind::Wait);
  EXPECT_EQ(exchange_.AnswerFor(7), nullptr) << "it has not asked yet";
  Ask();
  EXPECT_EQ(exchange_.AnswerFor(6), nullptr);
  ASSERT_NE(exchange_.AnswerFor(7), nullptr);
  exchange_.AnswerFor(7)->Modes.TakeWords("G2 G54 G17 G21 G90 G94 M5 M9 T0 F100 S0");
  EXPECT_EQ(exchange_.Next(false, false).What, Kind::Wait) << "its query is not answered yet";

  ModesExchange::Step step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Send);
  EXPECT_FALSE(step.Asks);
  EXPECT_EQ(Texts(step.Lines), std::vector<std::string>{"G21 G91 G94 G1 X1.000 F1500"});
  EXPECT_EQ(step.Lost, "G2");
  EXPECT_EQ(exchange_.AnswerFor(7), nullptr) << "it has its answer";
  step.Verdict.Kept();
  EXPECT_EQ(verdict_.Current(), MotionVerdict::State::Out);

  // Its own lines are answered; the machine raised an alarm meanwhile: the modes wait for it.
  EXPECT_EQ(exchange_.Next(false, false).What, Kind::Wait);
  EXPECT_EQ(exchange_.Next(true, true).What, Kind::WaitForAlarm);
  step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Finish);
  EXPECT_EQ(Texts(step.Lines), std::vector<std::string>{"G21 G90 G94 G80 F100.000"});
}

// The machine does not answer within the bound: the own lines never go out, and the motion is
// refused with why; time counts only while it asks.
TEST_F(ModesExchangeTest, WithdrawsTheLinesWhenTheAnswerIsLate) {
  exchange_.Tick(5.0);
  Ask();
  exchange_.Tick(ModesExchange::AnswerSeconds);
  EXPECT_EQ(exchange_.Next(false, false).What, Kind::Wait);
  exchange_.Tick(0.01);
  ModesExchange::Step step = exchange_.Next(false, false);
  ASSERT_EQ(step.What, Kind::Withdraw);
  EXPECT_EQ(Texts(step.Lines), std::vector<std::string>{"G21 G91 G94 G1 X1.000 F1500"});
  EXPECT_EQ(step.Why, "the machine did not tell its modes in time (1 s at most)");
  EXPECT_TRUE(step.Verdict.Heeded());
  step.Verdict.Broken(step.Why);
  EXPECT_EQ(verdict_.Current(), MotionVerdict::State::Refused);
  EXPECT_EQ(verdict_.Why(), step.Why);
  EXPECT_EQ(exchange_.AnswerFor(7), nullptr) << "a late answer fills nothing";
}

// An answer that does not tell the modes whole withdraws the lines too.
TEST_F(ModesExchangeTest, WithdrawsTheLinesWhenTheModesAreNotWhole) {
  Ask();
  exchange_.AnswerFor(7)->Modes.TakeWords("G0 G54");
  const ModesExchange::Step step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Withdraw);
  EXPECT_EQ(step.Why, "the machine did not tell its modes whole");
}

// Its asker gave up before the own lines went out: it is done, and nothing of it goes out.
TEST_F(ModesExchangeTest, IsDroppedOnceItsAskerWithdraws) {
  Ask();
  verdict_.Withdraw("it waited too long");
  exchange_.AnswerFor(7)->Modes.TakeWords("G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0");
  EXPECT_EQ(exchange_.Next(true, false).What, Kind::Drop);
  EXPECT_EQ(verdict_.Why(), "it waited too long");
}

// Without G80 modal Grbl 1.1 takes the axis words of an origin; in G80 a rapid mode stands in for
// it while the own lines run.
TEST_F(ModesExchangeTest, LetsTheOwnLinesRunInG80) {
  Ask();
  exchange_.AnswerFor(7)->Modes.TakeWords("G80 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0");
  const ModesExchange::Step step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Send);
  EXPECT_EQ(Texts(step.Lines), (std::vector<std::string>{"G94 G0", "G21 G91 G94 G1 X1.000 F1500"}));
  EXPECT_EQ(step.Lost, "");
}

// The feed rate is read in the units the firmware tells it in when the exchange asks, not when it
// was queued: the board was set to report inches in between.
TEST(ModesExchangeUnits, ReadsTheFeedRateInTheReportUnitsOfItsAsking) {
  GrblFirmware firmware;
  auto made = MotionVerdict::OnItsWay();
  ModesExchange exchange(firmware, std::vector<ModesExchange::OwnLine>{{"G21 G91 G94 G0 X1.000", 0}},
                         std::move(made.second), 3);
  firmware.feedUnits = GcodeModesReport::FeedUnits::Inches;
  ASSERT_EQ(exchange.Next(true, false).What, Kind::Send);
  exchange.AnswerFor(3)->Modes.TakeWords("G1 G54 G17 G21 G90 G94 M5 M9 T0 F59.1 S0");
  ASSERT_EQ(exchange.Next(true, false).What, Kind::Send);
  const ModesExchange::Step step = exchange.Next(true, false);
  ASSERT_EQ(step.What, Kind::Finish);
  EXPECT_EQ(Texts(step.Lines), std::vector<std::string>{"G21 G90 G94 G1 F1501.140"});
}

// Own lines made from what the machine tells just before them (an origin, from the G92 offset):
// what asks for it goes out ahead of the modes query, in the same step and under the same bound;
// the lines are made from the exchange's own answer once the modes are whole, and are withdrawn,
// with why, when the answer is late or the lines cannot be made from it.
TEST(ModesExchangeMaking, MakesItsLinesFromItsOwnAnswerOrWithdrawsThem) {
  const MotionLines grbl(MotionLines::Firmware::Grbl);
  const struct {
    const char* name;
    std::optional<geVector3> g92;
    // Whether every line it asked is answered, and the seconds waited for that.
    bool answered;
    double waited;
    Kind kind;
    std::vector<std::string> lines;
    std::string why;
  } cases[] = {
      {"told", geVector3(1, 2, 3), true, 0.2, Kind::Send, {"G21 G10 L2 P0 X3.000"}, ""},
      {"not told", std::nullopt, true, 0.2, Kind::Withdraw, {}, "the machine did not tell its G92 offset"},
      {"late", geVector3(1, 2, 3), false, 1.1, Kind::Withdraw, {},
       "the machine did not tell its modes and its G92 offset in time (1 s at most)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GrblFirmware firmware;
    auto [verdict, promise] = MotionVerdict::OnItsWay();
    ModesExchange::Making making;
    making.Asking = {"$#"};
    making.Asked = "its G92 offset";
    making.Make = [&](const GcodeModes&, const ModesExchange::Answer& answer) {
      if (!answer.G92) return ModesExchange::Made{{}, "the machine did not tell its G92 offset"};
      return ModesExchange::Made{{{grbl.Origin({4, {}, {}}, *answer.G92), 0}}, {}};
    };
    making.Withdrawn = "The origin was not set";
    ModesExchange exchange(firmware, std::move(making), std::move(promise), 5);
    const ModesExchange::Step asks = exchange.Next(true, false);
    ASSERT_EQ(asks.What, Kind::Send);
    EXPECT_TRUE(asks.Asks);
    EXPECT_EQ(Texts(asks.Lines), (std::vector<std::string>{"$#", "$G"}));
    ModesExchange::Answer* answer = exchange.AnswerFor(5);
    ASSERT_NE(answer, nullptr);
    answer->G92 = c.g92;
    answer->Modes.TakeWords("G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0");
    exchange.Tick(c.waited);
    ModesExchange::Step step = exchange.Next(c.answered, false);
    ASSERT_EQ(step.What, c.kind);
    EXPECT_EQ(Texts(step.Lines), c.lines);
    EXPECT_EQ(exchange.AnswerFor(5), nullptr) << "it asks no more";
    if (c.kind == Kind::Send) {
      step.Verdict.Kept();
      EXPECT_EQ(verdict.Current(), MotionVerdict::State::Out);
      continue;
    }
    EXPECT_EQ(step.Why, c.why);
    EXPECT_EQ(step.Withdrawn, "The origin was not set");
    step.Verdict.Broken(step.Why);
    EXPECT_EQ(verdict.Current(), MotionVerdict::State::Refused);
    EXPECT_EQ(verdict.Why(), c.why);
  }
}

// What can be asked only with a mode changed (TinyG tells its G92 offset in millimetres only in
// G21) is asked once the modes are told, after the lines that let the own lines run (G80 is modal
// here): a late answer, or one that the lines cannot be made from, withdraws them, and the modes
// still come back.
TEST(ModesExchangeMaking, AsksAmongItsOwnLinesAndPutsTheModesBackWhateverComesOfThem) {
  const struct {
    const char* name;
    std::optional<geVector3> g92;
    bool answered;
    double waited;
    Kind kind;
    std::vector<std::string> lines;
    std::string why;
  } cases[] = {
      {"told", geVector3(1, 2, 3), true, 0.2, Kind::Send, {"G56 X3"}, ""},
      {"not told", std::nullopt, true, 0.2, Kind::Withdraw, {}, "the machine did not tell its G92 offset"},
      {"late", geVector3(1, 2, 3), false, 1.1, Kind::Withdraw, {}, "the machine did not tell its G92 offset in time (1 s at most)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GrblFirmware firmware;
    auto [verdict, promise] = MotionVerdict::OnItsWay();
    ModesExchange::Making making;
    making.AskingWithin = {"G21", "g92"};
    making.Asked = "its G92 offset";
    making.Make = [](const GcodeModes&, const ModesExchange::Answer& answer) {
      if (!answer.G92) return ModesExchange::Made{{}, "the machine did not tell its G92 offset"};
      return ModesExchange::Made{{{"G56 X" + std::to_string(static_cast<int>(4 - answer.G92->x)), 0}}, {}};
    };
    making.Withdrawn = "The origin was not set";
    ModesExchange exchange(firmware, std::move(making), std::move(promise), 5);
    ASSERT_EQ(Texts(exchange.Next(true, false).Lines), std::vector<std::string>{"$G"});
    exchange.AnswerFor(5)->Modes.TakeWords("G80 G54 G17 G20 G90 G94 M5 M9 T0 F0 S0");
    exchange.Tick(0.9);
    const ModesExchange::Step asks = exchange.Next(true, false);
    ASSERT_EQ(asks.What, Kind::Send);
    EXPECT_TRUE(asks.Asks);
    EXPECT_EQ(Texts(asks.Lines), (std::vector<std::string>{"G94 G0", "G21", "g92"}));
    EXPECT_TRUE(exchange.Restoring()) << "the modes have changed";
    ASSERT_NE(exchange.AnswerFor(5), nullptr) << "it asks again";
    exchange.AnswerFor(5)->G92 = c.g92;
    exchange.Tick(c.waited);
    ModesExchange::Step step = exchange.Next(c.answered, false);
    ASSERT_EQ(step.What, c.kind);
    EXPECT_EQ(Texts(step.Lines), c.lines);
    if (c.kind == Kind::Send) {
      step.Verdict.Kept();
      EXPECT_EQ(verdict.Current(), MotionVerdict::State::Out);
    } else {
      EXPECT_EQ(step.Why, c.why);
      EXPECT_EQ(step.Withdrawn, "The origin was not set");
      step.Verdict.Broken(step.Why);
      EXPECT_EQ(verdict.Why(), c.why);
    }
    EXPECT_EQ(exchange.Next(false, false).What, Kind::Wait) << "the modes come back once all is answered";
    step = exchange.Next(true, false);
    ASSERT_EQ(step.What, Kind::Finish);
    EXPECT_EQ(Texts(step.Lines), std::vector<std::string>{"G20 G90 G94 G80 F0.000"});
  }
}

TEST(MotionVerdict, TellsWhatBecameOfTheMotion) {
  EXPECT_EQ(MotionVerdict::Out().Current(), MotionVerdict::State::Out);
  const MotionVerdict refused = MotionVerdict::Refused("the machine has no homing cycle");
  EXPECT_EQ(refused.Current(), MotionVerdict::State::Refused);
  EXPECT_EQ(refused.Why(), "the machine has no homing cycle");

  auto [dropped, promise] = MotionVerdict::OnItsWay();
  EXPECT_EQ(dropped.Current(), MotionVerdict::State::OnItsWay);
  EXPECT_TRUE(promise.Heeded());
  { MotionVerdict::Promise gone = std::move(promise); }
  EXPECT_EQ(dropped.Current(), MotionVerdict::State::Refused);
  EXPECT_EQ(dropped.Why(), MotionVerdict::Promise::kDropped);

  auto [kept, keep] = MotionVerdict::OnItsWay();
  keep.Kept();
  kept.Withdraw("too late");
  EXPECT_EQ(kept.Current(), MotionVerdict::State::Out) << "a motion out is out";

  MotionVerdict::Promise unheeded;
  {
    auto made = MotionVerdict::OnItsWay();
    unheeded = std::move(made.second);
  }
  EXPECT_FALSE(unheeded.Heeded()) << "its asker dropped the verdict";
  EXPECT_FALSE(unheeded.Withdrawn());
}

}  // namespace
