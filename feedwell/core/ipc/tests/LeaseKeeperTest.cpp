// The lease keeper on real files in /dev/shm, against real processes that keep them open or
// mapped, open them while the keeper holds the lease, or end.
#include "feedwell/core/ipc/LeaseKeeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/MessageQueue.h"
#include "feedwell/core/ipc/RecoverableObject.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

// An object on a file (whose descriptor it owns) that counts the keeper's looks; a look finds a
// word held by a thread of this process as many times as told.
class LookedAtObject final : public RecoverableObject {
 public:
  explicit LookedAtObject(int descriptor) : descriptor_(descriptor) {}
  ~LookedAtObject() override { ::close(descriptor_); }
  LookedAtObject(const LookedAtObject&) = delete;
  LookedAtObject& operator=(const LookedAtObject&) = delete;

  int Descriptor() const override { return descriptor_; }
  bool SizeChanged(long long) const override { return false; }
  bool MappingChanged() const override { return false; }
  std::shared_ptr<RecoverableObject> MadeAnew(const std::string&) const override { return nullptr; }
  std::string Loss(bool) const override { return ""; }
  bool Drained() const override { return true; }
  Repair RepairIfAlone(OutOfBounds&, RepairNote&) override {
    ++looks;
    if (onLook) onLook();
    if (heldHere > 0) {
      --heldHere;
      return Repair::HeldHere;
    }
    return Repair::NothingLeftTaken;
  }
  bool SeeHolds(HoldWords&) const override { return true; }
  Repair RepairHoldsOfGone(const HoldWords&, const std::string&, OutOfBounds&, RepairNote&) override {
    return Repair::NothingLeftTaken;
  }
  const void* MappedAt() const override { return nullptr; }
  std::size_t MappedSize() const override { return 0; }

  std::atomic<int> looks{0};
  std::atomic<int> heldHere{0};
  // Set before the object is kept.
  std::function<void()> onLook;

 private:
  int descriptor_;
};

class LeaseKeeperTest : public InterprocessTest {
 protected:
  void SetUp() override {
    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor_, 0);
    ASSERT_EQ(::ftruncate(descriptor_, 4096), 0);
    object_ = std::make_shared<LookedAtObject>(descriptor_);
  }
  void TearDown() override {
    object_.reset();
    ::unlink(path_.c_str());
  }

  void Keep() {
    LeaseKeeper::OfThisProcess().Keep(
        object_,
        [](RecoverableObject& object) {
          OutOfBounds bad;
          RepairNote note;
          return object.RepairIfAlone(bad, note) != Repair::HeldHere;
        },
        [](RecoverableObject&, const HoldWords&, const std::string&) {});
  }

  bool Alone() const {
    return LeaseKeeper::OfThisProcess().WhileAlone(*object_, [] {});
  }

  // Whether the condition holds within the bound, looked at every millisecond.
  static bool Within(std::chrono::milliseconds bound, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(bound);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  bool AwaitFile(const std::string& file) const {
    return Within(10s, [&file] { return std::filesystem::exists(file); });
  }

  // A peer that keeps the file open ("descriptor") or mapped ("map") until it is released.
  std::unique_ptr<ChildProcess> KeepOpen(const std::string& how) {
    const std::string ready = folder_.Native() + "/kept-" + how;
    auto peer = std::make_unique<ChildProcess>(
        std::vector<std::string>{PeerProgram(), "keep-open", path_, how, ready, folder_.Native() + "/release"});
    EXPECT_TRUE(AwaitFile(ready)) << how;
    return peer;
  }

  const std::string path_ = "/dev/shm/" + MessageQueueName() + ".lease";
  int descriptor_ = -1;
  std::shared_ptr<LookedAtObject> object_;
};

struct OpensCase {
  const char* name;
  // How a peer keeps the file ("map", "descriptor"), or nullptr for none.
  const char* peer;
  // The peer ends once the object is kept.
  bool peerEnds;
  // This process opens the file a second time.
  bool secondOpen;
  // The keeper holds the lease then, and has looked at the object.
  bool alone;
};

void PrintTo(const OpensCase& c, std::ostream* out) { *out << c.name; }

class KeptLease : public LeaseKeeperTest, public ::testing::WithParamInterface<OpensCase> {};

