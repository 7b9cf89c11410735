#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feedwell/controllers/Grbl0Streamer.h"
#include "testing/InMemoryConnector.h"

namespace {

using namespace std::chrono_literals;

Answer IsOkOrError(const std::string& reply) {
  if (reply == "ok") return Answer::Accepted;
  return reply.compare(0, 5, "error") == 0 ? Answer::Refused : Answer::None;
}

// A line of the given length in bytes, line feed included.
std::string Line(char c, size_t length) { return std::string(length - 1, c) + "\n"; }

class StreamerTest : public ::testing::Test {
 protected:
  StreamerTest() : streamer_(&connector_, IsOkOrError) { streamer_.Start(); }

  void Push(const std::string& text, int tag = 0) { ASSERT_TRUE(streamer_.PushLine({text, tag})); }

  // Returns once the worker has finished a whole pass after everything done so far, collecting
  // the replies it handed over on the way.
  void Settle() {
    for (int i = 0; i < 2; ++i) {
      const std::string marker = "<settle " + std::to_string(++settles_) + ">";
      connector_.Deliver(marker + "\r\n");
      ASSERT_TRUE(CollectUntil(marker)) << "the worker did not answer";
    }
  }

  // Pops replies until one with the text arrives; false when none does within seconds.
  bool CollectUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      StreamerReply reply;
      if (!streamer_.PopResponse(reply)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (reply.Text == text) return true;
      if (reply.Text.compare(0, 8, "<settle ") != 0) replies_.push_back(reply);
    }
    return false;
  }

  std::vector<std::string> Writes() const { return connector_.Writes(); }

  InMemoryConnector connector_;
  Grbl0Streamer streamer_;
  std::vector<StreamerReply> replies_;
  int settles_ = 0;
};

TEST_F(StreamerTest, FourthLineWaitsForTheFirstAcknowledgement) {
  const std::string lines[] = {Line('a', 40), Line('b', 40), Line('c', 40), Line('d', 40)};
  for (const std::string& line : lines) Push(line);
  Settle();
  EXPECT_EQ(Writes(), (std::vector<std::string>{lines[0], lines[1], lines[2]})) << "120 bytes";

  connector_.Deliver("ok\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(4));
  Settle();
  EXPECT_EQ(Writes().size(), 4u);
  EXPECT_EQ(Writes()[3], lines[3]);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].Text, "ok");
  EXPECT_TRUE(replies_[0].Acknowledges);
  EXPECT_EQ(replies_[0].Line->Text, lines[0]) << "the oldest line is the one answered";
}

