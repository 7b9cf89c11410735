// The recovery rule's table, row by row, for the kept object and for a replaced one: what a use
// answers, on how many objects it runs, and what the owner is asked to do.
#include "feedwell/core/ipc/RecoveryRule.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "feedwell/core/ipc/CoarseClock.h"

namespace {

using RecoveryRule::Held;

// An object whose size is as told; it answers the uses that the case gives it.
class TableObject final : public RecoverableObject {
 public:
  explicit TableObject(bool sizeChanged) : sizeChanged_(sizeChanged) {}

  int Descriptor() const override { return -1; }
  bool SizeChanged(long long) const override { return sizeChanged_; }
  bool MappingChanged() const override { return false; }
  std::shared_ptr<RecoverableObject> MadeAnew(const std::string&) const override { return nullptr; }
  std::string Loss(bool) const override { return ""; }
  bool Drained() const override { return true; }
  Repair RepairIfAlone(OutOfBounds&, RepairNote&) override { return Repair::NothingLeftTaken; }
  bool SeeHolds(HoldWords&) const override { return true; }
  Repair RepairHoldsOfGone(const HoldWords&, const std::string&, OutOfBounds&, RepairNote&) override {
    return Repair::NothingLeftTaken;
  }
  const void* MappedAt() const override { return nullptr; }
  std::size_t MappedSize() const override { return 0; }

 private:
  bool sizeChanged_;
};

// Counts what the rule asks of it; the objects it makes anew answer every use done, unless they
// fail as the first one did.
class RecordingOwner final : public RecoveryRule::Owner<TableObject> {
 public:
  std::shared_ptr<TableObject> MakeAnew(const std::shared_ptr<TableObject>& old, const std::string& why,
                                        RecoveryRule::Old what, std::string& whyMissing) override {
    ++madeAnew;
    keptOld = what == RecoveryRule::Old::KeptBeside;
    lastWhy = why;
    if (missing) {
      // A whole one stays in use.
      if (what != RecoveryRule::Old::Dropped) return old;
      whyMissing = "could not be made anew";
      return nullptr;
    }
    return std::make_shared<TableObject>(false);
  }
  void LetGo(const std::shared_ptr<TableObject>&, const std::string& why) override {
    ++letGo;
    lastWhy = why;
  }
  bool PutRightAlone(TableObject&) override {
    ++looked;
    return alone;
  }