// The keeper holds the lease, and looks at the object, exactly when Linux counts no other open of
// it: once another process's mapping ends, at once.
TEST_P(KeptLease, IsHeldWhileLinuxCountsNoOtherOpen) {
  const OpensCase& c = GetParam();
  std::unique_ptr<ChildProcess> peer;
  if (c.peer != nullptr) peer = KeepOpen(c.peer);
  const int second = c.secondOpen ? ::open(path_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  Keep();
  if (peer && c.peerEnds) {
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Alone()) << "a lease while another process maps the object";
    peer->Kill();
    ASSERT_TRUE(peer->WaitForExit().has_value());
  }
  if (c.alone) {
    EXPECT_TRUE(Within(1s, [this] { return Alone(); }));
    EXPECT_EQ(object_->looks, 1);
  } else {
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Alone());
    EXPECT_EQ(object_->looks, 0);
  }
  if (second >= 0) ::close(second);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptLease,
    ::testing::Values(OpensCase{"Alone", nullptr, false, false, true},
                      OpensCase{"MappedByAnother", "map", false, false, false},
                      OpensCase{"OpenInAnother", "descriptor", false, false, false},
                      OpensCase{"MappedByOneThatEnds", "map", true, false, true},
                      OpensCase{"OpenTwiceInThisProcess", nullptr, false, true, false}),
    [](const ::testing::TestParamInfo<OpensCase>& info) { return std::string(info.param.name); });

// While the keeper holds the lease, and has looked under it, another process's open goes on at
// once: nobody else came near the object since the look, so no other look is made at the break;
// this process is not ended by the lease's break, and the keeper takes the lease again, and looks,
// once the other process has gone.
TEST_F(LeaseKeeperTest, AnOpenAfterTheLookGoesOnAtOnceAndTheLeaseComesBack) {
  const std::string opened = folder_.Native() + "/opened";
  // The keeper may look once more as the test ends: what the look uses lives with the object.
  const auto looksAfterTheOpen = std::make_shared<std::atomic<int>>(0);
  object_->onLook = [opened, looksAfterTheOpen] { *looksAfterTheOpen += std::filesystem::exists(opened) ? 1 : 0; };
  Keep();
  ASSERT_TRUE(Within(1s, [this] { return Alone(); }));
  ChildProcess peer({PeerProgram(), "open-after", path_, opened});
  ASSERT_TRUE(AwaitFile(opened));
  EXPECT_EQ(peer.WaitForExit(), 0);
  EXPECT_TRUE(Within(1s, [this] { return Alone(); })) << "no lease once the other process had gone";
  EXPECT_EQ(object_->looks, 2) << "a look at the lease and at the lease again";
  EXPECT_EQ(*looksAfterTheOpen, 1) << "the look at the lease again came before the open";
}

// A use that takes the lease itself (the keeper had not taken it again yet) leaves the keeper's look
// under it to come: an open that comes first waits for that look.
TEST_F(LeaseKeeperTest, AnOpenWaitsForTheLookUnderALeaseThatAUseTook) {
  const std::string opened = folder_.Native() + "/opened";
  // The keeper may look once more as the test ends: what the look uses lives with the object.
  const auto looksBeforeTheOpen = std::make_shared<std::atomic<int>>(0);
  object_->onLook = [opened, looksBeforeTheOpen] { *looksBeforeTheOpen += std::filesystem::exists(opened) ? 0 : 1; };
  Keep();
  ASSERT_TRUE(Within(1s, [this] { return Alone(); }));
  {
    // Another process keeps it open for a while: the keeper lets the lease go.
    const std::string kept = folder_.Native() + "/kept";
    ChildProcess keeping({PeerProgram(), "keep-open", path_, "descriptor", kept});
    ASSERT_TRUE(AwaitFile(kept));
    ASSERT_TRUE(Within(1s, [this] { return !Alone(); }));
    const int before = object_->looks;
    keeping.Kill();
    keeping.WaitForExit();
    // The use's own take of the lease, before or after the keeper's.
    ASSERT_TRUE(Within(1s, [this] { return LeaseKeeper::OfThisProcess().AloneNow(*object_, [] {}); }));
    EXPECT_TRUE(Within(1s, [&] { return object_->looks > before; })) << "no look under the use's lease";
  }
  ChildProcess peer({PeerProgram(), "open-after", path_, opened});
  ASSERT_TRUE(AwaitFile(opened));
  EXPECT_EQ(peer.WaitForExit(), 0);
}

// A look that throws (its note of what it put right, with no memory left) ends neither the keeper
// nor the process: the keeper holds the lease, and lets it go to another process's open.
TEST_F(LeaseKeeperTest, ALookThatThrowsEndsNeitherTheKeeperNorTheProcess) {
  LookedAtObject* const looked = object_.get();
  object_->onLook = [looked] {
    if (looked->looks == 1) throw std::bad_alloc();
  };
  Keep();
  ASSERT_TRUE(Within(1s, [this] { return Alone(); }));
  const std::string opened = folder_.Native() + "/opened";
  ChildProcess peer({PeerProgram(), "open-after", path_, opened});
  ASSERT_TRUE(AwaitFile(opened));
  EXPECT_EQ(peer.WaitForExit(), 0);
  EXPECT_TRUE(Within(1s, [this] { return Alone(); })) << "no lease once the other process had gone";
  EXPECT_EQ(object_->looks, 3) << "the look that threw, the look at the break and the look at the lease again";
}

