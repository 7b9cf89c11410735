#include "feedwell/core/ipc/MessageQueue.h"

#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <mutex>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/interprocess/ipc/message_queue.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/RecoveryRule.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "feedwell/core/ipc/tests/LockViews.h"
#include "testing/ChildProcess.h"
#include "testing/OtherUser.h"
#include "testing/PrivateSharedMemory.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

class MessageQueueTest : public InterprocessTest {
 protected:
  // Sends the bytes from a peer process and returns its exit status.
  std::optional<int> SendFromPeer(const std::string& bytes) {
    const auto file = folder_.WriteFile("message-" + std::to_string(++files_), bytes);
    ChildProcess peer({PeerProgram(), "send", file.string()});
    return peer.WaitForExit();
  }

  // Takes one message in a peer process; empty when the peer found none.
  std::optional<std::string> ReceiveInPeer() {
    const auto file = folder_.Path() / ("received-" + std::to_string(++files_));
    ChildProcess peer({PeerProgram(), "receive", file.string()});
    if (peer.WaitForExit() != 0) return std::nullopt;
    return TemporaryFolder::ReadFile(file);
  }

  // Makes the queue with two waiting messages: the first, of two pages, and "second".
  static void MakeWithTwoWaiting() {
    ASSERT_TRUE(CreateMessageQueue());
    ASSERT_TRUE(SendQueueMessage(First()));
    ASSERT_TRUE(SendQueueMessage("second"));
  }
  static std::string First() { return std::string(8192, 'f'); }
  // The texts, "first" standing for the first message.
  static std::vector<std::string> Spelled(const std::vector<std::string>& texts) {
    std::vector<std::string> spelled;
    for (const std::string& text : texts) spelled.push_back(text == "first" ? First() : text);
    return spelled;
  }

  // Runs the peer's command, which dies of SIGBUS inside the library's copy of a message, holding
  // the queue's lock.
  void DieInTheLibrarysCopy(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{PeerProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess torn(command);
    EXPECT_EQ(torn.WaitForExit(), 128 + SIGBUS) << "the peer did not die inside the library's copy";
  }

  int files_ = 0;
};

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 256);
  return bytes;
}

TEST_F(MessageQueueTest, MessagesCrossProcessesByteForByte) {
  ASSERT_TRUE(CreateMessageQueue());
  const std::string texts[] = {"x", std::string("DATA\nname\nG0 X1\r\n\0\xff", 20), Bytes(100000),
                               Bytes(kQueueMessageSize)};
  for (const std::string& text : texts) {
    ASSERT_EQ(SendFromPeer(text), 0) << text.size();
    std::string received;
    ASSERT_TRUE(ReceiveQueueMessage(received)) << text.size();
    EXPECT_TRUE(received == text) << text.size();

    ASSERT_TRUE(SendQueueMessage(text));
    EXPECT_EQ(ReceiveInPeer(), text) << text.size();
  }
}

TEST_F(MessageQueueTest, OneByteTooManyIsRefusedAndNothingIsSent) {
  ASSERT_TRUE(CreateMessageQueue());
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(SendQueueMessage(Bytes(kQueueMessageSize + 1)));
  EXPECT_EQ(SendQueueMessage(Bytes(kQueueMessageSize + 1), 10ms), QueueSendResult::TooLarge);
  EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
  std::string received;
  EXPECT_FALSE(ReceiveQueueMessage(received));
}

TEST_F(MessageQueueTest, EmptyTextSendsNothing) {
  ASSERT_TRUE(CreateMessageQueue());
  EXPECT_TRUE(SendQueueMessage(""));
  EXPECT_EQ(SendQueueMessage("", 10ms), QueueSendResult::Sent);
  std::string received = "old";
  EXPECT_FALSE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "");
}

TEST_F(MessageQueueTest, FirstInFirstOut) {
  ASSERT_TRUE(CreateMessageQueue());
  for (const char* text : {"one", "two", "three"}) ASSERT_EQ(SendFromPeer(text), 0);
  for (const char* text : {"one", "two", "three"}) {
    std::string received;
    ASSERT_TRUE(ReceiveQueueMessage(received));
    EXPECT_EQ(received, text);
  }
}

