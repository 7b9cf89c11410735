#include "feedwell/core/ipc/MessageQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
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
#include "feedwell/core/ipc/LockWords.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/RecoveryRule.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "feedwell/core/ipc/tests/LockViews.h"
#include "feedwell/core/ipc/tests/LoopMessage.h"
#include "testing/ChildProcess.h"
#include "testing/LogCapture.h"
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

// The queue's whole size, every room's memory with it.
long long QueueBytes() { return static_cast<long long>(QueueLayout(kQueueMessageSize, kQueueMaxMessages).Size); }

// Fills /dev/shm, as another program may: a file takes all the room that is left.
void FillSharedMemory() {
  const int filler = ::open("/dev/shm/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(filler, 0);
  const std::string block(1 << 20, 'f');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);
}

// The names in /dev/shm.
std::vector<std::string> SharedMemoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) names.push_back(entry.path().filename());
  return names;
}

// Every room's memory is taken when the queue is made, and kept while messages come and go: no
// write of a host's into it can meet a page that /dev/shm cannot give.
TEST_F(MessageQueueTest, HoldsTheMemoryOfEveryRoomFromTheStart) {
  ASSERT_TRUE(CreateMessageQueue());
  EXPECT_GE(ResidentBytes(), QueueBytes());
  const std::string texts[] = {Bytes(kQueueMessageSize), std::string(kQueueMessageSize, 'b'), Bytes(12345), "x"};
  for (const std::string& text : texts) ASSERT_TRUE(SendQueueMessage(text));
  for (const std::string& text : texts) {
    std::string received;
    ASSERT_TRUE(ReceiveQueueMessage(received));
    EXPECT_TRUE(received == text) << text.size();
  }
  EXPECT_GE(ResidentBytes(), QueueBytes());
}

// Another program fills /dev/shm (a tmpfs of the test's own, with room for the queue and little
// more) once the queue is made: every send of a host, through the library or through Feedwell's
// functions, of a message of any length, goes through and is taken whole; no host faults, and
// nothing is made anew.
TEST_F(MessageQueueTest, AFullDevShmCostsNoSend) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own needs root";
  PrivateSharedMemory shm(static_cast<std::size_t>(QueueBytes()) + (4 << 20));
  ASSERT_TRUE(CreateMessageQueue());
  FillSharedMemory();
  ::testing::internal::CaptureStdout();
  const std::string texts[] = {Bytes(600000), Bytes(kQueueMessageSize), "x", std::string(kQueueMessageSize, 'b')};
  for (const std::string& text : texts) {
    const auto file = folder_.WriteFile("message-" + std::to_string(++files_), text);
    ChildProcess host({PeerProgram(), "library-send", file.string()});
    EXPECT_EQ(host.WaitForExit(), 0) << "a host's send of " << text.size() << " bytes did not go through";
  }
  const std::string own = Bytes(100000);
  EXPECT_TRUE(SendQueueMessage(own));
  std::vector<std::string> taken;
  for (std::string received; ReceiveQueueMessage(received);) taken.push_back(received);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  std::filesystem::remove("/dev/shm/filler");
  ASSERT_EQ(taken.size(), std::size(texts) + 1) << printed;
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_TRUE(taken[i] == texts[i]) << texts[i].size();
  EXPECT_TRUE(taken.back() == own);
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
}

// /dev/shm has no room for the queue's memory when Feedwell makes it: it is not made, nothing is
// left under its name or beside it, the log says why, and it is made at a use once there is room.
TEST_F(MessageQueueTest, AQueueWithoutRoomIsNotMadeUntilThereIsRoom) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own needs root";
  PrivateSharedMemory shm(static_cast<std::size_t>(QueueBytes()) + (4 << 20));
  FillSharedMemory();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(CreateMessageQueue());
  EXPECT_EQ(SendQueueMessage("refused", 100ms), QueueSendResult::Unavailable);
  const std::vector<std::string> names = SharedMemoryNames();
  std::filesystem::remove("/dev/shm/filler");
  const auto made = RepeatUntilItWorks([] { return SendQueueMessage("after", 100ms) == QueueSendResult::Sent; });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(names, std::vector<std::string>{"filler"});
  EXPECT_NE(printed.find("/dev/shm has no room for its " + std::to_string(QueueBytes()) + " bytes"),
            std::string::npos)
      << printed;
  ASSERT_TRUE(made.has_value()) << printed;
  EXPECT_EQ(SendFromPeer("from a host"), 0);
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "after");
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "from a host");
}

