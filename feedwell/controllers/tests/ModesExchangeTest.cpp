// One exchange of the modes around Feedwell's own lines, step by step, as the front of a send
// queue drives it.
#include "feedwell/controllers/ModesExchange.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = ModesExchange::Step::Kind;

// Grbl's query and lines.
class GrblFirmware : public ModesExchange::Firmware {
 public:
  std::vector<std::string> ModesQuery() const override { return {"$G"}; }
  MotionLines::Around ModesAround(const GcodeModes& modes) const override { return motion_.KeepModes(modes); }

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
        exchange_(firmware_, GcodeModesReport::FeedUnits::Millimetres, {{"G21 G91 G94 G1 X1.000 F1500", 0}},
                  std::move(made.second), 7) {}
};

// It asks only once every line before it is answered, and takes the answers to its own query only:
// a report that answers another line, or another exchange's query, fills nothing of it.
TEST_F(ModesExchangeTest, TakesOnlyTheAnswerToItsOwnQuery) {
  EXPECT_EQ(exchange_.Next(false, false).What, Kind::Wait);
  EXPECT_EQ(exchange_.ReportFor(7), nullptr) << "it has not asked yet";
  Ask();
  EXPECT_EQ(exchange_.ReportFor(6), nullptr);
  ASSERT_NE(exchange_.ReportFor(7), nullptr);
  exchange_.ReportFor(7)->TakeWords("G2 G54 G17 G21 G90 G94 M5 M9 T0 F100 S0");
  EXPECT_EQ(exchange_.Next(false, false).What, Kind::Wait) << "its query is not answered yet";

  ModesExchange::Step step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Send);
  EXPECT_FALSE(step.Asks);
  EXPECT_EQ(Texts(step.Lines), std::vector<std::string>{"G21 G91 G94 G1 X1.000 F1500"});
  EXPECT_EQ(step.Lost, "G2");
  EXPECT_EQ(exchange_.ReportFor(7), nullptr) << "it has its answer";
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
  EXPECT_EQ(exchange_.ReportFor(7), nullptr) << "a late answer fills nothing";
}

// An answer that does not tell the modes whole withdraws the lines too.
TEST_F(ModesExchangeTest, WithdrawsTheLinesWhenTheModesAreNotWhole) {
  Ask();
  exchange_.ReportFor(7)->TakeWords("G0 G54");
  const ModesExchange::Step step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Withdraw);
  EXPECT_EQ(step.Why, "the machine did not tell its modes whole");
}

// Its asker gave up before the own lines went out: it is done, and nothing of it goes out.
TEST_F(ModesExchangeTest, IsDroppedOnceItsAskerWithdraws) {
  Ask();
  verdict_.Withdraw("it waited too long");
  exchange_.ReportFor(7)->TakeWords("G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0");
  EXPECT_EQ(exchange_.Next(true, false).What, Kind::Drop);
  EXPECT_EQ(verdict_.Why(), "it waited too long");
}

// Without G80 modal Grbl 1.1 takes the axis words of an origin; in G80 a rapid mode stands in for
// it while the own lines run.
TEST_F(ModesExchangeTest, LetsTheOwnLinesRunInG80) {
  Ask();
  exchange_.ReportFor(7)->TakeWords("G80 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0");
  const ModesExchange::Step step = exchange_.Next(true, false);
  ASSERT_EQ(step.What, Kind::Send);
  EXPECT_EQ(Texts(step.Lines), (std::vector<std::string>{"G94 G0", "G21 G91 G94 G1 X1.000 F1500"}));
  EXPECT_EQ(step.Lost, "");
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
