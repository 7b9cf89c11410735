// Feedwell's objects against other users of the computer, who share their names: processes of
// other users (started through setpriv) make the objects first, or meet Feedwell's.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/SharedObjectRemover.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "feedwell/core/ipc/tests/StateSeries.h"
#include "testing/OtherUser.h"

namespace {

namespace ipc = boost::interprocess;

// The owner of the object behind the name; -1 when there is none.
long OwnerOf(const std::string& name) {
  struct stat status {};
  return ::stat(("/dev/shm/" + name).c_str(), &status) == 0 ? static_cast<long>(status.st_uid) : -1;
}

// What the queue of that name holds, looked at past every check (the test runs as root).
std::size_t MessagesAtName() {
  ipc::message_queue queue(ipc::open_only, MessageQueueName().c_str());
  return queue.get_num_msg();
}

int StateAtName() {
  ipc::shared_memory_object memory(ipc::open_only, MachineStateMemoryName().c_str(), ipc::read_only);
  ipc::mapped_region region(memory, ipc::read_only);
  MachineState state;
  std::memcpy(static_cast<void*>(&state), static_cast<const char*>(region.get_address()) + 32, sizeof state);
  return SeriesNumber(state);
}

// Names in /dev/shm that begin with the object's name and are not it.
int OtherNamesLike(const std::string& name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    const std::string file = entry.path().filename().string();
    if (file != name && file.rfind(name, 0) == 0) ++count;
  }
  return count;
}

class ObjectOwnershipTest : public InterprocessTest {
 protected:
  void SetUp() override {
    if (!CanStartAsOtherUsers()) GTEST_SKIP() << "starting processes as other users needs root";
    // The other users' processes write their reports here.
    std::filesystem::permissions(folder_.Native(), std::filesystem::perms::all);
  }

  // Both objects, made by a program of that user with the permissions (octal).
  static void MakeObjectsAs(uid_t user, const std::string& mode) {
    const std::vector<std::string> command{PeerProgram(), "make-objects", mode};
    ChildProcess peer(user == ::geteuid() ? command : AsUser(user, command));
    ASSERT_EQ(peer.WaitForExit(), 0);
  }

  std::optional<int> PeerAs(uid_t user, const std::string& command, const std::string& argument) {
    const std::vector<std::string> arguments{PeerProgram(), command, argument};
    ChildProcess peer(user == ::geteuid() ? arguments : AsUser(user, arguments));
    return peer.WaitForExit();
  }
};

TEST_F(ObjectOwnershipTest, NamesTakenByAnotherUserAreLeftAloneAndFeedwellGoesOnPrivately) {
  MakeObjectsAs(kOtherUser, "666");
  // As at start-up: the stale names are removed, the objects made.
  RemoveSharedObject(MessageQueueName());
  RemoveSharedObject(MachineStateMemoryName());
  EXPECT_EQ(OwnerOf(MessageQueueName()), kOtherUser) << "another user's queue was removed";
  EXPECT_EQ(OwnerOf(MachineStateMemoryName()), kOtherUser);
  EXPECT_FALSE(CreateMessageQueue());
  EXPECT_FALSE(CreateMachineStateMemory());

  const std::vector<std::string> notices = TakeInterprocessNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find("The message queue \"" + MessageQueueName() + "\" is held by another user of this computer"),
            std::string::npos)
      << notices[0];
  EXPECT_NE(notices[1].find("The shared machine state \"" + MachineStateMemoryName() +
                            "\" is held by another user of this computer"),
            std::string::npos)
      << notices[1];

  // Feedwell's own calls (its HTTP API, its poll) go on through objects of its own.
  ASSERT_TRUE(SendQueueMessage("DATA\nmine\nG0 X1"));
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "DATA\nmine\nG0 X1");
  ASSERT_TRUE(PublishMachineState(SeriesState(3)));
  MachineState read;
  ASSERT_TRUE(ReadMachineState(read));
  EXPECT_EQ(SeriesNumber(read), 3);
  EXPECT_EQ(OtherNamesLike(MessageQueueName()), 0) << "the private queue kept a name";
  EXPECT_EQ(OtherNamesLike(MachineStateMemoryName()), 0);

  // Nothing reached the other user's objects, and a peer of this user does not use them either.
  ::testing::internal::CaptureStdout();
  const auto file = folder_.WriteFile("message", "DATA\npeer\nG0");
  EXPECT_EQ(PeerAs(::geteuid(), "send", file.string()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(MessagesAtName(), 0u);
  EXPECT_EQ(StateAtName(), 9);
}

struct ForeignCase {
  const char* name;
  bool otherUser;
  const char* mode;
  bool used;
};

void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }

class ForeignObjects : public ObjectOwnershipTest, public ::testing::WithParamInterface<ForeignCase> {};

// A process that did not make the objects opens them at each call: only when they are its own
// user's alone.
TEST_P(ForeignObjects, AreUsedOnlyWhenThisUsersAlone) {
  const ForeignCase& c = GetParam();
  MakeObjectsAs(c.otherUser ? kOtherUser : ::geteuid(), c.mode);
  ::testing::internal::CaptureStdout();
  const bool sent = SendQueueMessage("x");
  MachineState read;
  const bool readState = ReadMachineState(read);
  const bool published = PublishMachineState(SeriesState(4));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sent, c.used) << printed;
  EXPECT_EQ(readState, c.used) << printed;
  EXPECT_EQ(published, c.used) << printed;
  EXPECT_EQ(MessagesAtName(), c.used ? 1u : 0u);
  EXPECT_EQ(StateAtName(), c.used ? 4 : 9);
  if (!c.used) {
    EXPECT_NE(printed.find(c.otherUser ? "held by another user" : "open to other users"), std::string::npos)
        << printed;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignObjects,
                         ::testing::Values(ForeignCase{"OwnPrivate", false, "600", true},
                                           ForeignCase{"OwnReadableByGroup", false, "640", false},
                                           ForeignCase{"OwnWritableByAll", false, "606", false},
                                           ForeignCase{"OwnOpenToAll", false, "666", false},
                                           ForeignCase{"OtherUsersPrivate", true, "600", false},
                                           ForeignCase{"OtherUsersOpenToAll", true, "666", false}),
                         [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

TEST_F(ObjectOwnershipTest, SecondUserIsToldAndLeavesTheFirstUsersObjectsAlone) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(PublishMachineState(SeriesState(2)));

  const auto report = folder_.Path() / "report";
  ASSERT_EQ(PeerAs(kOtherUser, "start-up", report.string()), 0);
  const std::string text = TemporaryFolder::ReadFile(report);
  EXPECT_NE(text.find("queue 0\nstate 0\nworks 1\n"), std::string::npos) << text;
  EXPECT_EQ(Occurrences(text, "is held by another user of this computer"), 2) << text;

  EXPECT_EQ(OwnerOf(MessageQueueName()), static_cast<long>(::geteuid()));
  EXPECT_EQ(StateAtName(), 2);
  ASSERT_TRUE(SendQueueMessage("after"));
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "after");
}

}  // namespace
