// The queue that a run of Feedwell's left under the name when it was killed, with jobs waiting in
// it that hosts were told were sent: the next run keeps it, as a spooler keeps its jobs, and takes
// them once, in their order; a left queue that cannot be kept is named, with each of its messages.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/permissions.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/QueueLayout.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/OtherUser.h"
#include "testing/PrivateSharedMemory.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

class LeftQueueTest : public InterprocessTest {
 protected:
  // A run of Feedwell's makes the queue, hosts send the jobs through the library (each is told it
  // was sent), and the run is killed.
  void LeaveQueueWith(const std::vector<std::string>& jobs) {
    const std::string ready = folder_.Native() + "/made";
    ChildProcess run({PeerProgram(), "make-queue-blocking", std::to_string(SIGUSR2), ready});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, 10s)) << "the run made no queue";
    for (const std::string& job : jobs) ASSERT_EQ(HostSends(job), 0) << job;
    run.Kill();
    run.WaitForExit();
  }

  int HostSends(const std::string& text) {
    const auto file = folder_.WriteFile("job-" + std::to_string(++files_), text);
    ChildProcess host({PeerProgram(), "library-send", file.string()});
    return host.WaitForExit().value_or(-1);
  }

  // What this run takes, and which of it was told as from before.
  std::vector<std::pair<std::string, bool>> TakeAll() {
    std::vector<std::pair<std::string, bool>> taken;
    std::string received;
    bool fromBefore = false;
    while (ReceiveQueueMessage(received, nullptr, &fromBefore)) taken.emplace_back(received, fromBefore);
    return taken;
  }

  static std::vector<std::string> SixJobs() {
    std::vector<std::string> jobs;
    for (int i = 1; i <= 6; ++i) jobs.push_back("DATA\njob " + std::to_string(i) + "\nG0 X" + std::to_string(i) + "\n");
    return jobs;
  }

  int files_ = 0;
};

TEST_F(LeftQueueTest, JobsThatWaitedWhenFeedwellWasKilledAreTakenOnceInOrder) {
  const std::vector<std::string> jobs = SixJobs();
  LeaveQueueWith(jobs);
  LogCapture log;
  ASSERT_TRUE(KeepOrCreateMessageQueue());
  // A host's job after the start is no job from before.
  ASSERT_EQ(HostSends("DATA\nafter\nG0 X7\n"), 0);
  const auto taken = TakeAll();
  ASSERT_EQ(taken.size(), jobs.size() + 1);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(taken[i].first, jobs[i]);
    EXPECT_TRUE(taken[i].second) << "job " << i + 1 << " was not told as from before";
  }
  EXPECT_EQ(taken.back().first, "DATA\nafter\nG0 X7\n");
  EXPECT_FALSE(taken.back().second);
  EXPECT_EQ(log.Count("was kept from before Feedwell started, with the 6 messages that waited in it"), 1);
  EXPECT_TRUE(TakeInterprocessNotices().empty());
  // The kept queue is Feedwell's own: a host's send goes through as to a queue Feedwell made.
  ASSERT_EQ(HostSends("DATA\nlater\nG0 X8\n"), 0);
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "DATA\nlater\nG0 X8\n");
}

