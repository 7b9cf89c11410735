// A bus error outside a fault guard still goes where it went before the guard was installed; one
// inside it leaves the thread as it was.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "feedwell/core/ipc/MappingFaultGuard.h"
#include "feedwell/core/ipc/tests/InterprocessTestSupport.h"

namespace {

struct ChainCase {
  const char* name;
  const char* handler;
  int exitStatus;
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

class FaultOutsideTheGuard : public InterprocessTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(FaultOutsideTheGuard, ReachesTheHandlerInstalledBefore) {
  ChildProcess peer({PeerProgram(), "fault-outside-guard", GetParam().handler});
  EXPECT_EQ(peer.WaitForExit(), GetParam().exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultOutsideTheGuard,
                         ::testing::Values(ChainCase{"OwnHandler", "handler", 7},
                                           ChainCase{"DefaultDisposition", "default", 128 + SIGBUS}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// A guarded access faults on a mapping cut short under it: the thread blocks the signals that it
// blocked before, and no more (a thread that blocks every signal after a fault is never told of a
// lease that breaks, among others).
TEST(MappingFaultGuard, AFaultLeavesTheThreadsSignalMaskAsItWas) {
  char path[] = "/dev/shm/feedwell_fault_guard_test_XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  const long page = ::sysconf(_SC_PAGESIZE);
  ASSERT_EQ(::ftruncate(file, page), 0);
  void* const mapped = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, file, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(::ftruncate(file, 0), 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  sigset_t during;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &during);
  const bool ran = MappingFaultGuard::Run([mapped]() noexcept {
    static_cast<void>(*static_cast<volatile const char*>(mapped));
  });
  sigset_t after;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::munmap(mapped, static_cast<std::size_t>(page));
  ::close(file);
  EXPECT_FALSE(ran) << "the access did not fault";
  for (int signal = 1; signal < SIGRTMIN; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&during, signal)) << "signal " << signal;
  }
}

}  // namespace