// The memory that the queue's file holds in /dev/shm.
long long ResidentBytes() {
  struct stat status {};
  return ::stat(("/dev/shm/" + MessageQueueName()).c_str(), &status) == 0
             ? static_cast<long long>(status.st_blocks) * 512
             : -1;
}

// Each taken message's room is kept for the next message, and the room kept before goes back to
// the system: the empty queue holds the last message's room, and the pages where rooms meet.
TEST_F(MessageQueueTest, TakenMessagesGiveTheirMemoryBackAndLeaveTheirNeighboursWhole) {
  ASSERT_TRUE(CreateMessageQueue());
  const long long empty = ResidentBytes();
  const std::string last(kQueueMessageSize / 2 + 3, 'c');
  const std::string texts[] = {Bytes(kQueueMessageSize), std::string(kQueueMessageSize, 'b'), Bytes(12345), "x", last};
  for (const std::string& text : texts) ASSERT_TRUE(SendQueueMessage(text));
  ASSERT_GE(ResidentBytes(), empty + static_cast<long long>(2 * kQueueMessageSize));
  for (const std::string& text : texts) {
    std::string received;
    ASSERT_TRUE(ReceiveQueueMessage(received));
    EXPECT_TRUE(received == text) << text.size();
  }
  EXPECT_LE(ResidentBytes(), empty + static_cast<long long>(last.size() + 2 * std::size(texts) * 4096));
  // The next message goes into the kept room: the queue holds no more for it.
  const long long kept = ResidentBytes();
  ASSERT_TRUE(SendQueueMessage(std::string(last.size(), 'd')));
  EXPECT_LE(ResidentBytes(), kept + 4096);
}

// /dev/shm fills between the look at its room and a send's write (a look serves a tenth of a
// second): the message's pages find no room as it is written. The send is refused for want of room,
// and the queue keeps its waiting messages; once there is room, it takes messages again.
TEST_F(MessageQueueTest, ASendThatFindsNoRoomAsItWritesKeepsTheQueue) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own needs root";
  // Room for several of the largest messages, so that the look before the first send serves the next.
  PrivateSharedMemory shm(6 * kQueueMessageSize);
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("waiting"));
  {
    std::ofstream filler("/dev/shm/filler", std::ios::binary);
    const std::string block(1 << 20, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  std::string whyNot;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(SendQueueMessage(Bytes(100000), 1s, &whyNot), QueueSendResult::Unavailable);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(whyNot.find("no room"), std::string::npos) << whyNot;
  EXPECT_EQ(printed.find("made anew"), std::string::npos) << printed;
  EXPECT_TRUE(TakeInterprocessNotices().empty());

  std::filesystem::remove("/dev/shm/filler");
  const std::string later = Bytes(100000);
  ASSERT_TRUE(SendQueueMessage(later));
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "waiting");
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_TRUE(received == later);
}

// Sends and takes in any order, through Feedwell's functions and the library's own queue, keep the
// messages first in, first out: the rooms that Feedwell's takes swap in the index are where the
// library looks.
TEST_F(MessageQueueTest, MessagesKeepTheirOrderWhateverSendsAndTakesComeFromWhichQueue) {
  ASSERT_TRUE(CreateMessageQueue());
  boost::interprocess::message_queue library(boost::interprocess::open_only, MessageQueueName().c_str());
  std::mt19937 random(7);
  std::deque<std::string> expected;
  std::vector<char> buffer(kQueueMessageSize);
  for (int step = 0; step < 3000; ++step) {
    const bool send = expected.empty() || (expected.size() < kQueueMaxMessages && random() % 2 == 0);
    const bool throughLibrary = random() % 3 == 0;
    if (send) {
      const std::string text = "message " + std::to_string(step) + std::string(random() % 9000, 'x');
      if (throughLibrary) {
        library.send(text.data(), text.size(), 0);
      } else {
        ASSERT_TRUE(SendQueueMessage(text));
      }
      expected.push_back(text);
      continue;
    }
    std::string received;
    if (throughLibrary) {
      boost::interprocess::message_queue::size_type length = 0;
      unsigned int priority = 0;
      ASSERT_TRUE(library.try_receive(buffer.data(), buffer.size(), length, priority));
      received.assign(buffer.data(), length);
    } else {
      ASSERT_TRUE(ReceiveQueueMessage(received));
    }
    ASSERT_EQ(received.substr(0, 16), expected.front().substr(0, 16)) << "at step " << step;
    ASSERT_TRUE(received == expected.front()) << "at step " << step;
    expected.pop_front();
  }
}

