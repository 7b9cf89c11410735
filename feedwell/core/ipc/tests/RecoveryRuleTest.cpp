// The recovery rule's holder check: a use that found a lock taken has the object's words put
// right only when the check answers nobody; someone, or a check that cannot tell, keeps them as
// they are. A file in /dev/shm, where the objects live, stands for one.
#include "feedwell/core/ipc/RecoveryRule.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// An object whose words the rule may put right; it counts the repairs.
struct CountedObject {
  int descriptor = -1;
  int repairs = 0;

  int Descriptor() const { return descriptor; }
  bool SizeChanged() const { return false; }
  Repair RepairIfAlone(OutOfBounds&, RecoveryRule::RepairNote& note) {
    ++repairs;
    note.what = "put right";
    return Repair::PutRight;
  }
};

enum class Opens { Alone, Twice, NoLease };

struct RuleCase {
  const char* name;
  Opens opens;
  RecoveryRule::Step step;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class HolderCheckOfTheRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HolderCheckOfTheRule, AloneAllowsARepairInPlace) {
  const RuleCase& c = GetParam();
  const std::string path = "/dev/shm/feedwell_rule_test_" + std::to_string(::getpid());
  int pipe[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  const int second = c.opens == Opens::Twice ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  CountedObject object;
  object.descriptor = c.opens == Opens::NoLease ? pipe[0] : file;
  RecoveryRule rule;
  const RecoveryRule::Verdict verdict = rule.Judge(object, true, ObjectAccess::LockTaken, OutOfBounds());
  EXPECT_EQ(verdict.step, c.step);
  EXPECT_EQ(object.repairs, c.step == RecoveryRule::Step::PutRight ? 1 : 0);
  if (c.step == RecoveryRule::Step::Stand) {
    EXPECT_EQ(verdict.access, ObjectAccess::LockTaken);
  }
  for (const int descriptor : {file, second, pipe[0], pipe[1]}) {
    if (descriptor >= 0) ::close(descriptor);
  }
  ::unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HolderCheckOfTheRule,
    ::testing::Values(RuleCase{"Nobody", Opens::Alone, RecoveryRule::Step::PutRight},
                      RuleCase{"Someone", Opens::Twice, RecoveryRule::Step::Stand},
                      RuleCase{"Unknown", Opens::NoLease, RecoveryRule::Step::Stand}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

}  // namespace