  bool missing = false;
  // No other process has the object open: what the use found taken is put right.
  bool alone = false;
  int looked = 0;
  int madeAnew = 0;
  bool keptOld = false;
  int letGo = 0;
  std::string lastWhy;
};

// What a case's first object does besides its answer.
enum Trait : int {
  kOutOfBounds = 1,  // the use found a field out of bounds
  kSizeChanged = 2,  // the object's size changed (for a use cut short)
  kRefusedLong = 4,  // the kind of use had been refused for over 30 s
  kFailsAgain = 8,   // the objects made anew answer as the first did
  kNoneMade = 16,    // the owner cannot make one anew
  kAlone = 32,       // no other process has the object open: what the use found taken is put right
};

struct RowCase {
  const char* name;
  Held held;
  ObjectAccess first;
  int traits;
  // What the use answers, on how many objects it ran, and what the owner did.
  ObjectAccess answer;
  int runs;
  int madeAnew;
  bool keptOld;
  int letGo;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class RuleTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(RuleTable, IsCarriedOutRowByRow) {
  const RowCase& c = GetParam();
  RecordingOwner owner;
  owner.missing = (c.traits & kNoneMade) != 0;
  owner.alone = (c.traits & kAlone) != 0;
  auto object = std::make_shared<TableObject>((c.traits & kSizeChanged) != 0);
  if ((c.traits & kRefusedLong) != 0) {
    object->Refused().since[1] = CoarseNanoseconds() - Nanoseconds(RecoveryRule::kHolderTakenForGone) - 1000000000;
  }
  const TableObject* const first = object.get();
  int runs = 0;
  const auto body = [&](TableObject& used, OutOfBounds& bad) {
    ++runs;
    if ((&used != first || owner.looked > 0) && (c.traits & kFailsAgain) == 0) return ObjectAccess::Done;
    if ((c.traits & kOutOfBounds) != 0) bad = {"the read index", 400};
    return c.first;
  };
  std::string whyMissing;
  EXPECT_EQ(RecoveryRule::Use(owner, c.held, object, true, body, whyMissing), c.answer);
  EXPECT_EQ(runs, c.runs);
  EXPECT_EQ(owner.madeAnew, c.madeAnew);
  EXPECT_EQ(owner.keptOld, c.keptOld);
  EXPECT_EQ(owner.letGo, c.letGo);
  if ((c.traits & kOutOfBounds) != 0) {
    EXPECT_NE(owner.lastWhy.find("the read index"), std::string::npos) << owner.lastWhy;
  }
}

constexpr auto kKept = Held::Kept;
constexpr auto kReplaced = Held::Replaced;
constexpr auto kDone = ObjectAccess::Done;
constexpr auto kDamaged = ObjectAccess::Damaged;
constexpr auto kCutShort = ObjectAccess::CutShort;
constexpr auto kLockTaken = ObjectAccess::LockTaken;

INSTANTIATE_TEST_SUITE_P(
    Table, RuleTable,
    ::testing::Values(
        // name, held, first answer, traits: answer, runs, made anew, the old one kept, let go
        RowCase{"Done", kKept, kDone, 0, kDone, 1, 0, false, 0},
        RowCase{"DoneReplaced", kReplaced, kDone, 0, kDone, 1, 0, false, 0},
        RowCase{"DoneOutOfBounds", kKept, kDone, kOutOfBounds, kDone, 1, 1, false, 0},
        RowCase{"DoneOutOfBoundsReplaced", kReplaced, kDone, kOutOfBounds, kDone, 1, 0, false, 1},
        RowCase{"OutOfBounds", kKept, kDamaged, kOutOfBounds, kDone, 2, 1, false, 0},
        RowCase{"OutOfBoundsReplaced", kReplaced, kDamaged, kOutOfBounds, kDamaged, 1, 0, false, 1},
        RowCase{"OutOfBoundsAgainOnTheNew", kKept, kDamaged, kOutOfBounds | kFailsAgain, kDamaged, 2, 2, false, 0},
        RowCase{"OutOfBoundsAndNoneMade", kKept, kDamaged, kOutOfBounds | kNoneMade, ObjectAccess::Missing, 1, 1, false,
                0},
        RowCase{"CutShortAsItsSizeChanged", kKept, kCutShort, kSizeChanged, kDone, 2, 1, false, 0},
        RowCase{"CutShortReplaced", kReplaced, kCutShort, kSizeChanged, kCutShort, 1, 0, false, 1},
        RowCase{"LockLeftTakenAlone", kKept, kLockTaken, kAlone, kDone, 2, 0, false, 0},
        RowCase{"LockLeftTakenAloneReplaced", kReplaced, kLockTaken, kAlone, kDone, 2, 0, false, 0},
        RowCase{"LockLeftTakenAloneAndTakenAgain", kKept, kLockTaken, kAlone | kFailsAgain, kLockTaken, 2, 0, false,
                0},
        RowCase{"LockTaken", kKept, kLockTaken, 0, kLockTaken, 1, 0, false, 0},
        RowCase{"LockTakenReplaced", kReplaced, kLockTaken, 0, kLockTaken, 1, 0, false, 0},
        RowCase{"LockTakenFor30s", kKept, kLockTaken, kRefusedLong, kDone, 2, 1, true, 0},
        RowCase{"LockTakenFor30sReplaced", kReplaced, kLockTaken, kRefusedLong, kLockTaken, 1, 0, false, 0},
        RowCase{"LockTakenFor30sAndNoneMade", kKept, kLockTaken, kRefusedLong | kNoneMade, kLockTaken, 1, 1, true, 0},
        RowCase{"NoRoom", kKept, ObjectAccess::NoRoom, 0, ObjectAccess::NoRoom, 1, 0, false, 0},
        RowCase{"Missing", kKept, ObjectAccess::Missing, 0, ObjectAccess::Missing, 1, 0, false, 0}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

}  // namespace
