#include "feedwell/core/ipc/MachineStateMemory.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/interprocess/sync/interprocess_upgradable_mutex.hpp>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "feedwell/core/ipc/tests/LockViews.h"
#include "feedwell/core/ipc/tests/StateSeries.h"
#include "feedwell/core/logging/Logging.h"
#include "testing/ChildProcess.h"
#include "testing/FreshLogging.h"
#include "testing/LogCapture.h"
#include "testing/LogFileReading.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

bool SameBytes(const MachineState& a, const MachineState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class MachineStateMemoryTest : public InterprocessTest {
 protected:
  // The state as a peer process reads it; empty when the peer's read failed.
  std::optional<MachineState> ReadInPeer() {
    const auto file = folder_.Path() / "state";
    ChildProcess peer({PeerProgram(), "read-state", file.string()});
    if (peer.WaitForExit() != 0) return std::nullopt;
    const std::string bytes = TemporaryFolder::ReadFile(file);
    if (bytes.size() != sizeof(MachineState)) return std::nullopt;
    MachineState state;
    std::memcpy(static_cast<void*>(&state), bytes.data(), sizeof state);
    return state;
  }

};

TEST(MachineStateLock, UnlockedIsAllZeroBytes) {
  alignas(boost::interprocess::interprocess_upgradable_mutex) unsigned char bytes[32];
  std::memset(bytes, 0xAB, sizeof bytes);
  new (bytes) boost::interprocess::interprocess_upgradable_mutex;
  for (unsigned char byte : bytes) EXPECT_EQ(byte, 0);
}

TEST_F(MachineStateMemoryTest, ReadAfterCreateGivesTheDefaultState) {
  ASSERT_TRUE(CreateMachineStateMemory());
  MachineState read = SeriesState(5);
  ASSERT_TRUE(ReadMachineState(read));
  EXPECT_TRUE(SameBytes(read, MachineState()));
  const auto peer = ReadInPeer();
  ASSERT_TRUE(peer.has_value());
  EXPECT_TRUE(SameBytes(*peer, MachineState()));
}

TEST_F(MachineStateMemoryTest, ObjectIsExactly384BytesForItsOwnerOnly) {
  ASSERT_TRUE(CreateMachineStateMemory());
  struct stat status {};
  ASSERT_EQ(::stat(("/dev/shm/" + MachineStateMemoryName()).c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 384);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(MachineStateMemoryTest, PublishedStateReachesAnotherProcess) {
  ASSERT_TRUE(CreateMachineStateMemory());
  MachineState state = SeriesState(42);
  state.State = MachineStateKind::Run;
  state.Connected = true;
  ASSERT_TRUE(PublishMachineState(state));
  const auto peer = ReadInPeer();
  ASSERT_TRUE(peer.has_value());
  EXPECT_TRUE(SameBytes(*peer, state));
}

TEST_F(MachineStateMemoryTest, ReaderUnderContentionGetsWholeRecords) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ChildProcess writer({PeerProgram(), "publish-series", "3000"});
  int reads = 0;
  int failures = 0;
  int last = 0;
  while (writer.IsRunning() || reads < 100) {
    MachineState state;
    if (!ReadMachineState(state)) {
      ++failures;
      continue;
    }
    ++reads;
    const int k = SameBytes(state, MachineState()) ? 0 : SeriesNumber(state);
    ASSERT_NE(k, -1) << "a record mixed of two publications";
    EXPECT_GE(k, last) << "a publication went back in time";
    last = k;
  }
  EXPECT_EQ(writer.WaitForExit(), 0) << "the writer did not get the lock";
  EXPECT_LT(failures * 10, reads) << failures << " of " << reads << " reads failed";
}

// A reader through the library's own lock, as the main program reads, waits at the lock's gate
// while this process publishes, and is woken by the publisher's release each time.
TEST_F(MachineStateMemoryTest, ReaderOfTheLibrarysOwnLockIsWokenByThePublisher) {
  ASSERT_TRUE(CreateMachineStateMemory());
  const auto report = folder_.Path() / "waited";
  ChildProcess reader({PeerProgram(), "library-read-series", report.string(), "1000000"});
  const auto start = std::chrono::steady_clock::now();
  int published = 0;
  for (int k = 1; reader.IsRunning() && std::chrono::steady_clock::now() - start < 20s; ++k) {
    published += PublishMachineState(SeriesState(k)) ? 1 : 0;
    std::this_thread::sleep_for(50us);
  }
  ASSERT_EQ(reader.WaitForExit(0ms), 0) << "a reader waiting at the gate was never woken";
  EXPECT_GT(published, 0);
  EXPECT_GT(std::stoi(TemporaryFolder::ReadFile(report)), 0) << "the reader never waited";
}

// The process that made the object owns the name: an object that another process put in its place
// is replaced by one of the owner's own, with its last state.
TEST_F(MachineStateMemoryTest, ObjectPutInItsPlaceByAnotherProcessIsMadeAgainSoon) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(PublishMachineState(SeriesState(1)));
  ChildProcess peer({PeerProgram(), "make-state-anew", "7"});
  ASSERT_EQ(peer.WaitForExit(), 0);
  ::testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  MachineState read;
  while (std::chrono::steady_clock::now() - start < ForThisBuild(5s) &&
         !(ReadMachineState(read) && SameBytes(ReadInPeer().value_or(SeriesState(99)), read))) {
    std::this_thread::sleep_for(10ms);
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(SeriesNumber(read), 1) << "the other process's object is read";
  EXPECT_EQ(SeriesNumber(ReadInPeer().value_or(MachineState())), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, ForThisBuild(1s));
  EXPECT_EQ(Occurrences(printed, "was replaced by another program; it was made anew"), 1) << printed;
}

TEST_F(MachineStateMemoryTest, MissingObjectFailsAndSaysWhy) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(PublishMachineState(MachineState()));
  MachineState state;
  EXPECT_FALSE(ReadMachineState(state));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(CountLines(printed, true), 2) << printed;
  EXPECT_EQ(CountLines(printed, false), 0) << printed;
}

// Standard output and the day file hold the same lines: a failure repeated ten times is one line
// in each, as the poll would repeat it ten times a second.
TEST_F(MachineStateMemoryTest, RepeatedFailuresAreOneLineInTheLogAndOnStandardOutput) {
  const FreshLogging fresh;
  TemporaryFolder logs;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(StartLogging(FilePath(logs.Native()), "debug_{}"));
  for (int tick = 0; tick < 10; ++tick) PublishMachineState(MachineState());
  FlushAllLoggers();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string file = GetCurrentLogFile().ToUtf8();
  StopLogging();
  EXPECT_EQ(Occurrences(printed, "PublishMachineState failed"), 1) << printed;
  EXPECT_EQ(CountLines(printed, false), 0) << printed;
  int logged = 0;
  for (const std::string& line : ReadLogLines(file)) logged += Occurrences(line, "PublishMachineState failed");
  EXPECT_EQ(logged, 1);
}

TEST_F(MachineStateMemoryTest, CreatingTwiceFails) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(CreateMachineStateMemory());
  EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
}