// Another program removes the queue's name while /dev/shm has no room for a new queue: Feedwell
// goes on using the queue it has (its waiting job is taken, and its own sends go on), says so
// once, and makes the queue anew as soon as there is room, for the hosts.
TEST_F(MessageQueueTest, AQueueThatCannotBeMadeAnewStaysInUse) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own needs root";
  PrivateSharedMemory shm(2 * static_cast<std::size_t>(QueueBytes()) + (4 << 20));
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("waiting"));
  std::filesystem::remove("/dev/shm/" + MessageQueueName());
  FillSharedMemory();
  ::testing::internal::CaptureStdout();
  VerifyMessageQueue();
  EXPECT_TRUE(SendQueueMessage("meanwhile"));
  std::vector<std::string> taken;
  for (std::string received; ReceiveQueueMessage(received);) taken.push_back(received);
  VerifyMessageQueue();
  std::filesystem::remove("/dev/shm/filler");
  const auto made = RepeatUntilItWorks([] {
    VerifyMessageQueue();
    return ResidentBytes() >= QueueBytes();
  });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(taken, (std::vector<std::string>{"waiting", "meanwhile"})) << printed;
  EXPECT_EQ(Occurrences(printed, "was removed by another program; it could not be made anew: /dev/shm has no room"),
            1)
      << printed;
  EXPECT_EQ(Occurrences(printed, "so Feedwell goes on using it as it is, and tries again every second"), 1)
      << printed;
  ASSERT_TRUE(made.has_value()) << printed;
  EXPECT_EQ(SendFromPeer("from a host"), 0);
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "from a host");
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

// A process that dies holding the queue's lock, having moved no message: the lock is put right in
// place at once, no message is lost, and the log says so once: the thread that put it right writes
// that after it let the lock go, so the test waits for the line.
TEST_F(MessageQueueTest, PeerDeadHoldingTheQueueLockIsPutRightInPlace) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("first"));
  ASSERT_TRUE(SendQueueMessage("second"));
  LogCapture log;
  {
    const auto holder = StartPeer("hold-queue-lock");
    holder->Kill();
    holder->WaitForExit();
  }
  std::vector<std::string> taken;
  std::string received;
  ASSERT_TRUE(RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound));
  taken.push_back(received);
  while (ReceiveQueueMessage(received)) taken.push_back(received);
  EXPECT_EQ(taken, (std::vector<std::string>{"first", "second"}));
  const std::string putRight =
      "its lock was left taken by a process that no longer exists; put right in place, with its 2 waiting messages";
  EXPECT_TRUE(WaitUntil([&] { return log.Count(putRight) == 1; }, kRepairBound)) << log.Count(putRight);
  EXPECT_EQ(log.Count("dropped"), 0);
  EXPECT_EQ(log.Count("torn"), 0);
  EXPECT_EQ(log.Count("made anew"), 0);
  // Nothing was lost: nothing to tell.
  EXPECT_TRUE(TakeInterprocessNotices().empty());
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
// the message that the dead process was copying and no other, and names it in the log and to the
// user: every message taken is exactly what one host sent, and the queue goes on.
TEST_P(DiedInTheLibrarysCopy, OnlyTheTornMessageIsDropped) {
  const TornCase& c = GetParam();
  MakeWithTwoWaiting();
  LogCapture log;
  DieInTheLibrarysCopy(c.peer);
  std::vector<std::string> taken;
  std::string received;
  if (RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound)) {
    taken.push_back(received);
    while (ReceiveQueueMessage(received)) taken.push_back(received);
  }
  EXPECT_TRUE(taken == Spelled(c.taken)) << taken.size() << " taken";
  EXPECT_TRUE(WaitUntil([&] { return log.Count(c.logged) == 1; }, kRepairBound)) << c.logged;
  EXPECT_EQ(log.Count("made anew"), 0);
  EXPECT_TRUE(WaitUntil([] { return !TakeInterprocessNotices().empty(); }, kRepairBound)) << "the loss was not told";
  const auto file = folder_.WriteFile("after", "after");
  ChildProcess sender({PeerProgram(), "library-send", file.string()});
  EXPECT_EQ(sender.WaitForExit(), 0);
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiedInTheLibrarysCopy,
    ::testing::Values(TornCase{"Send", {"library-send-torn", "8192"}, {"first", "second"},
                               "the newest message (8192 bytes, none of them written yet), which that process was "
                               "writing and did not finish, was refused as torn"},
                      TornCase{"Receive", {"library-receive-torn"}, {"second"},
                               "the oldest message (beginning \"fffff"}),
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

