// Feedwell's objects changed under it by another process of the same user: cut short or made
// longer, removed, replaced by an object of another shape, written into. No call may fault or
// overrun, and the owner makes its object again within one check (the poll's, or a use's a tenth
// of a second after the last) or at the use that finds it changed, logs it once and tells the
// user.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/interprocess/ipc/message_queue.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/InterprocessNotices.h"
#include "feedwell/core/ipc/MachineStateMemory.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "feedwell/core/ipc/tests/StateSeries.h"
#include "testing/LogCapture.h"
#include "testing/Slowdown.h"

namespace {

long long SizeAtName(const std::string& name) {
  struct stat status {};
  return ::stat(("/dev/shm/" + name).c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

class ChangedObjectTest : public InterprocessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateMessageQueue());
    ASSERT_TRUE(CreateMachineStateMemory());
    ASSERT_TRUE(PublishMachineState(SeriesState(1)));
    ASSERT_TRUE(SendQueueMessage("before"));
    queueSize_ = SizeAtName(MessageQueueName());
  }

  int Peer(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{PeerProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess peer(command);
    return peer.WaitForExit().value_or(-1);
  }

  // Both objects are whole again at their names and reach other processes.
  void ExpectWholeAgain(int state) {
    EXPECT_EQ(SizeAtName(MachineStateMemoryName()), 384);
    EXPECT_EQ(SizeAtName(MessageQueueName()), queueSize_);
    const auto file = folder_.Path() / "read";
    ASSERT_EQ(Peer({"read-state", file.string()}), 0);
    MachineState read;
    std::memcpy(static_cast<void*>(&read), TemporaryFolder::ReadFile(file).data(), sizeof read);
    EXPECT_EQ(SeriesNumber(read), state);
    const auto message = folder_.WriteFile("message", "from a peer");
    ASSERT_EQ(Peer({"send", message.string()}), 0);
    std::string received;
    while (ReceiveQueueMessage(received) && received != "from a peer") {
    }
    EXPECT_EQ(received, "from a peer");
  }

  // The object under the name has its size as made (not a file put there by another program).
  bool WholeAtName(const std::string& object) const {
    return SizeAtName(NameOf(object)) == (object == "queue" ? queueSize_ : 384);
  }
  static std::string NameOf(const std::string& object) {
    return object == "queue" ? MessageQueueName() : MachineStateMemoryName();
  }
  static void Verify(const std::string& object) {
    object == "queue" ? VerifyMessageQueue() : VerifyMachineStateMemory();
  }
  // One use of the object by its maker: a message in and one out, or state k published and read.
  static bool Use(const std::string& object, int k) {
    if (object == "queue") {
      std::string received;
      return SendQueueMessage("probe") && ReceiveQueueMessage(received);
    }
    MachineState read;
    return PublishMachineState(SeriesState(k)) && ReadMachineState(read) && SeriesNumber(read) == k;
  }
  // How many of the notices for the user say what, and that the object could not be made anew.
  static int Told(const std::vector<std::string>& notices, const std::string& what) {
    int told = 0;
    for (const std::string& notice : notices) told += Occurrences(notice, what);
    return told;
  }
  static int ToldNotMade(const std::vector<std::string>& notices) { return Told(notices, "could not be made anew"); }
  // The object was made anew once, logged (naming the field, when given) and told the user.
  static void ExpectMadeAnewOnce(const std::string& printed, const char* logged) {
    if (logged != nullptr) {
      EXPECT_NE(printed.find(logged), std::string::npos) << printed;
    }
    EXPECT_EQ(Occurrences(printed, "it was made anew"), 1) << printed;
    EXPECT_EQ(TakeInterprocessNotices().size(), 1u);
  }

  long long queueSize_ = 0;
};

struct ResizeCase {
  const char* name;
  const char* object;
  long long size;  // -1: half the queue
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class ObjectResized : public ChangedObjectTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ObjectResized, NoCallFaultsAndTheObjectIsMadeAgain) {
  const ResizeCase& c = GetParam();
  const long long size = c.size >= 0 ? c.size : queueSize_ / 2;
  ASSERT_EQ(Peer({"resize", c.object, std::to_string(size)}), 0);

  // Every kind of call, each of which would touch the changed mapping; then the poll's tick, which
  // checks both objects and publishes the state.
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(PublishMachineState(SeriesState(2)));
  MachineState read;
  EXPECT_TRUE(ReadMachineState(read));
  EXPECT_TRUE(SendQueueMessage("after"));
  std::string received;
  EXPECT_TRUE(ReceiveQueueMessage(received));
  VerifyMessageQueue();
  VerifyMachineStateMemory();
  EXPECT_TRUE(PublishMachineState(SeriesState(2)));
  const std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(Occurrences(printed, "was changed in size by another program; it was made anew"), 1) << printed;
  const std::vector<std::string> notices = TakeInterprocessNotices();
  ASSERT_EQ(notices.size(), 1u);
  ExpectWholeAgain(2);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectResized,
                         ::testing::Values(ResizeCase{"StateEmptied", "state", 0},
                                           ResizeCase{"StateCutShort", "state", 100},
                                           ResizeCase{"StateMadeLonger", "state", 8192},
                                           ResizeCase{"QueueEmptied", "queue", 0},
                                           ResizeCase{"QueueCutToItsHeader", "queue", 4096},
                                           ResizeCase{"QueueHalved", "queue", -1}),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// Between the look at its size and the access, the object is cut short again and again: the
// accesses fault, from the poll's thread and from another, as the HTTP server's, and the process
// lives on and makes both objects again.
TEST_F(ChangedObjectTest, ObjectsToggledInSizeUnderUseNeverEndTheProcess) {
  ::testing::internal::CaptureStdout();
  ChildProcess peer({PeerProgram(), "toggle-sizes", "10"});
  std::atomic<bool> peerRuns{true};
  std::thread server([&peerRuns] {
    MachineState read;
    while (peerRuns) {
      ReadMachineState(read);
      SendQueueMessage("from the server", std::chrono::milliseconds(10));
    }
  });
  std::string received;
  for (int k = 2; !peer.WaitForExit(std::chrono::milliseconds(0)).has_value(); ++k) {
    PublishMachineState(SeriesState(k));
    ReceiveQueueMessage(received);
    VerifyMessageQueue();
    VerifyMachineStateMemory();
  }
  peerRuns = false;
  server.join();
  EXPECT_EQ(peer.WaitForExit(), 0);
  // The last toggle may leave them whole in size but wiped; the poll's check finds that.
  VerifyMessageQueue();
  VerifyMachineStateMemory();
  // What the server sent is taken, so that the queue has room for the peer's message.
  while (ReceiveQueueMessage(received)) {
  }
  ASSERT_TRUE(PublishMachineState(SeriesState(1)));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Each was made anew: as changed in size, or as written into where a use found it wiped.
  for (const std::string& name : {MessageQueueName(), MachineStateMemoryName()}) {
    std::istringstream lines(printed);
    bool madeAnew = false;
    for (std::string line; std::getline(lines, line);) {
      madeAnew = madeAnew || (line.find("\"" + name + "\"") != std::string::npos &&
                              line.find("; it was made anew") != std::string::npos);
    }
    EXPECT_TRUE(madeAnew) << name << "\n" << printed;
  }
  ExpectWholeAgain(1);
}

struct FieldWrite {
  const char* field;
  unsigned long long value;
};

struct FieldCase {
  const char* name;
  std::vector<FieldWrite> writes;
  // What the log says of the field, when the case names it.
  const char* logged = nullptr;
  // The writes leave a lock taken, as a process that ended holding it would: the lock is put right
  // in place, and the object keeps what it held.
  bool leavesLockTaken = false;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

// The peer's arguments for the writes of a case.
std::vector<std::string> Arguments(const char* command, const std::vector<FieldWrite>& writes) {
  std::vector<std::string> arguments{command};
  for (const FieldWrite& write : writes) {
    arguments.emplace_back(write.field);
    arguments.push_back(std::to_string(write.value));
  }
  return arguments;
}

class QueueFieldWritten : public ChangedObjectTest, public ::testing::WithParamInterface<FieldCase> {};

// Fields of the queue (its lock's and conditions' words too) set out of their bounds under the
// queue's lock: no call hangs, the waiting message goes with the queue, which is made anew at once,
// and messages go through again. A lock left taken by the peer, which has ended, is put right in
// place instead, and the message stays.
TEST_P(QueueFieldWritten, NoCallOverrunsOrHangsAndTheQueueIsMadeAgain) {
  const FieldCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(Peer(Arguments("write-queue-field", c.writes)), 0);

  HangWatch watch;
  std::string received;
  EXPECT_EQ(watch("ReceiveQueueMessage", [&received] { return ReceiveQueueMessage(received); }), c.leavesLockTaken);
  EXPECT_EQ(received, c.leavesLockTaken ? "before" : "");
  EXPECT_TRUE(watch("SendQueueMessage", [] { return SendQueueMessage("after"); }));
  EXPECT_TRUE(watch("ReceiveQueueMessage", [&received] { return ReceiveQueueMessage(received); }));
  EXPECT_EQ(received, "after");

  if (c.leavesLockTaken) {
    EXPECT_EQ(log.Count("made anew"), 0);
    // Put right by the use, or by the lease keeper's thread, which logs it after it let the lock go.
    const char* const putRight = "left taken by a process that no longer exists; put right in place";
    EXPECT_TRUE(WaitUntil([&] { return log.Count(putRight) == 1; }, kRepairBound)) << log.Count(putRight);
    EXPECT_EQ(TakeInterprocessNotices().size(), 0u);
  } else {
    if (c.logged != nullptr) {
      EXPECT_GE(log.Count(c.logged), 1) << c.logged;
    }
    EXPECT_EQ(log.Count("it was made anew"), 1);
    EXPECT_EQ(TakeInterprocessNotices().size(), 1u);
  }
  ExpectWholeAgain(1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueueFieldWritten,
    ::testing::Values(
        FieldCase{"MessageOf64MiB", {{"length", 64ull << 20}}},
        FieldCase{"MessageOneByteLongerThanItsRoom", {{"length", kQueueMessageSize + 1}}},
        FieldCase{"ReadIndexFarOut", {{"read-index", 4000000000ull}}},
        FieldCase{"ReadIndexOneBeyond", {{"read-index", kQueueMaxMessages}}},
        FieldCase{"MoreWaitingThanTheQueueHolds", {{"waiting", kQueueMaxMessages + 1}}},
        FieldCase{"IndexEntryOutsideTheQueue", {{"index-entry", 1ull << 30}}},
        FieldCase{"IndexEntryOffItsSlot", {{"index-entry", 8}}},
        FieldCase{"IndexEntryBeforeTheQueue", {{"index-entry", 0 - (1ull << 30)}}},
        FieldCase{"IndexMoved", {{"index", 8}}},
        FieldCase{"MessageSizeRaised", {{"message-size", 64ull << 20}}},
        // A notification that no waiter would ever take: the library's would wait for it for good.
        FieldCase{"SendersWaitingAtAConditionWithABadCommand",
                  {{"blocked-senders", 1}, {"senders-waiters", 1}, {"senders-command", 3}},
                  "the command word of the senders' condition was 3"},
        FieldCase{"ReceiversWaitingAtAConditionWithABadCommand",
                  {{"blocked-receivers", 1}, {"receivers-waiters", 1}, {"receivers-command", 3}},
                  "the command word of the receivers' condition was 3"},
        // A command given while no notification is under way, which only a notifier gives.
        FieldCase{"CommandWithNoNotificationUnderWay",
                  {{"receivers-command", 1}},
                  "the command word of the receivers' condition was 1"},
        FieldCase{"EntryLockNeitherTakenNorFree",
                  {{"senders-entry", 2}},
                  "the entry lock of the senders' condition was 2"},
        FieldCase{"QueueLockNeitherTakenNorFree", {{"lock", 5}}, "the queue's lock was 5"},
        // A lock merely taken does not hide one out of bounds.
        FieldCase{"QueueLockOutOfBoundsBesideAConditionTaken",
                  {{"senders-entry", 1}, {"lock", 5}},
                  "the queue's lock was 5"},
        FieldCase{"EntryLockLeftTakenByAPeerThatEnded", {{"senders-entry", 1}}, nullptr, true}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Another process writes random values into the fields of the queue's header (its lock's and its
// conditions' words too), its index and its message headers, one at a time under the queue's
// lock, while jobs go through: no call faults, overruns or hangs, every queue so found is made
// anew, and jobs go on going through.
TEST_F(ChangedObjectTest, RandomWritesIntoTheQueueNeverEndTheProcess) {
  ::testing::internal::CaptureStdout();
  HangWatch watch;
  ChildProcess peer({PeerProgram(), "scribble-queue", "5"});
  const std::string job = "DATA\njob\nG0 X1";
  std::atomic<bool> peerRuns{true};
  std::thread server([&peerRuns, &job, &watch] {
    while (peerRuns) {
      watch("SendQueueMessage", [&job] { return SendQueueMessage(job, std::chrono::milliseconds(10)); });
    }
  });
  int jobs = 0;
  std::string received;
  while (!peer.WaitForExit(std::chrono::milliseconds(0)).has_value()) {
    if (watch("ReceiveQueueMessage", [&received] { return ReceiveQueueMessage(received); }) && received == job) {
      ++jobs;
    }
    watch("VerifyMessageQueue", [] { VerifyMessageQueue(); });
  }
  peerRuns = false;
  server.join();
  EXPECT_EQ(peer.WaitForExit(), 0);
  // The last writes may leave a lock taken, as a live holder would: it is then taken for gone. They
  // may also have hit a condition's words, which a take looks at only every tenth of a second: each
  // try waits past that first, so that the queue found whole is one whose words were all looked at.
  const auto back = RepeatUntilItWorks(
      [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        VerifyMessageQueue();
        std::string message;
        while (ReceiveQueueMessage(message)) {
        }
        return SendQueueMessage("probe", std::chrono::milliseconds(100)) == QueueSendResult::Sent &&
               ReceiveQueueMessage(message) && message == "probe";
      },
      kRecoveryBound);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(back.has_value()) << "the queue never came back";
  EXPECT_GE(Occurrences(printed, "it was made anew"), 1);
  EXPECT_GT(jobs, 0) << "no job went through";
  ExpectWholeAgain(1);
}

class StateLockWritten : public ChangedObjectTest, public ::testing::WithParamInterface<FieldCase> {};

// Words of the state's lock set to what no healthy lock holds: no call hangs, the object is made
// anew at once with its last state, and publishing and reading go on.
TEST_P(StateLockWritten, NoCallHangsAndTheStateIsMadeAgainWithItsLastState) {
  const FieldCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Peer(Arguments("write-state-lock", c.writes)), 0);

  HangWatch watch;
  MachineState read;
  EXPECT_TRUE(watch("ReadMachineState", [&read] { return ReadMachineState(read); }));
  EXPECT_EQ(SeriesNumber(read), 1);
  EXPECT_TRUE(watch("PublishMachineState", [] { return PublishMachineState(SeriesState(2)); }));
  const std::string printed = ::testing::internal::GetCapturedStdout();

  ExpectMadeAnewOnce(printed, c.logged);
  ExpectWholeAgain(2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateLockWritten,
    ::testing::Values(
        FieldCase{"ExclusiveBesideUpgradable", {{"control", 3 | 1 << 2}}, "the lock's control word was 7"},
        FieldCase{"UpgradableNotCountedAmongTheShared", {{"control", 2}}, "the lock's control word was 2"},
        FieldCase{"SpinLockNeitherTakenNorFree", {{"spin-lock", 2}}, "the lock's spin lock was 2"},
        // A gate merely taken does not hide a word out of bounds.
        FieldCase{"SpinLockOutOfBoundsBesideAGateTaken",
                  {{"first-entry", 1}, {"spin-lock", 2}},
                  "the lock's spin lock was 2"},
        FieldCase{"ControlWordOutOfBoundsBesideAGateTaken",
                  {{"second-entry", 1}, {"control", 2}},
                  "the lock's control word was 2"},
        FieldCase{"GateEntryLockNeitherTakenNorFree",
                  {{"second-entry", 9}},
                  "the entry lock of the lock's second gate was 9"},
        FieldCase{"CommandWithNoNotificationUnderWay",
                  {{"second-command", 2}},
                  "the command word of the lock's second gate was 2"},
        // A waiter that would never take the notification: the library's would wait for it for good.
        FieldCase{"WaiterAtAGateWithABadCommand",
                  {{"first-waiters", 1}, {"first-command", 3}},
                  "the command word of the lock's first gate was 3"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Another process writes random values into the words of the state's lock, whoever holds it, while
// this one publishes and reads: no call faults or hangs, every record read is whole, the object is
// made anew and publishing and reading go on.
TEST_F(ChangedObjectTest, RandomWritesIntoTheStateLockNeverEndTheProcess) {
  ::testing::internal::CaptureStdout();
  HangWatch watch;
  ChildProcess peer({PeerProgram(), "scribble-state-lock", "5"});
  // Publishing and reading go on to the peer's last seconds, each object made anew soon used again.
  const auto late = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int published = 0;
  int read = 0;
  for (int k = 2; !peer.WaitForExit(std::chrono::milliseconds(0)).has_value(); ++k) {
    const bool counts = std::chrono::steady_clock::now() > late;
    if (watch("PublishMachineState", [k] { return PublishMachineState(SeriesState(k)); }) && counts) ++published;
    MachineState state;
    if (watch("ReadMachineState", [&state] { return ReadMachineState(state); })) {
      read += counts ? 1 : 0;
      EXPECT_NE(SeriesNumber(state), -1) << "a record read was not whole";
    }
    watch("VerifyMachineStateMemory", [] { VerifyMachineStateMemory(); });
  }
  EXPECT_EQ(peer.WaitForExit(), 0);
  // The last writes may leave the lock taken, as a live holder would: it is then taken for gone.
  const auto back = RepeatUntilItWorks(
      [] {
        MachineState state;
        return PublishMachineState(SeriesState(1)) && ReadMachineState(state) && SeriesNumber(state) == 1;
      },
      kRecoveryBound);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(back.has_value()) << "the state never came back";
  EXPECT_GE(Occurrences(printed, "it was made anew"), 1);
  EXPECT_GT(published, 0) << "publishing did not go on";
  EXPECT_GT(read, 0) << "reading did not go on";
  ExpectWholeAgain(1);
}

TEST_F(ChangedObjectTest, RemovedObjectsAreMadeAgainAtTheNextCheck) {
  ASSERT_EQ(Peer({"remove-names"}), 0);
  ::testing::internal::CaptureStdout();
  VerifyMessageQueue();
  VerifyMachineStateMemory();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(printed, "was removed by another program; it was made anew"), 2) << printed;
  // The removed queue is kept while it holds a message.
  EXPECT_NE(printed.find("(its 1 waiting messages are still taken from it)"), std::string::npos) << printed;
  EXPECT_EQ(TakeInterprocessNotices().size(), 2u);
  std::string received;
  ASSERT_TRUE(ReceiveQueueMessage(received));
  EXPECT_EQ(received, "before");
  ExpectWholeAgain(1);

  // Once made again, a check finds nothing to do.
  ::testing::internal::CaptureStdout();
  VerifyMessageQueue();
  VerifyMachineStateMemory();
  EXPECT_EQ(Occurrences(::testing::internal::GetCapturedStdout(), "made anew"), 0);
}

class ObjectNotMadeAnew : public ChangedObjectTest, public ::testing::WithParamInterface<const char*> {};

// Another program of this user keeps a folder under the name, where no object can be made: the
// maker goes on using the object it has (whole, though no other process can open it now), tries
// again, at most once a second however often the object is used, tells the user once, and has its
// object under the name again as soon as the name is free.
TEST_P(ObjectNotMadeAnew, GoesOnWithTheOldOneAndIsTriedAgainAtABoundedRateUntilTheNameIsFree) {
  const std::string object = GetParam();
  const std::filesystem::path path = "/dev/shm/" + NameOf(object);
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  ::testing::internal::CaptureStdout();
  // As the poll and the HTTP API's threads use it.
  const auto start = std::chrono::steady_clock::now();
  int uses = 0;
  int used = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    Verify(object);
    ++uses;
    used += Use(object, 2) ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<std::string> notices = TakeInterprocessNotices();
  std::filesystem::remove(path);
  const auto back = RepeatUntilItWorks([&] {
    Verify(object);
    return Use(object, 2) && WholeAtName(object);
  });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(used, uses) << "the object was not used while its successor could not be made";
  ASSERT_TRUE(back.has_value()) << printed;
  EXPECT_EQ(Occurrences(printed, "so Feedwell goes on using it as it is, and tries again every second"), 1)
      << printed;
  EXPECT_LE(Occurrences(printed, "could still not be made anew"), 4) << printed;
  EXPECT_EQ(ToldNotMade(notices), 1);
  ExpectWholeAgain(object == std::string("state") ? 2 : 1);
}

// A file renamed over the name again and again: the object cannot be made anew while it goes on,
// and is back once it ends, with the last file still under the name.
TEST_P(ObjectNotMadeAnew, RenamedOverInALoopIsMadeAgainOnceTheLoopEnds) {
  const std::string object = GetParam();
  ::testing::internal::CaptureStdout();
  ChildProcess attacker({PeerProgram(), "rename-over", object, "3"});
  while (attacker.IsRunning()) {
    Verify(object);
    Use(object, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(attacker.WaitForExit(), 0);
  const auto back = RepeatUntilItWorks([&] {
    Verify(object);
    return Use(object, 3) && WholeAtName(object);
  });
  const std::vector<std::string> notices = TakeInterprocessNotices();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(back.has_value()) << printed;
  EXPECT_LE(ToldNotMade(notices), 1);
  ExpectWholeAgain(object == std::string("state") ? 3 : 1);
}

// Lines of the printed log that tell of the object's replacements: made anew, not made anew, made
// at last, a replaced one let go.
int ReplacementLines(const std::string& printed) {
  int lines = 0;
  std::istringstream stream(printed);
  for (std::string line; std::getline(stream, line);) {
    for (const char* notice : {"made anew", "is let go"}) {
      if (line.find(notice) != std::string::npos) {
        ++lines;
        break;
      }
    }
  }
  return lines;
}

// A file renamed over the name a few times a second: each time the object is made anew, and the
// window, which takes the notices at each tick, is told of it once, not at each remake; so is the
// log, whatever becomes of the object meanwhile (not made at once, made at last, let go).
TEST_P(ObjectNotMadeAnew, ReplacedAgainAndAgainIsToldOnce) {
  const std::string object = GetParam();
  ::testing::internal::CaptureStdout();
  // A use fits between two renames in every build.
  ChildProcess attacker({PeerProgram(), "rename-over", object,
                         std::to_string(ForThisBuild(std::chrono::seconds(3)).count()),
                         std::to_string(ForThisBuild(std::chrono::milliseconds(150)).count())});
  std::vector<std::string> notices;
  const auto take = [&notices] {
    for (std::string& notice : TakeInterprocessNotices()) notices.push_back(std::move(notice));
  };
  int uses = 0;
  while (attacker.IsRunning()) {
    Verify(object);
    uses += Use(object, 3);
    take();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(attacker.WaitForExit(), 0);
  Verify(object);
  take();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_GT(uses, 0) << printed;
  EXPECT_EQ(Told(notices, "was replaced by another program; it was made anew"), 1) << ::testing::PrintToString(notices);
  EXPECT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
  EXPECT_EQ(ReplacementLines(printed), 1) << printed;
  ExpectWholeAgain(object == std::string("state") ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectNotMadeAnew, ::testing::Values("queue", "state"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// How another program takes the queue's name from Feedwell.
struct NameTakenCase {
  const char* name;
  std::vector<std::string> peer;
  const char* logged;
  // The objects so made anew (a removal takes the state's name too).
  int remade;
};

void PrintTo(const NameTakenCase& c, std::ostream* out) { *out << c.name; }

class NameTakenFromAKeptQueue : public ChangedObjectTest, public ::testing::WithParamInterface<NameTakenCase> {};

// A host opens the queue once and sends a job now and then; meanwhile another program removes the
// queue's name, or puts another queue under it, and Feedwell makes its own anew. The host goes on
// sending into the queue that it keeps open: those jobs still arrive, after the one that waited
// there, and once the host has ended the replaced queue is let go.
TEST_P(NameTakenFromAKeptQueue, JobsThatTheHostSendsIntoTheReplacedQueueStillArrive) {
  const NameTakenCase& c = GetParam();
  const auto job = folder_.WriteFile("job", "DATA\nkept\nG0 X1 ;");
  ::testing::internal::CaptureStdout();
  ChildProcess host({PeerProgram(), "library-send-every", job.string(), "6", "300"});
  std::vector<std::string> taken;
  const auto take = [&taken] {
    VerifyMessageQueue();
    VerifyMachineStateMemory();
    std::string received;
    while (ReceiveQueueMessage(received)) taken.push_back(received);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(30));
  while (taken.size() < 2 && std::chrono::steady_clock::now() < deadline) take();
  const bool first = taken.size() >= 2;
  if (first) {
    EXPECT_EQ(Peer(c.peer), 0);
  }
  while (first && taken.size() < 7 && std::chrono::steady_clock::now() < deadline) take();
  const auto ended = host.WaitForExit();
  // Once no other program keeps it open, the replaced queue goes, at a check once a second.
  SuccessesDuring(std::chrono::seconds(3), [] {
    VerifyMessageQueue();
    return true;
  });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first) << "the host's first job did not arrive";
  EXPECT_EQ(ended, 0) << "the host hung";
  std::vector<std::string> expected{"before"};
  for (int k = 1; k <= 6; ++k) expected.push_back("DATA\nkept\nG0 X1 ; " + std::to_string(k));
  EXPECT_EQ(taken, expected) << printed;
  EXPECT_EQ(Occurrences(printed, std::string(c.logged) + "; it was made anew"), c.remade) << printed;
  EXPECT_EQ(MappingsOfReplaced(MessageQueueName()) + MappingsOfReplaced(MachineStateMemoryName()), 0)
      << "a replaced object was kept after its host ended";
  TakeInterprocessNotices();
  ExpectWholeAgain(1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameTakenFromAKeptQueue,
    ::testing::Values(NameTakenCase{"Removed", {"remove-names"}, "was removed by another program", 2},
                      NameTakenCase{"Replaced", {"replace-queue", "64"}, "was replaced by another program", 1}),
    [](const ::testing::TestParamInfo<NameTakenCase>& info) { return std::string(info.param.name); });

// A host keeps the queue open across its replacement and sends its job right before it closes it,
// as Feedwell looks whether the replaced queue can go (once a second). The job is taken, and then
// the replaced queue is let go.
TEST_F(ChangedObjectTest, ReplacedQueueIsNeverLetGoWhileAHostSendsIntoIt) {
  const auto job = folder_.WriteFile("job", "DATA\nlast\nG0 X1");
  const std::string ready = folder_.Native() + "/ready";
  const std::string go = folder_.Native() + "/go";
  ChildProcess host({PeerProgram(), "library-send-at", job.string(), ready, go});
  const auto started = RepeatUntilItWorks([&ready] { return std::filesystem::exists(ready); },
                                          ForThisBuild(std::chrono::seconds(10)));
  ASSERT_TRUE(started.has_value());
  ASSERT_EQ(Peer({"remove-names"}), 0);
  ::testing::internal::CaptureStdout();
  // The check that makes the queue anew looks at the replaced one at once; the next look is due a
  // second later.
  VerifyMessageQueue();
  EXPECT_EQ(MappingsOfReplaced(MessageQueueName()), 1) << "the replaced queue was not kept for its host";
  std::string received;
  std::vector<std::string> taken;
  while (ReceiveQueueMessage(received)) taken.push_back(received);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  std::ofstream(go) << "go";
  VerifyMessageQueue();
  const auto arrived = RepeatUntilItWorks(
      [&] {
        VerifyMessageQueue();
        if (ReceiveQueueMessage(received)) taken.push_back(received);
        return taken.size() == 2;
      },
      ForThisBuild(std::chrono::seconds(10)));
  EXPECT_EQ(host.WaitForExit(), 0);
  SuccessesDuring(std::chrono::seconds(3), [] {
    VerifyMessageQueue();
    return true;
  });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(arrived.has_value()) << printed;
  EXPECT_EQ(taken, (std::vector<std::string>{"before", "DATA\nlast\nG0 X1"})) << printed;
  EXPECT_EQ(MappingsOfReplaced(MessageQueueName()), 0) << "the replaced queue was kept after its host ended";
  TakeInterprocessNotices();
}

// A reader keeps the state open while another program removes its name, and Feedwell makes it
// anew: the reader still sees each state that Feedwell publishes.
TEST_F(ChangedObjectTest, ReaderThatKeepsTheStateOpenStillSeesItAfterARemake) {
  const std::string read = (folder_.Path() / "read").string();
  ChildProcess reader({PeerProgram(), "library-read-state-every", read});
  const auto sees = [&read](int k) {
    return RepeatUntilItWorks([&read, k] {
             return std::filesystem::exists(read) && TemporaryFolder::ReadFile(read) == std::to_string(k);
           }).has_value();
  };
  ASSERT_TRUE(PublishMachineState(SeriesState(3)));
  ASSERT_TRUE(sees(3));
  ASSERT_EQ(Peer({"remove-names"}), 0);
  ::testing::internal::CaptureStdout();
  VerifyMachineStateMemory();
  VerifyMessageQueue();
  ASSERT_TRUE(PublishMachineState(SeriesState(4)));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(printed, "was removed by another program; it was made anew"), 2) << printed;
  EXPECT_TRUE(sees(4)) << "the reader's state stayed " << TemporaryFolder::ReadFile(read);
  reader.Kill();
  reader.WaitForExit();
  TakeInterprocessNotices();
  ExpectWholeAgain(4);
}

TEST_F(ChangedObjectTest, QueueOfAnotherMessageSizeIsReplacedByFeedwellsOwn) {
  ASSERT_EQ(Peer({"replace-queue", std::to_string(kQueueMessageSize + 1024)}), 0);
  ::testing::internal::CaptureStdout();
  VerifyMessageQueue();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(printed, "was replaced by another program; it was made anew"), 1) << printed;
  boost::interprocess::message_queue queue(boost::interprocess::open_only, MessageQueueName().c_str());
  EXPECT_EQ(queue.get_max_msg_size(), kQueueMessageSize);
  ExpectWholeAgain(1);
}

}  // namespace