struct DeadHolderCase {
  const char* name;
  const char* peerCommand;
};

void PrintTo(const DeadHolderCase& c, std::ostream* out) { *out << c.name; }

class DeadLockHolder : public MachineStateMemoryTest, public ::testing::WithParamInterface<DeadHolderCase> {};

// The state's inode, to tell whether it was made anew.
ino_t StateObject() {
  struct stat status {};
  return ::stat(("/dev/shm/" + MachineStateMemoryName()).c_str(), &status) == 0 ? status.st_ino : 0;
}

// A peer dies holding the lock: no other process maps the object, so the lock is put right in
// place as soon as the peer has gone, and publishing and reading go on in the same object.
TEST_P(DeadLockHolder, LockIsPutRightInPlaceAndPublishingGoesOn) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(PublishMachineState(SeriesState(1)));
  const ino_t made = StateObject();
  LogCapture log;
  {
    const auto holder = StartPeer(GetParam().peerCommand);
    holder->Kill();
    holder->WaitForExit();
  }
  const auto waited = RepeatUntilItWorks([] { return PublishMachineState(SeriesState(2)); }, kRepairBound);
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(log.Count("made anew"), 0);
  // The thread that put it right logs it after it let the lock go.
  const char* const putRight = "by a process that no longer exists; it was put right in place";
  EXPECT_TRUE(WaitUntil([&] { return log.Count(putRight) == 1; }, kRepairBound)) << log.Count(putRight);
  MachineState read;
  ASSERT_TRUE(ReadMachineState(read));
  EXPECT_EQ(SeriesNumber(read), 2);
  const auto peer = ReadInPeer();
  ASSERT_TRUE(peer.has_value()) << "a peer cannot read the object";
  EXPECT_EQ(SeriesNumber(*peer), 2);
  EXPECT_EQ(StateObject(), made) << "the object was replaced";
}