// The state of the process as /proc shows it ('T': stopped); 0 once it has gone.
char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

using SteadyTime = std::chrono::steady_clock::time_point;

// The sends that the peer's library-send-every reported: when each began and ended.
std::vector<std::pair<SteadyTime, SteadyTime>> ReportedSends(const std::string& report) {
  std::vector<std::pair<SteadyTime, SteadyTime>> sends;
  std::ifstream lines(report);
  for (long long began = 0, ended = 0; lines >> began >> ended;) {
    sends.emplace_back(SteadyTime(std::chrono::nanoseconds(began)), SteadyTime(std::chrono::nanoseconds(ended)));
  }
  return sends;
}

// How a host ends, or stands still, inside the queue's lock, while another host keeps the queue
// open.
struct KeptOpenCase {
  const char* name;
  // The dying host's command.
  std::vector<std::string> dying;
  enum class End { Killed, DiesByItself, StoppedThenKilled, StoppedThenContinued } end;
  // What Feedwell takes, beside the keeping and the fresh hosts' messages, of the two that waited
  // ("first": the first, of two pages) and the dying host's own ("own").
  std::vector<std::string> taken;
  // What the log says of the repair; none when nothing is put right.
  const char* logged;
};

void PrintTo(const KeptOpenCase& c, std::ostream* out) { *out << c.name; }

class KeptOpenWhileAHostDies : public MessageQueueTest, public ::testing::WithParamInterface<KeptOpenCase> {};

