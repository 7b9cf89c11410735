// The holder check on a real object in /dev/shm, against real processes that keep it open or
// mapped, or open it while the check lives.
#include "feedwell/core/ipc/HolderCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"
#include "testing/Slowdown.h"

namespace {

using namespace std::chrono_literals;

class HolderCheckTest : public InterprocessTest {
 protected:
  void SetUp() override {
    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor_, 0);
    ASSERT_EQ(::ftruncate(descriptor_, 4096), 0);
  }
  void TearDown() override {
    if (descriptor_ >= 0) ::close(descriptor_);
    ::unlink(path_.c_str());
  }

  bool AwaitFile(const std::string& file) const {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(10s);
    while (!std::filesystem::exists(file)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // A peer that keeps the object open ("descriptor") or mapped ("map") until it is released.
  std::unique_ptr<ChildProcess> KeepOpen(const std::string& how) {
    const std::string ready = folder_.Native() + "/kept-" + how;
    auto peer = std::make_unique<ChildProcess>(
        std::vector<std::string>{PeerProgram(), "keep-open", path_, how, ready, folder_.Native() + "/release"});
    EXPECT_TRUE(AwaitFile(ready)) << how;
    return peer;
  }

  const std::string path_ = "/dev/shm/" + MessageQueueName() + ".check";
  int descriptor_ = -1;
};

struct AnswerCase {
  const char* name;
  // How a peer keeps the object ("map", "descriptor"), or nullptr for none.
  const char* peer;
  // The peer ends before the check.
  bool peerEnds;
  // This process opens the object a second time.
  bool secondOpen;
  HolderCheck::Answer answer;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class HolderCheckAnswers : public HolderCheckTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HolderCheckAnswers, AsLinuxCountsTheOpens) {
  const AnswerCase& c = GetParam();
  std::unique_ptr<ChildProcess> peer;
  if (c.peer != nullptr) peer = KeepOpen(c.peer);
  if (peer && c.peerEnds) {
    peer->Kill();
    ASSERT_TRUE(peer->WaitForExit().has_value());
  }
  const int second = c.secondOpen ? ::open(path_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  {
    const HolderCheck check(descriptor_);
    EXPECT_EQ(check.Found(), c.answer);
  }
  {
    // Once the check has ended, another check finds the same.
    const HolderCheck again(descriptor_);
    EXPECT_EQ(again.Found(), c.answer);
  }
  if (second >= 0) ::close(second);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HolderCheckAnswers,
    ::testing::Values(AnswerCase{"Alone", nullptr, false, false, HolderCheck::Answer::Nobody},
                      AnswerCase{"MappedByAnother", "map", false, false, HolderCheck::Answer::Someone},
                      AnswerCase{"OpenInAnother", "descriptor", false, false, HolderCheck::Answer::Someone},
                      AnswerCase{"MappedByOneThatEnded", "map", true, false, HolderCheck::Answer::Nobody},
                      AnswerCase{"OpenTwiceInThisProcess", nullptr, false, true, HolderCheck::Answer::Someone}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A file on which Linux grants no lease: the check cannot tell, and says why.
TEST_F(HolderCheckTest, CannotTellWithoutALease) {
  int pipe[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  {
    const HolderCheck check(pipe[0]);
    EXPECT_EQ(check.Found(), HolderCheck::Answer::Unknown);
    EXPECT_EQ(check.Error(), EINVAL);
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

// While a check that found nobody lives, another process's open of the object waits, so no process
// comes to map it meanwhile; the open goes on once the check ends, and this process is not ended by
// the lease's break.
TEST_F(HolderCheckTest, KeepsOtherOpensOutWhileItLives) {
  const std::string opened = folder_.Native() + "/opened";
  std::optional<HolderCheck> check(std::in_place, descriptor_);
  ASSERT_EQ(check->Found(), HolderCheck::Answer::Nobody);
  ChildProcess peer({PeerProgram(), "open-after", path_, opened});
  ASSERT_TRUE(AwaitFile(opened + ".asking"));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(std::filesystem::exists(opened)) << "another process opened the object under the check";
  check.reset();
  EXPECT_TRUE(AwaitFile(opened));
  EXPECT_EQ(peer.WaitForExit(), 0);
}

}  // namespace
