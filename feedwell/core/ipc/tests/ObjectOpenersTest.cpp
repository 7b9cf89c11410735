// Who has a file in /dev/shm open or mapped, as /proc shows it: real processes that map it or keep
// a descriptor, one stopped, and this process's own opens beside the object's.
#include "feedwell/core/ipc/ObjectOpeners.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

struct OpenersCase {
  const char* name;
  // How each peer holds the file: "map" or "descriptor"; "stopped": mapped, and stopped.
  std::vector<std::string> peers;
  // Opens of the file in this process beside the object's own.
  int ownMore;
  int opens;
  bool heldUp;
};

void PrintTo(const OpenersCase& c, std::ostream* out) { *out << c.name; }

class OpenersSeenOf : public InterprocessTest, public ::testing::WithParamInterface<OpenersCase> {
 protected:
  void SetUp() override {
    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor_, 0);
    ASSERT_EQ(::ftruncate(descriptor_, kSize), 0);
    mapped_ = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
    ASSERT_NE(mapped_, MAP_FAILED);
  }
  void TearDown() override {
    if (mapped_ != MAP_FAILED) ::munmap(mapped_, kSize);
    for (const int more : more_) ::close(more);
    ::close(descriptor_);
    ::unlink(path_.c_str());
  }

  // Not a whole number of pages, as the queue's size is not.
  static constexpr std::size_t kSize = 3 * 4096 + 10;
  const std::string path_ = "/dev/shm/openers-" + std::to_string(::getpid());
  int descriptor_ = -1;
  void* mapped_ = MAP_FAILED;
  std::vector<int> more_;
};

TEST_P(OpenersSeenOf, CountsEachProcessThatHoldsTheFile) {
  const OpenersCase& c = GetParam();
  std::vector<std::unique_ptr<ChildProcess>> peers;
  for (std::size_t i = 0; i < c.peers.size(); ++i) {
    const std::string how = c.peers[i] == "descriptor" ? "descriptor" : "map";
    const std::string ready = folder_.Native() + "/ready-" + std::to_string(i);
    peers.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{PeerProgram(), "keep-open", path_, how, ready},
                                                   ChildProcess::Group::Own));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, 10s)) << how;
    if (c.peers[i] == "stopped") peers.back()->Signal(SIGSTOP);
  }
  for (int i = 0; i < c.ownMore; ++i) more_.push_back(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  const auto stoppedSeen = [&] { return !SeeOpeners(descriptor_, mapped_, kSize).heldUp.empty(); };
  if (c.heldUp) {
    EXPECT_TRUE(WaitUntil(stoppedSeen, 10s));
  }
  const OpenersSeen seen = SeeOpeners(descriptor_, mapped_, kSize);
  EXPECT_EQ(seen.opens, c.opens);
  if (c.heldUp) {
    EXPECT_EQ(seen.heldUp, std::to_string(peers.back()->Pid()) + " (state T)");
  } else {
    EXPECT_EQ(seen.heldUp, "");
  }
  for (const auto& peer : peers) {
    peer->Kill();
    peer->WaitForExit();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OpenersSeenOf,
                         ::testing::Values(OpenersCase{"NoneButTheObjectsOwn", {}, 0, 0, false},
                                           OpenersCase{"APeerThatMapsIt", {"map"}, 0, 1, false},
                                           OpenersCase{"APeerThatKeepsADescriptor", {"descriptor"}, 0, 1, false},
                                           OpenersCase{"TwoPeers", {"map", "descriptor"}, 0, 2, false},
                                           OpenersCase{"ASecondOpenHere", {}, 1, 1, false},
                                           OpenersCase{"AStoppedPeer", {"map", "stopped"}, 0, 2, true}),
                         [](const ::testing::TestParamInfo<OpenersCase>& info) { return std::string(info.param.name); });

}  // namespace