// A host keeps the queue open, sending a job every second, while another host ends inside the
// queue's lock: killed holding it, or dead in the library's copy of a message it sent or took, or
// stopped there (a signal, a debugger) and then killed or continued. No lease can be had, so the
// keeper watches the hold: one that nobody goes on with is put right a few seconds after its
// holder's death, a stopped holder's is waited for. No host waits for the lock more than 10
// seconds once its holder is gone, neither the keeping host nor the fresh hosts that open the
// queue from 2 to 26 seconds after; every message a host was told was sent is taken once and
// whole; only the dying host's own may be lost, refused as torn, and the log names it.
TEST_P(KeptOpenWhileAHostDies, NoHostWaitsLongAndNoMessageIsLostButItsOwn) {
  const KeptOpenCase& c = GetParam();
  constexpr auto kHolderGoneWait = std::chrono::seconds(10);
  constexpr int kKeptSends = 30;
  constexpr int kFreshHosts = 7;
  const std::size_t ownSize = 8192;
  const std::size_t ownReadable = 4096;
  MakeWithTwoWaiting();
  LogCapture log;
  const std::string report = folder_.Native() + "/keeping";
  ChildProcess keeping({PeerProgram(), "library-send-every", folder_.WriteFile("kept", "K").string(),
                        std::to_string(kKeptSends), "1000", report});
  ASSERT_TRUE(WaitUntil([&] { return !ReportedSends(report).empty(); }, 10s)) << "the keeping host sent nothing";
  PollOfTheQueue poll;

  std::unique_ptr<ChildProcess> dying;
  const bool stops = c.end == KeptOpenCase::End::StoppedThenKilled || c.end == KeptOpenCase::End::StoppedThenContinued;
  if (c.end == KeptOpenCase::End::Killed) {
    dying = StartPeer(c.dying[0]);
    dying->Kill();
    dying->WaitForExit();
  } else if (c.end == KeptOpenCase::End::DiesByItself) {
    DieInTheLibrarysCopy(c.dying);
  } else {
    std::vector<std::string> command{PeerProgram()};
    command.insert(command.end(), c.dying.begin(), c.dying.end());
    dying = std::make_unique<ChildProcess>(command, ChildProcess::Group::Own);
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(dying->Pid()) == 'T'; }, 10s)) << "the host never stopped";
  }
  const SteadyTime ended = std::chrono::steady_clock::now();
  // When the last live holder let the lock go (or was killed); the holder that stands still is
  // let go on after a while.
  SteadyTime holderGone = ended;
  bool stoppedHeld = false;
  std::vector<std::unique_ptr<ChildProcess>> fresh;
  std::vector<SteadyTime> freshStarted;
  std::vector<std::optional<SteadyTime>> freshEnded;
  const auto watchFresh = [&] {
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (!freshEnded[i] && !fresh[i]->IsRunning()) freshEnded[i] = std::chrono::steady_clock::now();
    }
  };
  for (int i = 0; i < kFreshHosts; ++i) {
    const SteadyTime at = ended + std::chrono::seconds(2 + 4 * i);
    while (std::chrono::steady_clock::now() < at) {
      if (stops && !stoppedHeld && std::chrono::steady_clock::now() >= ended + 5s) {
        // Nobody went past the host while it stood still.
        EXPECT_EQ(ProcessState(dying->Pid()), 'T');
        EXPECT_EQ(log.Count("put right"), 0) << "a stopped holder was taken for gone";
        stoppedHeld = true;
        if (c.end == KeptOpenCase::End::StoppedThenKilled) {
          dying->Kill();
          dying->WaitForExit();
        } else {
          ::kill(dying->Pid(), SIGCONT);
          EXPECT_EQ(dying->WaitForExit(), 0) << "the continued host's send did not end";
        }
        holderGone = std::chrono::steady_clock::now();
      }
      watchFresh();
      std::this_thread::sleep_for(10ms);
    }
    const auto file = folder_.WriteFile("fresh-" + std::to_string(i), "F" + std::to_string(i + 1));
    freshStarted.push_back(std::chrono::steady_clock::now());
    fresh.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{PeerProgram(), "library-send", file.string()}));
    freshEnded.emplace_back();
  }
  WaitUntil(
      [&] {
        watchFresh();
        return std::all_of(freshEnded.begin(), freshEnded.end(), [](const auto& end) { return end.has_value(); });
      },
      20s);
  const auto keptEnd = keeping.WaitForExit(60s);
  const std::vector<std::string> taken = poll.Stop();

  for (int i = 0; i < kFreshHosts; ++i) {
    ASSERT_TRUE(freshEnded[i].has_value()) << "fresh host " << i + 1 << " still waits";
    EXPECT_EQ(fresh[i]->WaitForExit(), 0);
    const auto waited = *freshEnded[i] - std::max(freshStarted[i], holderGone);
    EXPECT_LE(waited, kHolderGoneWait) << "fresh host " << i + 1;
  }
  EXPECT_EQ(keptEnd, 0) << "the keeping host still waits";
  const auto sends = ReportedSends(report);
  EXPECT_EQ(sends.size(), static_cast<std::size_t>(kKeptSends));
  for (std::size_t k = 0; k < sends.size(); ++k) {
    EXPECT_LE(sends[k].second - std::max(sends[k].first, holderGone), kHolderGoneWait) << "the keeping host's send " << k + 1;
  }
  std::vector<std::string> expected;
  for (const std::string& text : c.taken) {
    expected.push_back(text == "own" ? std::string(ownReadable, 's') + std::string(ownSize - ownReadable, 'u')
                                     : text == "first" ? First() : text);
  }
  for (int k = 1; k <= kKeptSends; ++k) expected.push_back("K " + std::to_string(k));
  for (int i = 1; i <= kFreshHosts; ++i) expected.push_back("F" + std::to_string(i));
  std::vector<std::string> kept;
  for (const std::string& text : taken) {
    if (text.rfind("K ", 0) == 0) kept.push_back(text);
  }
  std::vector<std::string> sortedTaken = taken;
  std::sort(sortedTaken.begin(), sortedTaken.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(sortedTaken == expected) << taken.size() << " taken, " << expected.size() << " expected";
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(2)) < std::stoi(b.substr(2));
  })) << "the keeping host's jobs came out of order";
  if (c.logged == nullptr) {
    EXPECT_EQ(log.Count("put right"), 0);
  } else {
    EXPECT_TRUE(WaitUntil([&] { return log.Count(c.logged) == 1; }, kRepairBound)) << c.logged;
    EXPECT_EQ(log.Count("while other programs kept the queue open (it stayed so for 2 seconds after a program closed "
                        "the object, while every program that has it open went on)"),
              1)
        << "judged on the bound for openers not seen: " << log.Count("not every program that has it open can be seen");
  }
  EXPECT_EQ(log.Count("made anew"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptOpenWhileAHostDies,
    ::testing::Values(
        KeptOpenCase{"KilledHoldingTheLock", {"hold-queue-lock"}, KeptOpenCase::End::Killed, {"first", "second"},
                     "its lock was left taken by a process that no longer exists while other programs kept the queue "
                     "open"},
        KeptOpenCase{"DeadInTheLibrarysSend", {"library-send-torn", "8192"}, KeptOpenCase::End::DiesByItself,
                     {"first", "second"},
                     "the newest message (8192 bytes, none of them written yet), which that process was writing and "
                     "did not finish, was refused as torn"},
        KeptOpenCase{"DeadInTheLibrarysReceive", {"library-receive-torn"}, KeptOpenCase::End::DiesByItself,
                     {"second"}, "which that process was taking, was dropped"},
        KeptOpenCase{"StoppedInItsSendThenKilled", {"library-send-stopped", "8192", "4096"},
                     KeptOpenCase::End::StoppedThenKilled, {"first", "second"},
                     "which that process was writing and did not finish, was refused as torn"},
        KeptOpenCase{"StoppedInItsSendThenContinued", {"library-send-stopped", "8192", "4096"},
                     KeptOpenCase::End::StoppedThenContinued, {"first", "second", "own"}, nullptr}),
    [](const ::testing::TestParamInfo<KeptOpenCase>& info) { return std::string(info.param.name); });

// Hosts that send one job after another are killed at random moments, many inside the library's
// copy of a message, while another host keeps the queue open: every message taken is whole, every
// one that a host was told was sent is taken once, and of each killed host only the message it was
// sending may be missing, then named in the log.
TEST_F(MessageQueueTest, HostsKilledAtRandomLoseNoMessageButTheirLastAndNoneIsTakenInPieces) {
  constexpr int kSenders = 12;
  ASSERT_TRUE(CreateMessageQueue());
  LogCapture log;
  const std::string kept = folder_.Native() + "/kept";
  const std::string release = folder_.Native() + "/release";
  ChildProcess keeping({PeerProgram(), "keep-open", "/dev/shm/" + MessageQueueName(), "map", kept, release});
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(kept); }, 10s));
  // Of each message taken: whose and which, or nothing when it was not whole.
  std::mutex mutex;
  std::vector<std::optional<std::pair<int, long>>> taken;
  std::atomic<bool> stop{false};
  std::thread taker([&] {
    while (!stop) {
      std::string received;
      if (!ReceiveQueueMessage(received)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      std::string id;
      long k = 0;
      const bool whole = WholeLoopMessage(received, id, k);
      std::lock_guard<std::mutex> lock(mutex);
      taken.push_back(whole ? std::optional<std::pair<int, long>>({std::stoi(id), k}) : std::nullopt);
    }
  });
  std::mt19937 random(53);
  QueueHeaderView view;
  const auto* const lock = static_cast<std::atomic<std::uint32_t>*>(static_cast<void*>(&view.Get().m_mutex));
  const auto reported = [&](int sender) {
    std::vector<long> ks;
    std::ifstream lines(folder_.Native() + "/sent-" + std::to_string(sender));
    for (long k = 0; lines >> k;) ks.push_back(k);
    return ks;
  };
  for (int sender = 1; sender <= kSenders; ++sender) {
    const std::string report = folder_.Native() + "/sent-" + std::to_string(sender);
    ChildProcess host({PeerProgram(), "library-send-loop", std::to_string(sender), report});
    EXPECT_TRUE(WaitUntil([&] { return !reported(sender).empty(); }, kRepairBound)) << "host " << sender << " sent nothing";
    // Mostly while it holds the queue's lock (the taker holds it too, now and then), at any step of
    // its copy.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 40);
    while (lock->load() == LockWords::kFree && std::chrono::steady_clock::now() < until) {
    }
    host.Kill();
    host.WaitForExit();
  }
  // What the hosts were told was sent, by host.
  std::vector<std::vector<long>> sent(kSenders + 1);
  for (int sender = 1; sender <= kSenders; ++sender) sent[sender] = reported(sender);
  const auto allTaken = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    std::size_t count = 0;
    for (int sender = 1; sender <= kSenders; ++sender) count += sent[sender].size();
    return taken.size() >= count;
  };
  WaitUntil(allTaken, kRepairBound);
  stop = true;
  taker.join();
  folder_.WriteFile("release", "");
  EXPECT_EQ(keeping.WaitForExit(), 0);

  std::vector<std::vector<long>> got(kSenders + 1);
  int pieces = 0;
  for (const auto& message : taken) {
    if (!message || message->first < 1 || message->first > kSenders) {
      ++pieces;
      continue;
    }
    got[message->first].push_back(message->second);
  }
  EXPECT_EQ(pieces, 0) << "messages were taken in pieces";
  int lost = 0;
  for (int sender = 1; sender <= kSenders; ++sender) {
    const long last = sent[sender].empty() ? 0 : sent[sender].back();
    std::vector<long> expected(sent[sender]);
    // The message it was sending when it was killed may be taken, whole, or lost.
    if (got[sender].size() == expected.size() + 1) {
      expected.push_back(last + 1);
    } else {
      ++lost;
    }
    EXPECT_EQ(got[sender], expected) << "host " << sender;
  }
  const long named = log.Count("was refused as torn") + log.Count("which that process was taking, was dropped");
  EXPECT_LE(named, lost) << "more messages named lost than were";
  // Some hosts were killed holding the lock.
  EXPECT_GT(log.Count("put right"), 0);
  EXPECT_EQ(log.Count("made anew"), 0);
}