// The slots where the library puts the messages of queues of any shape are where Feedwell looks.
TEST_F(MessageQueueTest, LayoutIsTheLibrarysOwn) {
  namespace ipc = boost::interprocess;
  for (const auto& [messages, size] :
       {std::pair<std::size_t, std::size_t>{3, 13}, {1, 1}, {7, 4096}, {kQueueMaxMessages, kQueueMessageSize}}) {
    ipc::message_queue::remove(MessageQueueName().c_str());
    ipc::message_queue queue(ipc::create_only, MessageQueueName().c_str(), messages, size);
    QueueHeaderView view;
    const QueueLayout layout(size, messages);
    EXPECT_EQ(layout.Size, view.Size()) << messages << " of " << size;
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(view.Base()), QueueLayout::kFinishedSegment);
    EXPECT_EQ(reinterpret_cast<char*>(view.Get().mp_index.get()), view.Base() + layout.Index);
    for (std::size_t slot = 0; slot < messages; ++slot) {
      EXPECT_EQ(reinterpret_cast<char*>(view.Get().mp_index[slot].get()), view.Base() + layout.SlotOffset(slot));
    }
  }
}

class FullQueue : public MessageQueueTest, public ::testing::WithParamInterface<const char*> {};

// A sender through Feedwell's functions, which looks again every few milliseconds, or through the
// library's own queue, as the main program sends, which waits at the queue's condition until the
// receive that makes room wakes it.
TEST_P(FullQueue, HoldsTheSenderUntilTheReaderTakesOne) {
  ASSERT_TRUE(CreateMessageQueue());
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) ASSERT_TRUE(SendQueueMessage("m" + std::to_string(i)));

  const auto file = folder_.WriteFile("late", "late");
  ChildProcess peer({PeerProgram(), GetParam(), file.string()});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(peer.IsRunning()) << "the send did not wait for room";

  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "m0");
  EXPECT_EQ(peer.WaitForExit(), 0) << "the sender was not woken";
  for (std::size_t i = 1; i < kQueueMaxMessages; ++i) ASSERT_TRUE(ReceiveQueueMessage(received));
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "late");
}

INSTANTIATE_TEST_SUITE_P(Senders, FullQueue, ::testing::Values("send", "library-send"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "send" ? "Feedwells" : "Librarys";
                         });

TEST_F(MessageQueueTest, BoundedSendGivesUpOnAFullQueueAndSendsNothingLater) {
  ASSERT_TRUE(CreateMessageQueue());
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) ASSERT_TRUE(SendQueueMessage("m"));
  EXPECT_EQ(SendQueueMessage("refused", 100ms), QueueSendResult::Full);
  std::string received;
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) {
    ASSERT_TRUE(ReceiveQueueMessage(received));
    EXPECT_EQ(received, "m");
  }
  EXPECT_FALSE(ReceiveQueueMessage(received));
}

TEST_F(MessageQueueTest, MissingQueueFailsAndSaysWhy) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(SendQueueMessage("x"));
  EXPECT_EQ(SendQueueMessage("x", 10ms), QueueSendResult::Failed);
  std::string received = "old";
  EXPECT_FALSE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Logged, once a minute for each operation: the two sends give one line.
  EXPECT_EQ(CountLines(printed, true), 2) << printed;
  EXPECT_EQ(CountLines(printed, false), 0) << printed;
}