// A look that finds a word held by a thread of this process is made again within milliseconds; an
// open waits for such looks a tenth of a second at the most.
TEST_F(LeaseKeeperTest, ALookHeldUpHereIsMadeAgainAndHoldsUpAnOpenBriefly) {
  object_->heldHere = 5;
  Keep();
  EXPECT_TRUE(Within(1s, [this] { return object_->looks == 6; })) << object_->looks;
  object_->heldHere = 1000000;
  const std::string opened = folder_.Native() + "/opened";
  const auto start = std::chrono::steady_clock::now();
  ChildProcess peer({PeerProgram(), "open-after", path_, opened});
  ASSERT_TRUE(AwaitFile(opened));
  EXPECT_LT(std::chrono::steady_clock::now() - start, ForThisBuild(2s));
  EXPECT_EQ(peer.WaitForExit(), 0);
}

// The thread that makes the first object, and so starts the keeper, blocks the signal by which Linux
// tells of a lease that breaks (as a program that takes its signals through a descriptor does in
// every thread): another process's open of the object still goes on at once.
TEST_F(LeaseKeeperTest, AnOpenGoesOnWhileTheThreadThatStartedTheKeeperBlocksItsSignal) {
  const std::string ready = folder_.Native() + "/made";
  ChildProcess maker({PeerProgram(), "make-queue-blocking", std::to_string(SIGURG), ready});
  ASSERT_TRUE(AwaitFile(ready)) << "the queue was not made";
  const auto job = folder_.WriteFile("job", "job");
  ChildProcess host({PeerProgram(), "library-send", job.string()});
  const auto sent = host.WaitForExit(ForThisBuild(std::chrono::milliseconds(5000)));
  if (!sent) host.Kill();
  maker.Kill();
  EXPECT_EQ(sent, 0) << "the host's open still waits for the lease";
}

// A use that meets a word which a process that ended left taken puts it right itself, and runs
// again, when no other process has the object open: it does not wait for the keeper, which is busy
// elsewhere (here with a look at another object that takes long).
TEST_F(LeaseKeeperTest, AUseThatMeetsAWordLeftTakenPutsItRightWithoutTheKeeper) {
  ASSERT_TRUE(CreateMessageQueue());
  ASSERT_TRUE(SendQueueMessage("waiting"));
  // Another process keeps the queue open (so that the keeper holds no lease on it) while the keeper
  // gets busy, and while a process that ends leaves a word of the queue taken.
  const std::string kept = folder_.Native() + "/kept";
  const std::string release = folder_.Native() + "/release";
  ChildProcess keeping({PeerProgram(), "keep-open", "/dev/shm/" + MessageQueueName(), "map", kept, release});
  ASSERT_TRUE(AwaitFile(kept));
  // The keeper may look again after the test: what its look waits for outlives the test.
  const auto looking = std::make_shared<std::atomic<bool>>(false);
  const auto goOn = std::make_shared<std::atomic<bool>>(false);
  // Lets the keeper go on however the test ends.
  struct GoOn {
    std::shared_ptr<std::atomic<bool>> flag;
    ~GoOn() { *flag = true; }
  } const letGo{goOn};
  object_->onLook = [looking, goOn] {
    *looking = true;
    while (!*goOn) std::this_thread::sleep_for(1ms);
  };
  Keep();
  ASSERT_TRUE(Within(1s, [&] { return looking->load(); }));
  ChildProcess leaving({PeerProgram(), "write-queue-field", "senders-entry", "1"});
  ASSERT_EQ(leaving.WaitForExit(), 0);
  folder_.WriteFile("release", "");
  ASSERT_EQ(keeping.WaitForExit(), 0);
  ::testing::internal::CaptureStdout();
  std::string received;
  const bool took = ReceiveQueueMessage(received);
  *goOn = true;
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(took) << printed;
  EXPECT_EQ(received, "waiting");
  EXPECT_EQ(Occurrences(printed, "left taken by a process that no longer exists; put right in place"), 1) << printed;
}

// Why no lease can be had is told: a file on which Linux grants none, and a file in /dev/shm whose
// lease is refused though no other process has it open, as Linux before 5.3 refuses every lease
// there (it counts the file system's own hold on the file as an open; a second open in this
// process stands for it).
TEST_F(LeaseKeeperTest, WhyNoLeaseCanBeHadIsTold) {
  EXPECT_EQ(WhyNoLease(descriptor_), "");
  int pipe[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  EXPECT_EQ(WhyNoLease(pipe[0]), "no lease on them: Invalid argument");
  ::close(pipe[0]);
  ::close(pipe[1]);
  const int second = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(second, 0);
  const std::string why = WhyNoLease(descriptor_);
  EXPECT_NE(why.find("refuses a lease on a file in /dev/shm even to the only program that has it open"),
            std::string::npos)
      << why;
  EXPECT_NE(why.find("before 5.3"), std::string::npos) << why;
  ::close(second);
}

}  // namespace