// A live process holds the queue's lock past the bound (stopped, or broken): the queue is made anew,
// as the last resort, and jobs go through the new one; the one it replaced is kept while the holder
// maps it, and once the holder is gone, its lock is put right and its job still arrives (the
// newest, which the holder may have been writing, is dropped).
TEST_F(MessageQueueTest, LockHeldPastTheBoundIsMadeAnewAndTheReplacedQueueDrained) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("kept"));
  ASSERT_TRUE(SendQueueMessage("newest"));
  auto holder = StartPeer("hold-queue-lock");
  LogCapture log;
  const auto waited = RepeatUntilItWorks(RoundTrip, kRecoveryBound);
  std::string received;
  const bool keptMeanwhile = ReceiveQueueMessage(received);
  holder->Kill();
  holder->WaitForExit();
  const auto drained = RepeatUntilItWorks([&received] { return ReceiveQueueMessage(received); }, kRepairBound);
  ASSERT_TRUE(waited.has_value());
  EXPECT_GE(*waited, kRecoveryAfter) << "a holder that may be alive was taken for gone";
  EXPECT_FALSE(keptMeanwhile) << received;
  ASSERT_TRUE(drained.has_value());
  EXPECT_EQ(received, "kept");
  EXPECT_EQ(log.Count(RecoveryRule::kStayedTaken), 1);
  // The thread that put it right logs it after it let the lock go.
  EXPECT_TRUE(WaitUntil([&] { return log.Count("put right in place") == 1; }, kRepairBound))
      << log.Count("put right in place");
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
  LogCapture log;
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
  ASSERT_EQ(taken.size(), kQueueMaxMessages);
  for (std::size_t i = 0; i < kQueueMaxMessages; ++i) EXPECT_EQ(taken[i], "m" + std::to_string(i));
  EXPECT_LT(took, kRepairBound);
  EXPECT_EQ(log.Count("made anew"), 0);
  const std::string putRight = "no longer exist were counted as waiting at its conditions; put right";
  EXPECT_TRUE(WaitUntil([&] { return log.Count(putRight) == 1; }, kRepairBound)) << log.Count(putRight);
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