TEST_F(MessageQueueTest, CreatingAnExistingQueueFails) {
  ASSERT_TRUE(CreateMessageQueue());
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(CreateMessageQueue());
  EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(MessageQueueTest, QueueOfALargerMessageSizeCannotBeRead) {
  boost::interprocess::message_queue foreign(boost::interprocess::create_only, MessageQueueName().c_str(), 2,
                                             kQueueMessageSize + 1);
  foreign.send("x", 1, 0);
  ::testing::internal::CaptureStdout();
  std::string received;
  EXPECT_FALSE(ReceiveQueueMessage(received));
  EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(MessageQueueTest, QueueIsForItsOwnerOnly) {
  ASSERT_TRUE(CreateMessageQueue());
  struct stat status {};
  ASSERT_EQ(::stat(("/dev/shm/" + MessageQueueName()).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(MessageQueueTest, RemoverClearsTheNameWhenMadeAndWhenDestroyed) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("stale"));
  {
    SharedObjectRemover remover(MessageQueueName());
    ASSERT_TRUE(CreateMessageQueue());  // the stale queue no longer blocks a new one
    std::string received;
    EXPECT_FALSE(ReceiveQueueMessage(received));
  }
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(SendQueueMessage("gone"));
  ::testing::internal::GetCapturedStdout();
}

// A message goes through the queue.
bool RoundTrip() {
  std::string received;
  return SendQueueMessage("after", 100ms) == QueueSendResult::Sent && ReceiveQueueMessage(received) &&
         received == "after";
}

// A process that dies holding the queue's lock may have been writing the newest message: the lock
// is put right in place at once, that message is dropped (and told), the others stay.
TEST_F(MessageQueueTest, PeerDeadHoldingTheQueueLockIsPutRightInPlace) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("first"));
  ASSERT_TRUE(SendQueueMessage("second"));
  ::testing::internal::CaptureStdout();
  {
    const auto holder = StartPeer("hold-queue-lock");
    holder->Kill();
    holder->WaitForExit();
  }
  std::string received;
  const auto waited = RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(waited.has_value()) << printed;
  EXPECT_EQ(received, "first");
  EXPECT_FALSE(ReceiveQueueMessage(received)) << received;
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
  EXPECT_EQ(Occurrences(printed, "its lock was left taken by a process that no longer exists; put right in place"), 1)
      << printed;
  EXPECT_NE(printed.find("the newest message, which that process may have been writing, was dropped"),
            std::string::npos)
      << printed;
  EXPECT_EQ(TakeInterprocessNotices().size(), 1u);
  EXPECT_EQ(SendFromPeer("from a peer"), 0) << "a peer cannot use the queue";
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "from a peer");
}

struct TornCase {
  const char* name;
  // The peer's command, which dies inside the library's copy of a message.
  std::vector<std::string> peer;
  // What Feedwell takes then, of the two messages that waited ("first": the first, of two pages).
  std::vector<std::string> taken;
  const char* logged;
};

void PrintTo(const TornCase& c, std::ostream* out) { *out << c.name; }

class DiedInTheLibrarysCopy : public MessageQueueTest, public ::testing::WithParamInterface<TornCase> {};

// A host dies inside the library's own send, or a reader inside its receive, with the queue's lock
// taken and the message half copied, as the library's order of steps leaves it. Feedwell drops
// the message that the dead process was copying and no other: every message taken is exactly what
// one host sent, and the queue goes on.
TEST_P(DiedInTheLibrarysCopy, OnlyTheTornMessageIsDropped) {
  const TornCase& c = GetParam();
  MakeWithTwoWaiting();
  ::testing::internal::CaptureStdout();
  DieInTheLibrarysCopy(c.peer);
  std::vector<std::string> taken;
  std::string received;
  if (RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound)) {
    taken.push_back(received);
    while (ReceiveQueueMessage(received)) taken.push_back(received);
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(taken == Spelled(c.taken)) << printed;
  EXPECT_NE(printed.find(c.logged), std::string::npos) << printed;
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
  const auto file = folder_.WriteFile("after", "after");
  ChildProcess sender({PeerProgram(), "library-send", file.string()});
  EXPECT_EQ(sender.WaitForExit(), 0);
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiedInTheLibrarysCopy,
    ::testing::Values(TornCase{"Send", {"library-send-torn", "8192"}, {"first", "second"},
                               "the newest message, which that process may have been writing, was dropped"},
                      TornCase{"Receive", {"library-receive-torn"}, {"second"},
                               "the message that process was taking was dropped"}),
    [](const ::testing::TestParamInfo<TornCase>& info) { return std::string(info.param.name); });

