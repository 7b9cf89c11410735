// A bus error outside a fault guard still goes where it went before the guard was installed.
#include <csignal>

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

}  // namespace