// A host that died holding the queue's lock while Feedwell was gone, and one whose job was half
// written: the kept queue is put right, as a queue Feedwell made is, and the whole jobs are taken.
TEST_F(LeftQueueTest, ALockLeftTakenInTheLeftQueueIsPutRightAndTheWholeJobsTaken) {
  const std::vector<std::string> jobs = SixJobs();
  LeaveQueueWith(jobs);
  ChildProcess torn({PeerProgram(), "library-send-torn", "8192"});
  EXPECT_EQ(torn.WaitForExit(), 128 + SIGBUS);
  LogCapture log;
  ASSERT_TRUE(KeepOrCreateMessageQueue());
  std::vector<std::pair<std::string, bool>> taken;
  ASSERT_TRUE(RepeatUntilItWorks([&] {
    taken = TakeAll();
    return !taken.empty();
  }, kRepairBound));
  ASSERT_EQ(taken.size(), jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(taken[i].first, jobs[i]);
  EXPECT_TRUE(WaitUntil([&] { return log.Count("was refused as torn") == 1; }, kRepairBound));
  EXPECT_EQ(log.Count("made anew"), 0);
}

struct UnkeptCase {
  const char* name;
  // The left queue's mode and shape: messages and the longest message.
  unsigned mode;
  std::size_t messages;
  std::size_t size;
  const char* why;
};

void PrintTo(const UnkeptCase& c, std::ostream* out) { *out << c.name; }

class LeftQueueNotKept : public LeftQueueTest, public ::testing::WithParamInterface<UnkeptCase> {};

// Another program of this user left a queue under the name that Feedwell does not keep: one that
// other users may open, or of another shape. It is removed; each message that waited in it is
// named in the log and told the user, and Feedwell's queue is made.
TEST_P(LeftQueueNotKept, IsRemovedAndEachOfItsMessagesNamed) {
  const UnkeptCase& c = GetParam();
  {
    namespace ipc = boost::interprocess;
    ipc::permissions permissions;
    permissions.set_permissions(static_cast<int>(c.mode));
    ipc::message_queue left(ipc::create_only, MessageQueueName().c_str(), c.messages, c.size, permissions);
    // The library's permissions pass through the umask.
    ::chmod(("/dev/shm/" + MessageQueueName()).c_str(), c.mode);
    for (const std::string text : {"DATA\nfirst\nG0 X1\n", "PATH\nsecond\n/tmp/second.nc\n"}) {
      left.send(text.data(), text.size(), 0);
    }
  }
  LogCapture log;
  ASSERT_TRUE(KeepOrCreateMessageQueue());
  EXPECT_TRUE(TakeAll().empty()) << "a message of a queue not kept was taken";
  const std::string why = c.mode == 0600 ? c.why : MessageQueueName() + " " + c.why;
  const std::string told = "could not be kept (" + why + "), so it was removed with the 2 messages that "
                           "waited in it: the DATA message of the job \"first\" (17 bytes); the PATH message of the "
                           "job \"second\" (27 bytes)";
  EXPECT_EQ(log.Count(told), 1) << told;
  const std::vector<std::string> notices = TakeInterprocessNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(told), std::string::npos) << notices[0];
  ASSERT_EQ(HostSends("DATA\nafter\nG0 X7\n"), 0);
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "DATA\nafter\nG0 X7\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftQueueNotKept,
    ::testing::Values(UnkeptCase{"OpenToOtherUsers", 0644, kQueueMaxMessages, kQueueMessageSize,
                                 "is open to other users of this computer"},
                      UnkeptCase{"OfAnotherShape", 0600, 2, 64, "it is not of the shape that Feedwell makes"}),
    [](const ::testing::TestParamInfo<UnkeptCase>& info) { return std::string(info.param.name); });

// A left queue that is not whole (cut short) cannot be read: that is said, and the queue made.
TEST_F(LeftQueueTest, ALeftQueueThatCannotBeReadIsSaidSo) {
  LeaveQueueWith(SixJobs());
  ASSERT_EQ(::truncate(("/dev/shm/" + MessageQueueName()).c_str(), 13), 0);
  LogCapture log;
  ASSERT_TRUE(KeepOrCreateMessageQueue());
  EXPECT_EQ(log.Count("could not be kept (" + MessageQueueName() +
                      " is not a whole message queue), so it was removed; no message that waited in it could be read"),
            1);
  EXPECT_EQ(TakeInterprocessNotices().size(), 1u);
  EXPECT_TRUE(TakeAll().empty());
  ASSERT_EQ(HostSends("DATA\nafter\nG0 X7\n"), 0);
  std::string received;
  EXPECT_TRUE(ReceiveQueueMessage(received));
}

// The left queue's memory was never taken (the library made it, as a host may) and /dev/shm has no
// room for it: its jobs are taken all the same, and it is said that the queue is made anew once
// there is room.
TEST_F(LeftQueueTest, ALeftQueueWhoseMemoryCannotBeTakenIsKeptAndItsJobsTaken) {
  if (!CanStartAsOtherUsers()) GTEST_SKIP() << "a tmpfs of its own needs root";
  PrivateSharedMemory shm(64 << 20);
  {
    namespace ipc = boost::interprocess;
    ipc::permissions permissions;
    permissions.set_permissions(0600);
    ipc::message_queue left(ipc::create_only, MessageQueueName().c_str(), kQueueMaxMessages, kQueueMessageSize,
                            permissions);
    ::chmod(("/dev/shm/" + MessageQueueName()).c_str(), 0600);
    for (const std::string& text : SixJobs()) left.send(text.data(), text.size(), 0);
  }
  LogCapture log;
  EXPECT_TRUE(KeepOrCreateMessageQueue());
  const auto taken = TakeAll();
  ASSERT_EQ(taken.size(), 6u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].first, SixJobs()[i]);
    EXPECT_TRUE(taken[i].second);
  }
  EXPECT_EQ(log.Count("was kept from before Feedwell started, but its memory could not be taken (/dev/shm has no room"),
            1);
  EXPECT_EQ(log.Count("so Feedwell goes on using it as it is, and tries again every second"), 1);
}

}  // namespace