// A poll of the queue that looks at it at every tick (a tenth of a second), as Feedwell's does, but
// takes a message only every 20 ticks, far more rarely than Feedwell's, which takes every message
// waiting at each tick: so that no repair comes from a take of the poll's.
class PollOfTheQueue {
 public:
  PollOfTheQueue()
      : thread_([this] {
          for (int tick = 1; !stop_; ++tick) {
            VerifyMessageQueue();
            std::string received;
            if (tick % 20 == 0 && ReceiveQueueMessage(received)) {
              std::lock_guard<std::mutex> lock(mutex_);
              taken_.push_back(received);
            }
            std::this_thread::sleep_for(100ms);
          }
        }) {}
  ~PollOfTheQueue() { Stop(); }
  PollOfTheQueue(const PollOfTheQueue&) = delete;
  PollOfTheQueue& operator=(const PollOfTheQueue&) = delete;

  // Ends the poll; what it took, and then what still waited.
  std::vector<std::string> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::string received;
    while (ReceiveQueueMessage(received)) taken_.push_back(received);
    return taken_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> taken_;
  std::thread thread_;
};

struct NextHostCase {
  const char* name;
  // The peer's command, which dies inside the library's copy of a message holding the queue's lock.
  std::vector<std::string> dying;
  // How long after its death the next host opens the queue and sends.
  std::chrono::milliseconds after;
  // What Feedwell takes, of the two messages that waited ("first": the first, of two pages), and
  // the next host's ("next").
  std::vector<std::string> taken;
};

void PrintTo(const NextHostCase& c, std::ostream* out) { *out << c.name; }

class NextHostAfterADeadOne : public MessageQueueTest, public ::testing::WithParamInterface<NextHostCase> {};

// A host dies inside the library's send or receive, holding the queue's lock; a moment later the
// next host opens the queue, as a host does for each job, and sends with the library's timed_send,
// whose wait for the lock has no bound. Its send goes through within seconds, while a poll takes a
// message only every two seconds, and every message but the torn one arrives whole.
TEST_P(NextHostAfterADeadOne, IsDeliveredWithinSeconds) {
  const NextHostCase& c = GetParam();
  MakeWithTwoWaiting();
  const auto next = folder_.WriteFile("next", "next");
  const std::string go = folder_.Native() + "/go";
  ChildProcess host({PeerProgram(), "library-timed-send-on", next.string(), go});
  ::testing::internal::CaptureStdout();
  PollOfTheQueue poll;
  DieInTheLibrarysCopy(c.dying);
  std::this_thread::sleep_for(c.after);
  std::ofstream(go) << "go";
  const auto sent = host.WaitForExit(ForThisBuild(std::chrono::milliseconds(5000)));
  if (!sent) host.Kill();
  std::vector<std::string> taken = poll.Stop();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sent, 0) << "the next host still waits\n" << printed;
  EXPECT_TRUE(taken == Spelled(c.taken)) << taken.size() << " taken\n" << printed;
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NextHostAfterADeadOne,
    ::testing::Values(
        NextHostCase{"SendThenOneAfter10ms", {"library-send-torn", "8192"}, 10ms, {"first", "second", "next"}},
        NextHostCase{"SendThenOneAfter200ms", {"library-send-torn", "8192"}, 200ms, {"first", "second", "next"}},
        NextHostCase{"SendThenOneAfter1s", {"library-send-torn", "8192"}, 1000ms, {"first", "second", "next"}},
        NextHostCase{"ReceiveThenOneAfter10ms", {"library-receive-torn"}, 10ms, {"second", "next"}},
        NextHostCase{"ReceiveThenOneAfter200ms", {"library-receive-torn"}, 200ms, {"second", "next"}},
        NextHostCase{"ReceiveThenOneAfter1s", {"library-receive-torn"}, 1000ms, {"second", "next"}}),
    [](const ::testing::TestParamInfo<NextHostCase>& info) { return std::string(info.param.name); });