INSTANTIATE_TEST_SUITE_P(Table, DeadLockHolder,
                         ::testing::Values(DeadHolderCase{"Exclusive", "hold-lock"},
                                           DeadHolderCase{"Shared", "hold-shared-lock"}),
                         [](const ::testing::TestParamInfo<DeadHolderCase>& info) { return std::string(info.param.name); });

// A host dies holding the state's lock; a moment later the next host opens the state and reads it
// through the library's own lock, whose wait has no bound. Nobody publishes meanwhile: once no
// other process has the state open, the keeper takes its lease again and puts the lock right, and
// the next host, which opens after that, reads without waiting. (One that opens before the keeper
// has its lease again meets the lock as it was left, as one does while another host keeps it open.)
class NextReaderAfterADeadHolder : public MachineStateMemoryTest,
                                   public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(NextReaderAfterADeadHolder, ReadsWithoutWaiting) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(PublishMachineState(SeriesState(1)));
  LogCapture log;
  {
    const auto holder = StartPeer("hold-lock");
    holder->Kill();
    holder->WaitForExit();
  }
  ASSERT_TRUE(WaitUntil([] { return LeaseHeldOn("/dev/shm/" + MachineStateMemoryName()); }, kRepairBound))
      << "the keeper did not take its lease again";
  std::this_thread::sleep_for(GetParam());
  const auto report = folder_.Path() / "waited";
  ChildProcess reader({PeerProgram(), "library-read-series", report.string(), "1"});
  const auto read = reader.WaitForExit(ForThisBuild(std::chrono::milliseconds(5000)));
  if (!read) reader.Kill();
  ASSERT_EQ(read, 0) << "the next host still waits";
  EXPECT_EQ(TemporaryFolder::ReadFile(report), "0") << "the next host met the lock taken";
  EXPECT_EQ(log.Count("made anew"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NextReaderAfterADeadHolder, ::testing::Values(0ms, 10ms, 200ms, 1000ms),
                         [](const ::testing::TestParamInfo<std::chrono::milliseconds>& info) {
                           return "After" + std::to_string(info.param.count()) + "ms";
                         });

// A host keeps the state open, reading it through the library's own lock every 20 ms, while
// another host dies holding the lock: no lease can be had, so the keeper watches the hold and puts
// it right a few seconds after the death. A host that opened the state at once reads within
// seconds, the keeping host goes on reading, and Feedwell publishes again, in the same object.
TEST_F(MachineStateMemoryTest, AHostThatKeepsTheStateOpenGoesOnAfterAnotherDiesHoldingItsLock) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(PublishMachineState(SeriesState(1)));
  const ino_t made = StateObject();
  LogCapture log;
  const std::string kept = folder_.Native() + "/kept";
  ChildProcess keeping({PeerProgram(), "library-read-state-every", kept});
  ASSERT_TRUE(WaitUntil([&] { return TemporaryFolder::ReadFile(kept) == "1"; }, 10s)) << "the keeping host reads nothing";
  {
    const auto holder = StartPeer("hold-lock");
    holder->Kill();
    holder->WaitForExit();
  }
  const auto died = std::chrono::steady_clock::now();
  const auto report = folder_.Path() / "waited";
  ChildProcess reader({PeerProgram(), "library-read-series", report.string(), "1"});
  const auto read = reader.WaitForExit(std::chrono::seconds(10));
  const auto readAfter = std::chrono::steady_clock::now() - died;
  if (!read) reader.Kill();
  const auto published = RepeatUntilItWorks([] { return PublishMachineState(SeriesState(2)); }, kRepairBound);
  const bool keptReading = WaitUntil([&] { return TemporaryFolder::ReadFile(kept) == "2"; }, kRepairBound);
  ASSERT_EQ(read, 0) << "the host that opened after the death still waits";
  EXPECT_LE(readAfter, std::chrono::seconds(10));
  ASSERT_TRUE(published.has_value());
  EXPECT_TRUE(keptReading) << "the keeping host no longer reads";
  const char* const putRight =
      "its lock was left held by a process that no longer exists while other programs kept the state open (it stayed "
      "so for 2 seconds after a program closed the object, while every program that has it open went on); it was put "
      "right in place";
  EXPECT_TRUE(WaitUntil([&] { return log.Count(putRight) == 1; }, kRepairBound)) << log.Count(putRight);
  EXPECT_EQ(log.Count("made anew"), 0);
  EXPECT_EQ(StateObject(), made) << "the object was replaced";
}

