/*
 * Checks how Grbl0Streamer feeds a machine with a small receive buffer: which lines go out, when
 * and in which order, and how replies are matched to the lines they answer. Tests push lines, let
 * Send or a delivered reply start a pass, and compare all bytes written so far with what the
 * 128-byte window allows. Most run on one thread over an in-memory connector, so the outcome of a
 * pass can be checked at once; two bring in a second thread on purpose. The later ones add rules
 * for greetings, reports and lines that may restart the machine, after which the stream is held
 * until the machine shows its state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "feedwell/controllers/Grbl0Streamer.h"
#include "testing/InMemoryConnector.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

// "ok" has to be the whole reply, while "error" may be followed by a code: "error:20" is a
// refusal, but "erro" and "[MSG:ok]" answer nothing.
Answer IsOkOrError(const std::string& reply) {
  if (reply == "ok") return Answer::Accepted;
  return reply.compare(0, 5, "error") == 0 ? Answer::Refused : Answer::None;
}

// A machine that greets when it starts and reports its state in angle brackets.
Answer GreetsAndReports(const std::string& reply) {
  // Answers are recognised first, by the plain rule; only the rest is looked at for a greeting or
  // a "<". A "[MSG:" line is none of these and stays without meaning for the stream.
  if (const Answer answer = IsOkOrError(reply); answer != Answer::None) return answer;
  if (reply.compare(0, 4, "Grbl") == 0) return Answer::Greeting;
  return reply.compare(0, 1, "<") == 0 ? Answer::Report : Answer::None;
}

// A line of the given length in bytes, line feed included.
std::string Line(char c, size_t length) { return std::string(length - 1, c) + "\n"; }

// The lengths used with this fixture are chosen against the window of 128 bytes: three lines of 40
// make 120 and fit, a fourth would make 160 and waits.
class StreamerTest : public ::testing::Test {
 protected:
  // The streamer is started here, so a test can push at once; derived fixtures pass other rules.
  explicit StreamerTest(AnswerRule answerOf = IsOkOrError, RestartRule restarts = {})
      : streamer_(&connector_, RealtimeCommands::Grbl1(), std::move(answerOf), Grbl0Streamer::DefaultWindowBytes, std::move(restarts)) {
    streamer_.Start();
  }

  // Tag 0 marks a line of no job, such as a command; the drop tests use other tags as job numbers.
  // A failed ASSERT ends only this helper, not the test that called it.
  void Push(const std::string& text, int tag = 0) { ASSERT_TRUE(streamer_.PushLine(text, tag, 0, 0)); }

  // Sends as the controller's update does, and collects the replies handed over. A pass that a
  // delivery starts runs on the delivering thread, so it is over once Deliver returns.
  void Settle() {
    // Sending comes first, so that what this pass takes in is among the replies collected right
    // after it.
    streamer_.Send();
    StreamerReply reply;
    while (streamer_.PopResponse(reply)) replies_.push_back(reply);
  }

  // Takes replies, sending as the controller's updates do, until one with the text arrives (it is
  // not kept); false when none does.
  bool CollectUntil(const std::string& text) {
    // The rounds let a flood larger than the reply ring come over in portions. They do not sleep,
    // so the awaited reply must have been delivered before the call.
    for (int update = 0; update < 100; ++update) {
      streamer_.Send();
      StreamerReply reply;
      while (streamer_.PopResponse(reply)) {
        if (reply.Text == text) return true;
        replies_.push_back(reply);
      }
    }
    return false;
  }

  // Everything written since the connector was made, so expectations grow within a test instead of
  // starting afresh.
  std::string Written() const { return connector_.Written(); }

  // Declared before the streamer, which is given its address: the connector is built first and
  // destroyed last.
  InMemoryConnector connector_;
  Grbl0Streamer streamer_;
  std::vector<StreamerReply> replies_;
};

// The reply takes 40 bytes off the 120 in flight, and 80 + 40 fits again. The write is checked
// before Settle, so it is the delivery that sent the fourth line, not the controller's next
// update.
TEST_F(StreamerTest, FourthLineWaitsForTheFirstAcknowledgement) {
  const std::string lines[] = {Line('a', 40), Line('b', 40), Line('c', 40), Line('d', 40)};
  for (const std::string& line : lines) Push(line);
  Settle();
  EXPECT_EQ(Written(), lines[0] + lines[1] + lines[2]) << "120 bytes";

  connector_.Deliver("ok\r\n");
  EXPECT_EQ(Written(), lines[0] + lines[1] + lines[2] + lines[3]) << "the reply made room at once";
  Settle();
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].Text, "ok");
  EXPECT_TRUE(replies_[0].Acknowledges);
  EXPECT_EQ(replies_[0].Line->Text, lines[0]) << "the oldest line is the one answered";
}

TEST_F(StreamerTest, WhatOnePassSendsGoesOutInOneWrite) {
  for (int i = 0; i < 8; ++i) Push(Line(static_cast<char>('a' + i), 40));
  EXPECT_EQ(Written(), "") << "pushed lines wait for Send";
  Settle();
  ASSERT_EQ(connector_.Writes().size(), 1u);
  EXPECT_EQ(connector_.Writes()[0], Line('a', 40) + Line('b', 40) + Line('c', 40));

  // Both replies come in one delivery, so their room is added up before anything is written: 120 -
  // 80 + 80 = 120 bytes.
  connector_.Deliver("ok\r\nok\r\n");
  ASSERT_EQ(connector_.Writes().size(), 2u) << "the lines two replies made room for, together";
  EXPECT_EQ(connector_.Writes()[1], Line('d', 40) + Line('e', 40));

  // The push alone writes nothing. The byte leaves with the next pass, here the one the reply
  // starts, ahead of the line that reply made room for.
  ASSERT_TRUE(streamer_.PushPriorityLine("?"));
  connector_.Deliver("ok\r\n");
  ASSERT_EQ(connector_.Writes().size(), 3u);
  EXPECT_EQ(connector_.Writes()[2], "?" + Line('f', 40)) << "a real-time byte taken goes first";
}

// A real-time byte alone takes no room in the window, but with a line feed it is a line of 2
// bytes. That fills the window to exactly 128, so "b" has to wait for the first answer.
TEST_F(StreamerTest, SingleRealtimeByteIsNotCountedButWithLineFeedItIs) {
  const std::string big = Line('a', 126);
  Push(big);
  Push("?");
  Push("?\n");
  Push("b\n");
  Settle();
  EXPECT_EQ(Written(), big + "?" + "?\n") << "126 + 0 + 2 = 128";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(Written(), big + "?" + "?\n" + "b\n");
}

// Shows both sides of the priority path: uncounted bytes overtake everything that waits, while a
// counted priority line has to fit the window like any other.
TEST_F(StreamerTest, RealtimeBytesNeverWaitBehindACountedLine) {
  const std::string a = Line('a', 120);
  const std::string b = Line('b', 20);
  const std::string p = Line('p', 10);
  Push(a);
  Push(b);  // waits for room
  Settle();
  ASSERT_EQ(Written(), a);

  ASSERT_TRUE(streamer_.PushPriorityLine("!"));
  streamer_.Send();
  EXPECT_EQ(Written(), a + "!");

  // 120 + 10 is more than 128, so this line waits although it was pushed as a priority. The byte
  // pushed after it still goes out.
  ASSERT_TRUE(streamer_.PushPriorityLine(p));  // counted: waits behind the window
  ASSERT_TRUE(streamer_.PushPriorityLine("\x91"));
  streamer_.Send();
  EXPECT_EQ(Written(), a + "!" + "\x91");

  // Writes at once, without a Send.
  streamer_.WriteRealtime("~");
  EXPECT_EQ(Written(), a + "!" + "\x91" + "~");

  // The window is empty now, so both fit. The ordinary line b goes first because an earlier pass
  // had already taken it and found no room.
  connector_.Deliver("ok\r\n");
  Settle();
  EXPECT_EQ(Written(), a + "!" + "\x91" + "~" + b + p) << "the line taken first keeps its place";
}

// Three of the job's five lines are written when it is dropped; the drop returns that count and
// resets it, so the caller learns exactly how far the job got.
TEST_F(StreamerTest, ADroppedJobsLinesCountUntilTheDropAndNeverAfter) {
  for (char c : {'a', 'b', 'c', 'd', 'e'}) Push(Line(c, 40), 1);
  Push(Line('m', 10));
  Settle();
  const WrittenLines atDrop = streamer_.DropJob(1);
  EXPECT_EQ(atDrop.Lines, 3u) << "the lines of the job written until it was dropped";
  EXPECT_EQ(streamer_.TakeWrittenLines().Lines, 0u) << "taken by the drop";
  // These answer the lines that were in the machine already. The two unsent ones must not follow
  // into the room they free, only the command.
  for (int i = 0; i < 3; ++i) connector_.Deliver("ok\r\n");
  Settle();
  EXPECT_EQ(Written(), Line('a', 40) + Line('b', 40) + Line('c', 40) + Line('m', 10));
  EXPECT_EQ(streamer_.TakeWrittenLines().Lines, 1u) << "the command, not the dropped lines";
}

// Remembering just the latest dropped job would fail here: with job 2 dropped last, the line b of
// job 1, still waiting behind the command, would go out once there is room.
TEST_F(StreamerTest, EveryJobDroppedSoFarStaysDropped) {
  // A command that waits for room holds the stale lines of both jobs behind it.
  Push(Line('a', 120), 1);
  Push(Line('m', 40));
  Push(Line('b', 40), 1);
  Settle();
  streamer_.DropJob(1);
  Push(Line('x', 40), 2);
  streamer_.DropJob(2);
  Push(Line('n', 10));
  connector_.Deliver("ok\r\n");
  Settle();
  EXPECT_EQ(Written(), Line('a', 120) + Line('m', 40) + Line('n', 10));
}

// The count tells the controller how many lines have left each of the two rings since it last
// asked, so that it can follow what is still waiting.
TEST_F(StreamerTest, WrittenLinesAreCountedPerRingAndForgottenByAFlush) {
  const auto taken = [&] {
    Settle();
    const WrittenLines written = streamer_.TakeWrittenLines();
    return std::make_pair(written.Lines, written.PriorityLines);
  };
  for (char c : {'a', 'b', 'c', 'd'}) Push(Line(c, 40));
  EXPECT_EQ(taken(), std::make_pair(size_t{3}, size_t{0})) << "the fourth waits for room";
  EXPECT_EQ(taken(), std::make_pair(size_t{0}, size_t{0})) << "each line is counted once";
  // The line d, taken earlier, still waits for room, so the first answer lets d out and counts for
  // the ordinary ring; the second lets p out and counts for the priority ring.
  ASSERT_TRUE(streamer_.PushPriorityLine(Line('p', 40)));
  ASSERT_TRUE(streamer_.PushPriorityLine("!"));
  EXPECT_EQ(taken(), std::make_pair(size_t{0}, size_t{0})) << "a real-time byte is not counted";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(taken(), std::make_pair(size_t{1}, size_t{0})) << "the line taken first keeps its place";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(taken(), std::make_pair(size_t{0}, size_t{1}));
  // This line never leaves: 120 bytes are in flight, and the flush drops it. A later count must
  // therefore not include it.
  Push(Line('e', 100));
  streamer_.Flush();
  Push(Line('f', 10));
  EXPECT_EQ(taken(), std::make_pair(size_t{1}, size_t{0})) << "only what was pushed after the flush";
}

TEST_F(StreamerTest, RepliesSplitAtCarriageReturnsAndLineFeeds) {
  // Eight lines queue more than the window takes, so each reply that is recognised shows as 40
  // more bytes written.
  for (int i = 0; i < 8; ++i) Push(Line('a', 40));
  Settle();
  ASSERT_EQ(Written().size(), 3u * 40);

  connector_.Deliver("ok\rok");
  EXPECT_EQ(Written().size(), 5u * 40) << "two replies free two lines";
  connector_.Deliver("ok\nok\r\n\r\n");
  EXPECT_EQ(Written().size(), 7u * 40);
  Settle();
  ASSERT_EQ(replies_.size(), 4u) << "no empty reply between CR and LF";
  for (const StreamerReply& reply : replies_) {
    EXPECT_EQ(reply.Text, "ok");
    EXPECT_TRUE(reply.Acknowledges);
  }
}

// Two lines of 100 bytes cannot be in flight together, so b appears only when a line was really
// freed.
TEST_F(StreamerTest, OnlyWhatTheRuleAcceptsFreesALine) {
  const std::string a = Line('a', 100);
  const std::string b = Line('b', 100);
  Push(a);
  Push(b);
  Settle();
  // Near misses: "ok" inside a longer reply and a cut-off "erro". Taking one for an answer would
  // free room that the machine does not have and could overrun its buffer.
  connector_.Deliver(">G54:ok\r\n[MSG:ok]\r\nerro\r\n<Idle|ok>\r\n");
  Settle();
  EXPECT_EQ(Written(), a);
  ASSERT_EQ(replies_.size(), 4u);
  for (const StreamerReply& reply : replies_) EXPECT_FALSE(reply.Acknowledges) << reply.Text;

  // A refusal frees the line just as an acceptance does, as the machine is done with it either
  // way.
  connector_.Deliver("error:20\r\n");
  EXPECT_EQ(Written(), a + b);
  Settle();
  ASSERT_EQ(replies_.size(), 5u);
  EXPECT_TRUE(replies_[4].Acknowledges);
}

// Were the early reply kept as credit, the count would stay one line ahead of the machine, and b
// would go out at 200 bytes in flight.
TEST_F(StreamerTest, AnAcknowledgementWithNothingInFlightFreesNothing) {
  connector_.Deliver("ok\r\n");
  Settle();
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_FALSE(replies_[0].Acknowledges);
  Push(Line('a', 100));
  Push(Line('b', 100));
  Settle();
  EXPECT_EQ(Written(), Line('a', 100)) << "the early ok gave no credit";
}

// Replies carry the line they belong to, with its tag, so the controller can tell whose query a
// message answers. Text that comes before the "ok" belongs to the oldest line in flight but does
// not acknowledge it.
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
  // With both lines answered there is nothing to attach the report to, so Line is empty.
  connector_.Deliver("<Idle>\r\n");
  Settle();
  ASSERT_EQ(replies_.size(), 4u);
  EXPECT_FALSE(replies_[3].Line) << "nothing in flight";
}

// 200 bytes never fit a window of 128, and waiting for room would stall the stream for good. Such
// a line goes once nothing is in flight, and what follows waits until it is answered.
TEST_F(StreamerTest, LineLongerThanTheWindowGoesOutAlone) {
  const std::string small = Line('s', 10);
  const std::string huge = Line('h', 200);
  Push(small);
  Push(huge);
  Push(small);
  Settle();
  EXPECT_EQ(Written(), small) << "the long line waits for an empty window";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(Written(), small + huge) << "nothing joins it";
  connector_.Deliver("ok\r\n");
  EXPECT_EQ(Written(), small + huge + small);
}

// The second line fills the window exactly, so a single byte counted for the empty push would hold
// it back.
TEST_F(StreamerTest, EmptyLinesAreNotSentOrCounted) {
  Push("");
  Push(Line('a', 128));
  Settle();
  EXPECT_EQ(Written(), Line('a', 128));
}

// If the three written lines still counted, 120 + 100 would keep x waiting for answers to lines
// that the flush has forgotten.
TEST_F(StreamerTest, FlushDropsWaitingLinesAndForgetsTheLinesInFlight) {
  for (char c : {'a', 'b', 'c', 'd', 'e'}) Push(Line(c, 40));
  Settle();
  ASSERT_EQ(Written().size(), 3u * 40);
  streamer_.Flush();
  Push(Line('x', 100));
  Settle();
  EXPECT_EQ(Written(), Line('a', 40) + Line('b', 40) + Line('c', 40) + Line('x', 100))
      << "d and e were dropped unsent, and nothing of the old window holds x back";
}

TEST_F(StreamerTest, StopThenStartBeginsEmpty) {
  for (char c : {'a', 'b', 'c', 'd'}) Push(Line(c, 40));
  Settle();
  ASSERT_EQ(Written().size(), 3u * 40);
  ASSERT_TRUE(streamer_.Stop());
  ASSERT_TRUE(streamer_.Start());
  // These three need 120 bytes, so they go out together only if the restart also emptied the count
  // of what was in flight.
  for (char c : {'e', 'f', 'g'}) Push(Line(c, 40));
  Settle();
  EXPECT_EQ(Written(), Line('a', 40) + Line('b', 40) + Line('c', 40) + Line('e', 40) + Line('f', 40) +
                           Line('g', 40))
      << "d was dropped by the stop";
}

// Covers a line pushed before the stop and one pushed after it. The push is still accepted while
// stopped, but neither line is written and the reply is not handed over.
TEST_F(StreamerTest, StoppedStreamerNeitherReadsNorWrites) {
  Push(Line('a', 40));
  ASSERT_TRUE(streamer_.Stop());
  Push(Line('b', 40));
  connector_.Deliver("ok\r\n");
  streamer_.Send();
  EXPECT_EQ(Written(), "");
  StreamerReply reply;
  EXPECT_FALSE(streamer_.PopResponse(reply));
}

TEST_F(StreamerTest, RepliesAreNeverDroppedWhenTheControllerFallsBehind) {
  std::string flood;
  // Half as much again as the ring holds, delivered while nothing takes replies out, so the excess
  // has to be kept elsewhere until there is room.
  const int count = static_cast<int>(Grbl0Streamer::ReplyRingCapacity) * 3 / 2;
  for (int i = 0; i < count; ++i) flood += "<Idle " + std::to_string(i) + ">\r\n";
  connector_.Deliver(flood);
  connector_.Deliver("<last>\r\n");
  ASSERT_TRUE(CollectUntil("<last>"));
  ASSERT_EQ(replies_.size(), static_cast<size_t>(count));
  // The numbers in the replies show a loss, a repeat or a change of order.
  for (int i = 0; i < count; ++i) EXPECT_EQ(replies_[i].Text, "<Idle " + std::to_string(i) + ">");
}

// The connector's thread answers while the controller's thread pushes and sends: every line goes
// out once, in order, and every answer reaches the controller with the line it answers.
TEST_F(StreamerTest, AnswersOnTheConnectorsThreadWhileTheControllerPushes) {
  const int count = 5000;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("G1 X" + std::to_string(i) + "\n");
  std::atomic<bool> done{false};
  // Plays the machine: it answers one "ok" for each line feed it has not seen yet, on a thread of
  // its own as a real connector would.
  std::thread machine([&] {
    size_t answered = 0;
    size_t seen = 0;
    while (!done) {
      // The timeout lets the loop look at done again when nothing more is written, as when the
      // test has given up.
      if (!connector_.WaitForWritten(seen + 1, 100ms)) continue;
      const std::string written = Written();
      std::string answers;
      for (; seen < written.size(); ++seen) {
        if (written[seen] == '\n') answers += "ok\r\n";
      }
      // An "ok" with its line end is 4 bytes, so this is the number of lines answered in this
      // round.
      answered += answers.size() / 4;
      connector_.Deliver(answers);
      if (answered == static_cast<size_t>(count)) done = true;
    }
  });
  size_t pushed = 0;
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(60s);
  // Pushing stops when the streamer takes no more; Settle then moves lines on and collects
  // answers, and the next round continues from the same line.
  while (replies_.size() < static_cast<size_t>(count) && std::chrono::steady_clock::now() < deadline) {
    while (pushed < lines.size() && streamer_.PushLine(lines[pushed], static_cast<int>(pushed), 0, 0)) ++pushed;
    Settle();
  }
  // Also set when the deadline has passed; without it the machine's thread would wait for lines
  // that never come, and the join would hang.
  done = true;
  machine.join();
  std::string expected;
  for (const std::string& line : lines) expected += line;
  EXPECT_EQ(Written(), expected);
  ASSERT_EQ(replies_.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(replies_[i].Acknowledges);
    // The tag is the line's index, so an answer matched to a neighbouring line fails here even
    // though all replies read "ok".
    ASSERT_EQ(replies_[i].Line->Tag, i);
    ASSERT_EQ(replies_[i].Line->Text, lines[i]);
  }
}

// A machine that floods the line while the controller takes nothing: the oldest replies are dropped,
// counted, and none that answers a line.
TEST_F(StreamerTest, AFloodIsBoundedAndKeepsTheAnswers) {
  Push("G0 X1\n", 3);
  Settle();
  std::string flood;
  // Ten times the limit, with the one answer in the middle: by age alone it would be among the
  // replies dropped.
  const size_t count = 10 * Grbl0Streamer::UndeliveredLimit;
  for (size_t i = 0; i < count / 2; ++i) flood += "chatter " + std::to_string(i) + "\r\n";
  flood += "ok\r\n";
  for (size_t i = count / 2; i < count; ++i) flood += "chatter " + std::to_string(i) + "\r\n";
  connector_.Deliver(flood);
  connector_.Deliver("<last>\r\n");
  ASSERT_TRUE(CollectUntil("<last>"));
  EXPECT_LE(replies_.size(), Grbl0Streamer::ReplyRingCapacity + Grbl0Streamer::UndeliveredLimit + 1);
  // Nothing vanishes uncounted: what was kept and what was dropped add up to the chatter plus the
  // one "ok". The closing "<last>" is taken out by CollectUntil.
  EXPECT_EQ(replies_.size() + streamer_.TakeDroppedReplies(), count + 1);
  EXPECT_EQ(streamer_.TakeDroppedReplies(), 0u) << "taken";
  const auto answer = std::find_if(replies_.begin(), replies_.end(), [](const StreamerReply& r) { return r.Acknowledges; });
  ASSERT_NE(answer, replies_.end()) << "the answer was kept";
  EXPECT_EQ(answer->Line->Tag, 3);
  EXPECT_EQ(replies_.back().Text, "chatter " + std::to_string(count - 1)) << "the newest are kept";
}

// A board that sends faster than a pass reads: each read that a pass makes finds more, and the
// connector's thread asks for a pass before the read returns, while the flood is on.
class FloodingConnector : public IAsioConnector {
 public:
  // thread_ is the last member, so the mutexes, counters and condition variable exist before Run
  // starts to use them.
  FloodingConnector() : thread_([this] { Run(); }) {}
  ~FloodingConnector() override {
    {
      // Set under the lock so that a thread about to wait cannot miss it; the wake-up then lets
      // both Run and a waiting Read finish before the join.
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void Write(const std::string&) override {}
  // While flooding, a read takes the next number and returns only after the notifier has been
  // called for it. That way each pass finds both more text and a fresh request for another pass,
  // whatever the threads' timing.
  bool Read(std::string& out) override {
    out = "[MSG:chatter]\r\n";
    if (!flooding) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    const int asked = ++asked_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return notified_ >= asked || ending_; });
    return true;
  }
  // The notifier has its own mutex, which Run holds during the call, so replacing it waits until a
  // running call is over.
  void SetReadNotifier(std::function<void()> notifier) override {
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier_ = std::move(notifier);
  }

  // Off at first, so the streamer can start without being caught in the flood.
  std::atomic<bool> flooding{false};

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return asked_ > notified_ || ending_; });
      if (ending_) return;
      const int asked = asked_;
      // Released before the call because Read takes the same mutex: holding it would block a read
      // for as long as the notifier runs.
      lock.unlock();
      {
        std::lock_guard<std::mutex> notifying(notifierMutex_);
        if (notifier_) notifier_();
      }
      lock.lock();
      // Records the number seen before the call, not the current one. If asked was 3 and a fourth
      // read came during the call, notified_ becomes 3 and the loop notifies once more.
      notified_ = asked;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  int notified_ = 0;
  bool ending_ = false;
  std::mutex notifierMutex_;
  std::function<void()> notifier_;
  std::thread thread_;
};

// The controller's send returns however fast the board sends: the passes that the connector's
// thread asks for meanwhile are not all the controller's to run.
TEST(Streamer, ASendReturnsWhileTheBoardFloodsTheLine) {
  FloodingConnector connector;
  Grbl0Streamer streamer(&connector, RealtimeCommands::Grbl1(), IsOkOrError);
  ASSERT_TRUE(streamer.Start());
  connector.flooding = true;
  // Sent from another thread, so that a send which does not return shows as a timeout instead of
  // hanging the test.
  auto sent = std::async(std::launch::async, [&] { streamer.Send(); });
  const bool returned = sent.wait_for(ForThisBuild(10s)) == std::future_status::ready;
  // Ends the flood before waiting, so that even a send that was kept busy can finish; the result
  // was noted before and is checked afterwards.
  connector.flooding = false;
  sent.wait();
  EXPECT_TRUE(returned) << "the send ran the board's passes for as long as it flooded";
  streamer.Stop();
}

// A controller may flush or write a real-time byte when the streamer was never started; neither
// may wait for a start.
TEST(Streamer, FlushBeforeStartReturnsAndRealtimeStillWrites) {
  InMemoryConnector connector;
  Grbl0Streamer streamer(&connector, RealtimeCommands::Grbl1(), IsOkOrError);
  streamer.Flush();
  streamer.WriteRealtime("\x18");
  EXPECT_EQ(connector.Writes(), std::vector<std::string>{"\x18"});
}

TEST(Streamer, EachFirmwaresRealtimeBytesAloneAreNeverCounted) {
  const struct {
    const char* firmware;
    const RealtimeCommands& realtime;
    std::vector<std::string> commands;
    std::vector<std::string> lines;
  } cases[] = {
      {"Grbl 0.9", RealtimeCommands::Grbl0(), {"?", "~", "!", "\x18", "@"}, {"\x91", "%"}},
      {"Grbl 1.1", RealtimeCommands::Grbl1(), {"?", "~", "!", "\x18", "\x80", "\x9d", "\xa0", "\xff"}, {"@", "%"}},
      {"Smoothie", RealtimeCommands::Smoothie(), {"?", "~", "!", "\x18"}, {"\x91", "%", "@"}},
      {"TinyG", RealtimeCommands::TinyG(), {"~", "!", "%", "\x18"}, {"?", "\x91"}},
  };
  for (const auto& c : cases) {
    InMemoryConnector connector;
    Grbl0Streamer streamer(&connector, c.realtime, IsOkOrError);
    streamer.Start();
    // A line that fills the window: what else goes out is not counted.
    const std::string full = Line('a', 128);
    // With the window full at 128 bytes, only uncounted bytes can still go out, so what is written
    // after this line tells which bytes the firmware's set holds.
    ASSERT_TRUE(streamer.PushLine(full, 0, 0, 0));
    std::string expected = full;
    for (const std::string& command : c.commands) {
      ASSERT_TRUE(streamer.PushLine(command, 0, 0, 0));
      expected += command;
    }
    // Single bytes that are not real-time for this firmware count as lines and stay behind. "@",
    // for one, passes with the Grbl 0.9 set and waits with the Grbl 1.1 set.
    for (const std::string& line : c.lines) ASSERT_TRUE(streamer.PushLine(line, 0, 0, 0));
    // Not alone on its line, a real-time byte is counted like any other.
    ASSERT_TRUE(streamer.PushLine(c.commands.front() + "\n", 0, 0, 0));
    streamer.Send();
    EXPECT_EQ(connector.Written(), expected) << c.firmware;
  }
}


// A machine whose "$C" toggles check mode, and which starts afresh as it leaves it, and after "$RST=#".
RestartRule CheckModeToggles() {
  // The first function sorts outgoing lines, matching the whole text with its line feed; the
  // second tells a check mode's report from any other by how it begins.
  return {[](std::string_view line) {
            return line == "$C\n"       ? GrblSystemCommand::Kind::CheckMode
                   : line == "$RST=#\n" ? GrblSystemCommand::Kind::ClearParameters
                                        : GrblSystemCommand::Kind::None;
          },
          [](const std::string& report) { return report.compare(0, 6, "<Check") == 0; }};
}

class RestartStreamerTest : public StreamerTest {
 protected:
  RestartStreamerTest() : StreamerTest(GreetsAndReports, CheckModeToggles()) {}
};

// Whatever follows such a line could be lost in a restart, so the stream waits for proof of what
// happened: a greeting, a report after the answer, or a refusal. An "ok" alone proves nothing, nor
// does a report that came before it.
TEST_F(RestartStreamerTest, ALineThatMayRestartTheMachineGoesOutAloneAndNothingFollowsUntilASign) {
  struct Case {
    const char* name;
    // After the line was written: what the machine says before the next line may go.
    std::vector<std::string> held;
    std::string sign;
  };
  const std::vector<Case> cases = {
      {"restarted", {"[MSG:Disabled]\r\nok\r\n"}, "\r\nGrbl 1.1h ['$' for help]\r\n"},
      {"ran on, a report after the answer", {"<Check>\r\n", "[MSG:Enabled]\r\nok\r\n"}, "<Check|MPos:0,0,0>\r\n"},
      {"refused", {}, "error:9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one streamer and connector, so each looks only at the bytes written since it
    // began.
    const size_t before = Written().size();
    const auto written = [&] { return Written().substr(before); };
    Push("G0 X1\n");
    Push("$C\n");
    Push("G0 X2\n");
    Settle();
    EXPECT_EQ(written(), "G0 X1\n") << "not behind another line";
    // "$C" would have fitted the window, but it waits until every line before it is answered.
    connector_.Deliver("ok\r\n");
    EXPECT_EQ(written(), "G0 X1\n$C\n");
    for (const std::string& reply : c.held) {
      connector_.Deliver(reply);
      Settle();
      EXPECT_EQ(written(), "G0 X1\n$C\n") << "held after " << reply;
    }
    connector_.Deliver(c.sign);
    Settle();
    EXPECT_EQ(written(), "G0 X1\n$C\nG0 X2\n");
    // Answers "G0 X2", so the next case starts with nothing in flight.
    connector_.Deliver("ok\r\n");
    Settle();
  }
}

TEST_F(RestartStreamerTest, AGreetingHoldsTheJobAtOnceAndEmptiesTheCount) {
  const std::string job[] = {Line('a', 40), Line('b', 40), Line('c', 40), Line('d', 40)};
  for (const std::string& line : job) Push(line, 1);
  Settle();
  EXPECT_EQ(Written(), job[0] + job[1] + job[2]);
  // The greeting means that the machine has started afresh and lost the lines it held. Sending the
  // rest of the job on would run it with a gap, so it stays until the controller lets it go.
  connector_.Deliver("Grbl 1.1h ['$' for help]\r\n");
  const std::string command = Line('x', 60);
  Push(command);
  Settle();
  EXPECT_EQ(Written(), job[0] + job[1] + job[2]) << "nothing more of the job, nor what waits behind it";
  const auto greeting = std::find_if(replies_.begin(), replies_.end(), [](const StreamerReply& r) { return r.Greeting; });
  ASSERT_NE(greeting, replies_.end());
  EXPECT_FALSE(greeting->Acknowledges);
  EXPECT_GT(greeting->Refusal, 0);
  // The greeting's own number is what releases the hold, and the release writes without a Send.
  // The waiting 40 + 60 bytes fit because the 120 from before the restart no longer count.
  streamer_.Release(greeting->Refusal);
  EXPECT_EQ(Written(), job[0] + job[1] + job[2] + job[3] + command)
      << "released; the machine's buffer is empty, so both fit";
  EXPECT_FALSE(greeting->Restart) << "no line asked for it";
}

// A greeting after a restarting line's acceptance is the restart that line asked for, and names
// the line's job; one before its answer, or after a report, is none the line asked for.
TEST_F(RestartStreamerTest, AGreetingAfterTheRestartingLinesAnswerIsTheRestartItAskedFor) {
  const struct {
    const char* name;
    std::vector<std::string> before;
    bool asked;
  } cases[] = {
      {"after its answer", {"[MSG:Disabled]\r\nok\r\n"}, true},
      {"before its answer", {}, false},
      {"after a report that shows it ran on", {"ok\r\n", "<Check|MPos:0,0,0>\r\n", "ok\r\n"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that the search below finds this case's greeting and not an earlier one.
    replies_.clear();
    Push("$C\n", 7);
    Push("G0 X2\n", 7);
    Settle();
    for (const std::string& reply : c.before) connector_.Deliver(reply);
    connector_.Deliver("\r\nGrbl 1.1h ['$' for help]\r\n");
    Settle();
    const auto greeting = std::find_if(replies_.begin(), replies_.end(), [](const StreamerReply& r) { return r.Greeting; });
    ASSERT_NE(greeting, replies_.end());
    EXPECT_EQ(greeting->Restart.has_value(), c.asked);
    if (greeting->Restart) {
      EXPECT_EQ(greeting->Restart->Tag(), 7);
    }
    streamer_.Release(greeting->Refusal);
    Settle();
    // Answers "G0 X2" where the greeting had held it back. In the last case that line was answered
    // before the greeting, so this reply finds nothing in flight.
    connector_.Deliver("ok\r\n");
    Settle();
  }
}

// A "$C" is recorded as it goes out with the check mode in which the machine reads it, as the
// replies before it tell: its reports, its greeting, the answers to the "$C" lines before it; and
// that record tells what follows its acceptance. Once accepted, nothing follows it until the
// machine has shown what it did: a report (it entered check mode, or stayed in it), or a greeting,
// the restart it brought about unless it was to enter check mode. A job's "$C" asks for the restart
// only when the job itself entered the check mode it leaves.
TEST(Streamer, ACheckModeLineIsRecordedWithTheCheckModeTheMachineReadsItIn) {
  using After = LineRestart::After;
  const std::string idle = "<Idle|MPos:0.000,0.000,0.000>";
  const std::string check = "<Check|MPos:0.000,0.000,0.000>";
  const std::string greeting = "Grbl 1.1h ['$' for help]";
  // A line sent before the one under test, to bring the machine into a certain check mode on
  // behalf of a certain job or of a command.
  struct Earlier {
    std::string line;
    int tag;
    // What the machine says once it has accepted it.
    std::string sign;
  };
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::vector<Earlier> earlier;
    int tag;
    // Replies after the line went out, before its answer.
    std::vector<std::string> between;
    // Follows from the mode known when the answer comes: off gives EntersCheckMode, on gives
    // Restart, and not known gives RestartOrCheckMode.
    After accepted;
    // Take a "$C" of job 7 with check mode on. If job 7 sent the "$C" that turned it on, the
    // restart is asked for; if job 6 or a command did, it is not. A command's own "$C" asks for it
    // in either case.
    bool asked;
  } cases[] = {
      {"not known yet", {}, {}, 7, {}, After::RestartOrCheckMode, false},
      {"not known yet, a command's", {}, {}, 0, {}, After::RestartOrCheckMode, true},
      {"off, as a report says", {idle}, {}, 7, {}, After::EntersCheckMode, true},
      {"off, as the greeting says", {check, greeting}, {}, 7, {}, After::EntersCheckMode, true},
      {"on, as a report says", {check}, {}, 7, {}, After::Restart, false},
      {"on, as a report says, a command's", {check}, {}, 0, {}, After::Restart, true},
      {"on, as a report before its answer says", {}, {}, 7, {check}, After::Restart, false},
      {"on, entered by a command", {idle}, {{"$C\n", 0, check}}, 7, {}, After::Restart, false},
      {"on, entered by an earlier job", {idle}, {{"$C\n", 6, check}}, 7, {}, After::Restart, false},
      {"on, entered by the job itself", {idle}, {{"$C\n", 7, check}}, 7, {}, After::Restart, true},
      {"on, entered by the job itself while not known", {}, {{"$C\n", 7, check}, {"G0 X1\n", 7, ""}}, 7, {},
       After::Restart, true},
      {"on, entered by the job, the report after it not a check mode's", {idle}, {{"$C\n", 7, idle}}, 7, {},
       After::EntersCheckMode, true},
      {"off again, left by a command", {idle}, {{"$C\n", 7, check}, {"$C\n", 0, greeting}}, 7, {},
       After::EntersCheckMode, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair for each case, since the streamer carries what it knows of the check mode from
    // one line to the next.
    InMemoryConnector connector;
    Grbl0Streamer streamer(&connector, RealtimeCommands::Grbl1(), GreetsAndReports, Grbl0Streamer::DefaultWindowBytes,
                           CheckModeToggles());
    streamer.Start();
    std::vector<StreamerReply> replies;
    // Takes what came, letting go of what a greeting holds, as the controller does.
    const auto settle = [&] {
      streamer.Send();
      StreamerReply reply;
      while (streamer.PopResponse(reply)) {
        if (reply.Greeting) streamer.Release(reply.Refusal);
        replies.push_back(reply);
      }
    };
    const auto deliver = [&](const std::string& reply) {
      connector.Deliver(reply + "\r\n");
      settle();
    };
    for (const std::string& reply : c.before) deliver(reply);
    for (const Earlier& line : c.earlier) {
      ASSERT_TRUE(streamer.PushLine(line.line, line.tag, 0, 0));
      settle();
      deliver("ok");
      // An ordinary line such as "G0 X1" needs no sign after its answer, so its sign is empty.
      if (!line.sign.empty()) deliver(line.sign);
    }
    ASSERT_TRUE(streamer.PushLine("$C\n", c.tag, 0, 0));
    ASSERT_TRUE(streamer.PushLine("G0 X2\n", c.tag, 0, 0));
    settle();
    const size_t written = connector.Written().size();
    // The last three bytes written are the line itself: "G0 X2" was pushed too but has not
    // followed.
    EXPECT_EQ(connector.Written().substr(written - 3), "$C\n") << "alone";
    // A report that arrives while the line is in flight still settles the mode it is read in,
    // turning "not known" into "on".
    for (const std::string& reply : c.between) deliver(reply);
    deliver("ok");
    // Refers into replies, which the deliveries below may move in memory, so it is read only
    // before them.
    const StreamerReply& answer = replies.back();
    ASSERT_TRUE(answer.Acknowledges);
    ASSERT_EQ(answer.Line->Text, "$C\n");
    ASSERT_TRUE(answer.Restart);
    EXPECT_EQ(answer.Restart->Tag(), c.tag);
    EXPECT_EQ(answer.Restart->Read().Accepted, c.accepted);
    EXPECT_EQ(answer.Restart->Read().Asked, c.asked);
    EXPECT_EQ(connector.Written().size(), written) << "nothing follows it until the machine shows what it did";
    // Gives the sign that fits the mode: a check mode report if the line was to enter it,
    // otherwise the greeting of a restart, which settle releases so that the next line can go.
    if (c.accepted == After::EntersCheckMode) {
      deliver(check);
    } else {
      deliver(greeting);
      ASSERT_TRUE(replies.back().Greeting);
      ASSERT_TRUE(replies.back().Restart) << "the restart the line brought about";
      EXPECT_EQ(replies.back().Restart->Read().Asked, c.asked);
    }
    EXPECT_EQ(connector.Written().substr(written), "G0 X2\n") << "the next line goes once it has shown";
  }
}

// A line that was to enter check mode asked for no restart: a greeting after its answer is the
// machine's own.
TEST(Streamer, AGreetingAfterALineThatEntersCheckModeIsNoRestartItAskedFor) {
  InMemoryConnector connector;
  Grbl0Streamer streamer(&connector, RealtimeCommands::Grbl1(), GreetsAndReports, Grbl0Streamer::DefaultWindowBytes,
                         CheckModeToggles());
  streamer.Start();
  // This report makes it known that check mode is off, so the "$C" below is recorded as entering
  // it.
  connector.Deliver("<Idle|MPos:0.000,0.000,0.000>\r\n");
  ASSERT_TRUE(streamer.PushLine("$C\n", 7, 1, 1));
  streamer.Send();
  // Both come in one delivery, with no report between them that could show the machine in check
  // mode before it restarts.
  connector.Deliver("ok\r\nGrbl 1.1h ['$' for help]\r\n");
  StreamerReply reply;
  std::vector<StreamerReply> replies;
  while (streamer.PopResponse(reply)) replies.push_back(reply);
  ASSERT_FALSE(replies.empty());
  EXPECT_TRUE(replies.back().Greeting);
  // Empty, so the controller can tell this restart from one that a line brought about.
  EXPECT_FALSE(replies.back().Restart);
}

}  // namespace