// A live process holds the queue's lock past the bound (stopped, or broken): the queue is made anew,
// as the last resort, and jobs go through the new one; the one it replaced is kept while the holder
// maps it, and once the holder is gone, its lock is put right and its job still arrives (the
// newest, which the holder may have been writing, is dropped).
TEST_F(MessageQueueTest, LockHeldPastTheBoundIsMadeAnewAndTheReplacedQueueDrained) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("kept"));
  ASSERT_TRUE(SendQueueMessage("newest"));
  auto holder = StartPeer("hold-queue-lock");
  ::testing::internal::CaptureStdout();
  const auto waited = RepeatUntilItWorks(RoundTrip, kRecoveryBound);
  std::string received;
  const bool keptMeanwhile = ReceiveQueueMessage(received);
  holder->Kill();
  holder->WaitForExit();
  const auto drained = RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(waited.has_value()) << printed;
  EXPECT_GE(*waited, kRecoveryAfter) << "a holder that may be alive was taken for gone";
  EXPECT_FALSE(keptMeanwhile) << received;
  ASSERT_TRUE(drained.has_value()) << printed;
  EXPECT_EQ(received, "kept");
  EXPECT_EQ(Occurrences(printed, RecoveryRule::kStayedTaken), 1) << printed;
  EXPECT_EQ(Occurrences(printed, "put right in place"), 1) << printed;
}

TEST_F(MessageQueueTest, LiveHolderOfTheQueueLockIsNeverTakenForGone) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("kept"));
  const auto release = folder_.Path() / "release";
  const auto holder = StartPeer("hold-queue-lock", release.string());
  ::testing::internal::CaptureStdout();
  const int sent = SuccessesDuring(5s, [] { return SendQueueMessage("during", 10ms) == QueueSendResult::Sent; });
  folder_.WriteFile("release", "");
  ASSERT_EQ(holder->WaitForExit(), 0);
  std::string received;
  EXPECT_TRUE(ReceiveQueueMessage(received));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sent, 0) << "sent while another process held the queue's lock";
  EXPECT_EQ(received, "kept") << "the queue was made anew and lost its message";
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
}

// A host blocked in the library's send on a full queue is killed (closed, or crashed): it is still
// counted as waiting for room, and the take that wakes it would leave the senders' condition taken
// behind the dead waiter. The count is put right in place as soon as the host has gone, and every
// waiting job is taken, in order; the queue is not made anew.
TEST_F(MessageQueueTest, HostKilledInABlockingSendCostsNoWaitingJob) {
  ASSERT_TRUE(CreateMessageQueue());
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) ASSERT_TRUE(SendQueueMessage("m" + std::to_string(i)));
  ::testing::internal::CaptureStdout();
  {
    const auto file = folder_.WriteFile("late", "late");
    ChildProcess sender({PeerProgram(), "library-send", file.string()});
    QueueHeaderView view;
    for (int i = 0; i < 2000 && view.SendWaiters() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(view.SendWaiters(), 1u) << "the sender never waited for room";
    sender.Kill();
    sender.WaitForExit();
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) {
    std::string received;
    if (!RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound)) break;
    taken.push_back(received);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  std::string received;
  EXPECT_FALSE(ReceiveQueueMessage(received)) << received;
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(taken.size(), kQueueMaxMessages) << printed;
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) EXPECT_EQ(taken[i], "m" + std::to_string(i));
  EXPECT_LT(took, kRepairBound) << printed;
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
  EXPECT_EQ(Occurrences(printed, "no longer exist were counted as waiting at its conditions; put right"), 1) << printed;
  EXPECT_EQ(TakeInterprocessNotices().size(), 0u) << "nothing was lost";
  // A host that sends through the library's queue, and one through Feedwell's, are served.
  const auto file = folder_.WriteFile("after", "after");
  ChildProcess sender({PeerProgram(), "library-send", file.string()});
  EXPECT_EQ(sender.WaitForExit(), 0);
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "after");
  EXPECT_TRUE(RoundTrip());
}

}  // namespace