// A live reader that holds the lock for seconds (a busy machine, a stopped process) is waited for.
TEST_F(MachineStateMemoryTest, LiveHolderIsNeverTakenForGone) {
  ASSERT_TRUE(CreateMachineStateMemory());
  ASSERT_TRUE(PublishMachineState(SeriesState(1)));
  struct stat before {};
  ASSERT_EQ(::stat(("/dev/shm/" + MachineStateMemoryName()).c_str(), &before), 0);
  const auto release = folder_.Path() / "release";
  const auto reader = StartPeer("hold-shared-lock", release.string());
  ::testing::internal::CaptureStdout();
  const int published = SuccessesDuring(5s, [] { return PublishMachineState(SeriesState(2)); });
  folder_.WriteFile("release", "");
  ASSERT_EQ(reader->WaitForExit(), 0);
  EXPECT_TRUE(PublishMachineState(SeriesState(3)));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(published, 0) << "published while a reader held the lock";
  EXPECT_EQ(Occurrences(printed, "made anew"), 0) << printed;
  struct stat after {};
  ASSERT_EQ(::stat(("/dev/shm/" + MachineStateMemoryName()).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the object was replaced";
  EXPECT_EQ(SeriesNumber(ReadInPeer().value_or(MachineState())), 3);
}

TEST_F(MachineStateMemoryTest, ReaderThatDiedAtTheGateCannotHangTheWriter) {
  ASSERT_TRUE(CreateMachineStateMemory());
  const ino_t made = StateObject();
  const auto release = folder_.Path() / "release";
  const auto writer = StartPeer("hold-lock", release.string());
  {
    const auto reader = StartPeer("wait-for-lock");
    StateLockView view;
    for (int i = 0; i < 2000 && view.FirstGateWaiters() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(view.FirstGateWaiters(), 1u) << "the reader never waited at the gate";
    reader->Kill();
    ASSERT_TRUE(reader->WaitForExit().has_value());
  }
  // The writer's unlock wakes a waiter that is gone: the gate stays closed behind it.
  LogCapture log;
  folder_.WriteFile("release", "");
  EXPECT_EQ(writer->WaitForExit(), 0);
  const auto waited = RepeatUntilItWorks([] { return PublishMachineState(SeriesState(3)); }, kRepairBound);
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(log.Count("made anew"), 0);
  EXPECT_TRUE(WaitUntil([&] { return log.Count("put right in place") == 1; }, kRepairBound))
      << log.Count("put right in place");
  ASSERT_TRUE(PublishMachineState(SeriesState(4)));
  EXPECT_EQ(SeriesNumber(ReadInPeer().value_or(MachineState())), 4);
  EXPECT_EQ(StateObject(), made) << "the object was replaced";
}

}  // namespace