TEST_F(StreamerTest, SingleRealtimeByteIsNotCountedButWithLineFeedItIs) {
  const std::string big = Line('a', 126);
  Push(big);
  Push("?");
  Push("?\n");
  Push("b\n");
  Settle();
  EXPECT_EQ(Writes(), (std::vector<std::string>{big, "?", "?\n"})) << "126 + 0 + 2 = 128";
  connector_.Deliver("ok\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(4));
  EXPECT_EQ(Writes()[3], "b\n");
}

TEST_F(StreamerTest, RealtimeBytesNeverWaitBehindACountedLine) {
  Push(Line('a', 120));
  Push(Line('b', 20));  // waits for room
  Settle();
  ASSERT_EQ(Writes().size(), 1u);

  ASSERT_TRUE(streamer_.PushPriorityLine("!"));
  ASSERT_TRUE(connector_.WaitForWrites(2));
  EXPECT_EQ(Writes()[1], "!");

  ASSERT_TRUE(streamer_.PushPriorityLine(Line('p', 10)));  // counted: waits behind the window
  ASSERT_TRUE(streamer_.PushPriorityLine("\x91"));
  ASSERT_TRUE(connector_.WaitForWrites(3));
  EXPECT_EQ(Writes()[2], "\x91");

  streamer_.WriteRealtime("~");
  ASSERT_TRUE(connector_.WaitForWrites(4));
  EXPECT_EQ(Writes()[3], "~");

  connector_.Deliver("ok\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(5));
  Settle();
  EXPECT_EQ(Writes()[4], Line('b', 20)) << "the line taken first keeps its place";
}

TEST_F(StreamerTest, WrittenLinesAreCountedPerRingAndForgottenByAFlush) {
  const auto taken = [&] {
    Settle();
    const WrittenLines written = streamer_.TakeWrittenLines();
    return std::make_pair(written.Lines, written.PriorityLines);
  };
  for (char c : {'a', 'b', 'c', 'd'}) Push(Line(c, 40));
  EXPECT_EQ(taken(), std::make_pair(size_t{3}, size_t{0})) << "the fourth waits for room";
  EXPECT_EQ(taken(), std::make_pair(size_t{0}, size_t{0})) << "each line is counted once";
  ASSERT_TRUE(streamer_.PushPriorityLine(Line('p', 40)));
  ASSERT_TRUE(streamer_.PushPriorityLine("!"));
  EXPECT_EQ(taken(), std::make_pair(size_t{0}, size_t{0})) << "a real-time byte is not counted";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(taken(), std::make_pair(size_t{1}, size_t{0})) << "the line taken first keeps its place";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(taken(), std::make_pair(size_t{0}, size_t{1}));
  Push(Line('e', 100));
  streamer_.Flush();
  Push(Line('f', 10));
  EXPECT_EQ(taken(), std::make_pair(size_t{1}, size_t{0})) << "only what was pushed after the flush";
}

TEST_F(StreamerTest, RepliesSplitAtCarriageReturnsAndLineFeeds) {
  for (int i = 0; i < 8; ++i) Push(Line('a', 40));
  Settle();
  ASSERT_EQ(Writes().size(), 3u);

  connector_.Deliver("ok\rok");
  ASSERT_TRUE(connector_.WaitForWrites(5)) << "two replies free two lines";
  connector_.Deliver("ok\nok\r\n\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(7));
  Settle();
  ASSERT_EQ(replies_.size(), 4u) << "no empty reply between CR and LF";
  for (const StreamerReply& reply : replies_) {
    EXPECT_EQ(reply.Text, "ok");
    EXPECT_TRUE(reply.Acknowledges);
  }
}

TEST_F(StreamerTest, OnlyWhatTheRuleAcceptsFreesALine) {
  Push(Line('a', 100));
  Push(Line('b', 100));
  Settle();
  connector_.Deliver(">G54:ok\r\n[MSG:ok]\r\nerro\r\n<Idle|ok>\r\n");
  Settle();
  EXPECT_EQ(Writes().size(), 1u);
  ASSERT_EQ(replies_.size(), 4u);
  for (const StreamerReply& reply : replies_) EXPECT_FALSE(reply.Acknowledges) << reply.Text;

  connector_.Deliver("error:20\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(2));
  Settle();
  ASSERT_EQ(replies_.size(), 5u);
  EXPECT_TRUE(replies_[4].Acknowledges);
}

TEST_F(StreamerTest, AnAcknowledgementWithNothingInFlightFreesNothing) {
  connector_.Deliver("ok\r\n");
  Settle();
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_FALSE(replies_[0].Acknowledges);
  Push(Line('a', 100));
  Push(Line('b', 100));
  Settle();
  EXPECT_EQ(Writes().size(), 1u) << "the early ok gave no credit";
}

TEST_F(StreamerTest, RepliesNameTheLineBeingAnswered) {
  Push("$#\n", 7);
  Push("G0 X2\n", 0);
  Settle();
  connector_.Deliver("[G54:0.000,0.000,0.000]\r\nok\r\nok\r\n");
  Settle();
  ASSERT_EQ(replies_.size(), 3u);
  ASSERT_TRUE(replies_[0].Line);
  EXPECT_FALSE(replies_[0].Acknowledges);
  EXPECT_EQ(replies_[0].Line->Text, "$#\n") << "a message belongs to the oldest line";
  EXPECT_EQ(replies_[0].Line->Tag, 7);
  ASSERT_TRUE(replies_[1].Acknowledges);
  EXPECT_EQ(replies_[1].Line->Tag, 7);
  EXPECT_EQ(replies_[2].Line->Text, "G0 X2\n");
  EXPECT_EQ(replies_[2].Line->Tag, 0);
  connector_.Deliver("<Idle>\r\n");
  Settle();
  ASSERT_EQ(replies_.size(), 4u);
  EXPECT_FALSE(replies_[3].Line) << "nothing in flight";
}

TEST_F(StreamerTest, LineLongerThanTheWindowGoesOutAlone) {
  const std::string small = Line('s', 10);
  const std::string huge = Line('h', 200);
  Push(small);
  Push(huge);
  Push(small);
  Settle();
  EXPECT_EQ(Writes(), std::vector<std::string>{small}) << "the long line waits for an empty window";
  connector_.Deliver("ok\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(2));
  Settle();
  EXPECT_EQ(Writes(), (std::vector<std::string>{small, huge})) << "nothing joins it";
  connector_.Deliver("ok\r\n");
  ASSERT_TRUE(connector_.WaitForWrites(3));
}

TEST_F(StreamerTest, EmptyLinesAreNotSentOrCounted) {
  Push("");
  Push(Line('a', 128));
  Settle();
  EXPECT_EQ(Writes(), std::vector<std::string>{Line('a', 128)});
}

TEST_F(StreamerTest, FlushDropsWaitingLinesAndForgetsTheLinesInFlight) {
  for (char c : {'a', 'b', 'c', 'd', 'e'}) Push(Line(c, 40));
  Settle();
  ASSERT_EQ(Writes().size(), 3u);
  streamer_.Flush();
  Push(Line('x', 100));
  ASSERT_TRUE(connector_.WaitForWrites(4));
  Settle();
  const std::vector<std::string> writes = Writes();
  ASSERT_EQ(writes.size(), 4u) << "d and e were dropped unsent";
  EXPECT_EQ(writes[3], Line('x', 100)) << "nothing of the old window holds it back";
}

TEST_F(StreamerTest, StopThenStartBeginsEmpty) {
  for (char c : {'a', 'b', 'c', 'd'}) Push(Line(c, 40));
  Settle();
  ASSERT_EQ(Writes().size(), 3u);
  ASSERT_TRUE(streamer_.Stop());
  ASSERT_TRUE(streamer_.Start());
  for (char c : {'e', 'f', 'g'}) Push(Line(c, 40));
  ASSERT_TRUE(connector_.WaitForWrites(6));
  Settle();
  const std::vector<std::string> writes = Writes();
  ASSERT_EQ(writes.size(), 6u) << "d was dropped by the stop";
  EXPECT_EQ(writes[3], Line('e', 40));
}

TEST_F(StreamerTest, RepliesAreNeverDroppedWhenTheControllerFallsBehind) {
  std::string flood;
  const int count = static_cast<int>(Grbl0Streamer::ReplyRingCapacity) * 3 / 2;
  for (int i = 0; i < count; ++i) flood += "<Idle " + std::to_string(i) + ">\r\n";
  connector_.Deliver(flood);
  connector_.Deliver("<last>\r\n");
  ASSERT_TRUE(CollectUntil("<last>"));
  ASSERT_EQ(replies_.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(replies_[i].Text, "<Idle " + std::to_string(i) + ">");
}

// A machine that floods the line while the controller takes nothing: the oldest replies are dropped,
// counted, and none that answers a line.
TEST_F(StreamerTest, AFloodIsBoundedAndKeepsTheAnswers) {
  Push("G0 X1\n", 3);
  Settle();
  std::string flood;
  const size_t count = 10 * Grbl0Streamer::UndeliveredLimit;
  for (size_t i = 0; i < count / 2; ++i) flood += "chatter " + std::to_string(i) + "\r\n";
  flood += "ok\r\n";
  for (size_t i = count / 2; i < count; ++i) flood += "chatter " + std::to_string(i) + "\r\n";
  connector_.Deliver(flood);
  connector_.Deliver("<last>\r\n");
  ASSERT_TRUE(CollectUntil("<last>"));
  EXPECT_LE(replies_.size(), Grbl0Streamer::ReplyRingCapacity + Grbl0Streamer::UndeliveredLimit + 1);
  EXPECT_EQ(replies_.size() + streamer_.TakeDroppedReplies(), count + 1);
  EXPECT_EQ(streamer_.TakeDroppedReplies(), 0u) << "taken";
  const auto answer = std::find_if(replies_.begin(), replies_.end(), [](const StreamerReply& r) { return r.Acknowledges; });
  ASSERT_NE(answer, replies_.end()) << "the answer was kept";
  EXPECT_EQ(answer->Line->Tag, 3);
  EXPECT_EQ(replies_.back().Text, "chatter " + std::to_string(count - 1)) << "the newest are kept";
}

TEST(Streamer, FlushWithoutWorkerReturnsAndRealtimeStillWrites) {
  InMemoryConnector connector;
  Grbl0Streamer streamer(&connector, IsOkOrError);
  streamer.Flush();
  streamer.WriteRealtime("\x18");
  EXPECT_EQ(connector.Writes(), std::vector<std::string>{"\x18"});
}

TEST(Streamer, RealtimeBytes) {
  for (const char* text : {"?", "~", "!", "\x18", "\x80", "\x9d", "\xff"}) {
    EXPECT_TRUE(Grbl0Streamer::IsRealtime(text)) << text;
  }
  for (const char* text : {"?\n", "", "a", "$", "\x17", "!!"}) {
    EXPECT_FALSE(Grbl0Streamer::IsRealtime(text)) << text;
  }
}

}  // namespace
