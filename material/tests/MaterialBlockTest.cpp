// The material block's data: placement of the box, sides, limit planes, copying, comparison and
// the change signal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/geometry/geNumber.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialLengths.h"
#include "material/mcMaterialModes.h"
#include "material/tests/ChangeCounter.h"
#include "material/tests/LimitPlaneSwitch.h"
#include "material/tests/MaterialImages.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

const utUuid kA("aaaaaaaa-0000-4000-8000-000000000001");
const utUuid kB("bbbbbbbb-0000-4000-8000-000000000002");
const utUuid kC("cccccccc-0000-4000-8000-000000000003");
// A default-constructed identifier is nil.
const utUuid kNil;

geBox3 Box(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
  return geBox3(gePoint3(minX, minY, minZ), gePoint3(maxX, maxY, maxZ));
}

std::vector<utUuid> SideIds(const mcMaterialBlock& block) {
  std::vector<utUuid> ids;
  for (const auto& side : block.GetSides()) ids.push_back(side->GetId());
  return ids;
}

std::vector<int32_t> SideZOrigins(const mcMaterialBlock& block) {
  std::vector<int32_t> origins;
  for (const auto& side : block.GetSides()) origins.push_back(side->GetZOrigin());
  return origins;
}

TEST(MaterialBlock, NewBlock) {
  const mcMaterialBlock block;
  EXPECT_FALSE(block.IsInMM());
  // The box of a new block is not valid, yet the three sizes must read as 0 instead of depending
  // on its corners.
  EXPECT_FALSE(block.GetBlock().IsValid());
  EXPECT_EQ(block.GetWidth(), 0.0);
  EXPECT_EQ(block.GetHeight(), 0.0);
  EXPECT_EQ(block.GetThickness(), 0.0);
  EXPECT_EQ(block.GetXYOrigin(), 0);
  EXPECT_EQ(block.GetZOrigin(), 0);
  EXPECT_EQ(block.GetJobType(), 0);
  EXPECT_EQ(block.GetJobSideFlipTransform(), 0);
  EXPECT_TRUE(block.GetSides().empty());
  EXPECT_TRUE(block.GetActiveSide().IsNil());
  EXPECT_FALSE(block.GetRotaryData().HasData());
  EXPECT_EQ(block.GetRotaryData().GetLength(), 0.0);
  EXPECT_FALSE(block.IsRotaryMissing());
}

// The point is where the given XY origin of the box lies, so different pairs of origin and point
// can describe the same box.
struct PlacementCase {
  int32_t xyOrigin;
  gePoint2 point;
  int32_t zOrigin;
  geBox3 box;
};

// For Centre at (50, 25) and a size of 100 x 50 the minimum corner is (50 - 50, 25 - 25) = (0, 0).
// In Z a thickness of 10 gives -10 to 0 for Top, -5 to 5 for Middle and 0 to 10 for Bottom.
TEST(MaterialBlock, SetBlockPlacesTheBoxByBothOrigins) {
  const std::vector<PlacementCase> cases = {
      {mcXYOrigin::BottomLeft, {0, 0}, mcZOrigin::Top, Box(0, 0, -10, 100, 50, 0)},
      {mcXYOrigin::BottomRight, {100, 0}, mcZOrigin::Top, Box(0, 0, -10, 100, 50, 0)},
      {mcXYOrigin::TopRight, {100, 50}, mcZOrigin::Top, Box(0, 0, -10, 100, 50, 0)},
      {mcXYOrigin::TopLeft, {0, 50}, mcZOrigin::Top, Box(0, 0, -10, 100, 50, 0)},
      {mcXYOrigin::Centre, {50, 25}, mcZOrigin::Top, Box(0, 0, -10, 100, 50, 0)},
      {mcXYOrigin::TopRight, {100, 50}, mcZOrigin::Middle, Box(0, 0, -5, 100, 50, 5)},
      {mcXYOrigin::Centre, {0, 0}, mcZOrigin::Bottom, Box(-50, -25, 0, 50, 25, 10)},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "XY " << c.xyOrigin << ", Z " << c.zOrigin);
    mcMaterialBlock block;
    ChangeCounter changes(block);
    ASSERT_TRUE(block.SetBlock(true, 100, 50, 10, c.xyOrigin, c.point, c.zOrigin));
    EXPECT_EQ(block.GetBlock(), c.box);
    EXPECT_TRUE(block.IsInMM());
    EXPECT_EQ(block.GetXYOrigin(), c.xyOrigin);
    EXPECT_EQ(block.GetZOrigin(), c.zOrigin);
    EXPECT_EQ(changes.Take(), 1);
    const gePoint2 corner(block.GetBlock().GetMinX(), block.GetBlock().GetMinY());
    // The two conversions undo each other and use the XY origin the block has now: for TopRight
    // the corner (0, 0) gives (100, 50), and that point gives the corner back.
    EXPECT_EQ(block.GetOriginFromCorner(100, 50, corner), c.point);
    EXPECT_EQ(block.GetCornerFromOrigin(100, 50, c.point), corner);
  }
}

struct RefusedBlockCase {
  const char* name;
  double width, height, thickness;
  int32_t xyOrigin;
  gePoint2 point;
  int32_t zOrigin;
};

// A refused call must change nothing and signal nothing. NaN has cases of its own because a
// comparison such as "less than or equal to 0" is false for it.
TEST(MaterialBlock, SetBlockRefusesBadSizesModesAndPoints) {
  const gePoint2 p(0, 0);
  const std::vector<RefusedBlockCase> cases = {
      {"zero width", 0, 1, 1, 0, p, 0},
      {"negative height", 1, -1, 1, 0, p, 0},
      {"zero thickness", 1, 1, 0, 0, p, 0},
      {"NaN width", kNaN, 1, 1, 0, p, 0},
      {"infinite height", 1, kInfinity, 1, 0, p, 0},
      {"NaN thickness", 1, 1, kNaN, 0, p, 0},
      {"XY origin 5", 1, 1, 1, 5, p, 0},
      {"XY origin -1", 1, 1, 1, -1, p, 0},
      {"Z origin 3", 1, 1, 1, 0, p, 3},
      {"Z origin -1", 1, 1, 1, 0, p, -1},
      {"unset point", 1, 1, 1, 0, gePoint2(), 0},
      {"NaN point", 1, 1, 1, 0, {kNaN, 0.0}, 0},
  };
  for (const RefusedBlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    mcMaterialBlock block;
    // Units, sizes and origins differ from those of the refused calls, so a value taken over
    // before the refusal would change the stored image. The side is there to show that its Z
    // origin stays too.
    ASSERT_TRUE(block.SetBlock(false, 2, 3, 4, mcXYOrigin::TopLeft, {1, 1}, mcZOrigin::Middle));
    block.AddSide(kA);
    const ByteImage before = StoredBlock(block);
    ChangeCounter changes(block);
    EXPECT_FALSE(
        block.SetBlock(true, c.width, c.height, c.thickness, c.xyOrigin, c.point, c.zOrigin));
    EXPECT_EQ(StoredBlock(block), before);
    EXPECT_EQ(changes.Take(), 0);
  }
}

TEST(MaterialBlock, SetBlockGivesSidesANewZOriginOnly) {
  mcMaterialBlock block;
  block.AddSide(kA);
  block.AddSide(kB);
  // kB was added last and is active, so the block's own Z origin stays at Top (0).
  ASSERT_TRUE(block.SetSideZOrigin(kA, mcZOrigin::Middle));
  ASSERT_TRUE(block.SetBlock(false, 1, 1, 1, 0, {0, 0}, mcZOrigin::Top));
  EXPECT_EQ(SideZOrigins(block), (std::vector<int32_t>{1, 0})) << "Z origin kept: sides alone";
  // Here the block's Z origin really changes, from Top to Bottom, and every side takes the new
  // one, kA's own Middle included.
  ASSERT_TRUE(block.SetBlock(false, 1, 1, 1, 0, {0, 0}, mcZOrigin::Bottom));
  EXPECT_EQ(SideZOrigins(block), (std::vector<int32_t>{2, 2}));
}

// Replaces the Z range of a box and leaves X and Y alone: Middle with thickness 8 turns 3 to 6
// into -4 to 4. A box that is not valid must not become valid by it.
TEST(MaterialBlock, PlaceZRange) {
  geBox3 box = Box(1, 2, 3, 4, 5, 6);
  mcMaterialBlock::PlaceZRange(box, mcZOrigin::Middle, 8);
  EXPECT_EQ(box, Box(1, 2, -4, 4, 5, 4));
  mcMaterialBlock::PlaceZRange(box, 3, 2);
  EXPECT_EQ(box, Box(1, 2, -4, 4, 5, 4)) << "no range for an unknown mode";
  geBox3 empty;
  mcMaterialBlock::PlaceZRange(empty, mcZOrigin::Top, 2);
  EXPECT_FALSE(empty.IsValid());
}

TEST(MaterialBlock, JobTypes) {
  mcMaterialBlock block;
  // Validated before the job type changes, to show that SetRotary keeps the record while the other
  // two job types clear its has-data flag.
  block.GetRotaryData().Validate();
  block.SetRotary();
  EXPECT_EQ(block.GetJobType(), mcJobType::Rotary);
  EXPECT_TRUE(block.GetRotaryData().HasData()) << "kept";
  EXPECT_TRUE(block.SetDoubleSided(mcSideFlip::AboutY));
  EXPECT_EQ(block.GetJobType(), mcJobType::DoubleSided);
  EXPECT_EQ(block.GetJobSideFlipTransform(), mcSideFlip::AboutY);
  EXPECT_FALSE(block.GetRotaryData().HasData());
  // The valid flips are 0 and 1; a refused value leaves the earlier flip in place.
  EXPECT_FALSE(block.SetDoubleSided(2));
  EXPECT_FALSE(block.SetDoubleSided(-1));
  EXPECT_EQ(block.GetJobSideFlipTransform(), mcSideFlip::AboutY);
  // Valid once more, since SetDoubleSided cleared the flag and SetSingleSided would otherwise have
  // nothing to clear.
  block.GetRotaryData().Validate();
  block.SetSingleSided();
  EXPECT_EQ(block.GetJobType(), mcJobType::SingleSided);
  EXPECT_FALSE(block.GetRotaryData().HasData());
}

TEST(MaterialBlock, AddingSides) {
  mcMaterialBlock block;
  ChangeCounter changes(block);
  EXPECT_EQ(block.FindSide(kNil), nullptr);
  block.AddSide(kA);
  // Adding a known identifier creates no second side; the call just makes that side active.
  block.AddSide(kA);
  EXPECT_EQ(SideIds(block), std::vector<utUuid>{kA});
  EXPECT_EQ(block.GetActiveSide(), kA);
  block.AddSide(kNil);
  block.AddSide(kNil);
  EXPECT_EQ(SideIds(block), (std::vector<utUuid>{kA, kNil})) << "one nil side, however often";
  EXPECT_TRUE(block.GetActiveSide().IsNil());
  EXPECT_EQ(block.FindSide(kNil), nullptr) << "a nil identifier names no side";
  // AddSide emits no change signal, whether or not it adds a side.
  EXPECT_EQ(changes.Take(), 0);
}

// The sides before the update, the identifiers passed to it and the sides expected afterwards, in
// order.
struct UpdateCase {
  const char* name;
  std::vector<utUuid> before;
  std::vector<utUuid> ids;
  std::vector<utUuid> after;
};

// Sides not listed go, those that stay keep the block's order and new ones follow at the end: {kB,
// kA} updated with {kA, kB, kC} gives {kB, kA, kC}. An identifier listed twice gives one side, but
// every nil entry gives a side of its own.
TEST(MaterialBlock, UpdatingSides) {
  const std::vector<UpdateCase> cases = {
      {"listed twice", {kC, kA}, {kA, kA, kB}, {kA, kB}},
      {"order of the block kept", {kB, kA}, {kA, kB, kC}, {kB, kA, kC}},
      {"nil entries", {}, {kNil, kA, kNil}, {kNil, kA, kNil}},
      {"nil entries again", {kNil, kA, kNil}, {kNil, kA, kNil}, {kNil, kA, kNil}},
      {"fewer nil entries", {kNil, kA, kNil}, {kNil}, {kNil}},
      {"none", {kA, kNil}, {}, {}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    mcMaterialBlock block;
    block.UpdateSides(kNil, c.before);
    // Give every side data of its own to follow it.
    for (size_t i = 0; i < block.GetSides().size(); ++i) {
      // Set on the side itself, past the block, so the block's own Z origin and box do not follow.
      block.GetSides()[i]->SetZOrigin(static_cast<int32_t>(i % 3));
    }
    const std::vector<int32_t> origins = SideZOrigins(block);
    // The first argument becomes the active side even when no side has that identifier, as in the
    // cases that end with no sides or with a nil side alone.
    block.UpdateSides(kA, c.ids);
    EXPECT_EQ(SideIds(block), c.after);
    EXPECT_EQ(block.GetActiveSide(), kA);
    // A side that stays keeps its data.
    for (const auto& side : block.GetSides()) {
      // Nil sides cannot be told apart by identifier, so their data cannot be matched with the
      // earlier positions.
      if (side->GetId().IsNil()) continue;
      for (size_t i = 0; i < c.before.size(); ++i) {
        // Identifiers other than nil occur once in each list, so the position found here is also
        // the position of that side's Z origin in the saved list.
        if (c.before[i] == side->GetId()) {
          EXPECT_EQ(side->GetZOrigin(), origins[i]);
        }
      }
    }
  }
}

// The block and its active side share one Z origin: a change to the active side reaches the block,
// and choosing another active side brings that side's Z origin into the block.
TEST(MaterialBlock, NewSidesTakeTheBlocksZOriginAndTheActiveSideSetsIt) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 10, 10, 4, 0, {0, 0}, mcZOrigin::Middle));
  ChangeCounter changes(block);
  block.SetSides({kA, kB}, kB);
  EXPECT_EQ(SideZOrigins(block), (std::vector<int32_t>{1, 1}));
  ASSERT_TRUE(block.SetSideZOrigin(kA, mcZOrigin::Bottom));
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Middle) << "not the active side";
  // The count also covers SetSides, which therefore emits nothing. SetSideZOrigin signals even
  // when the side is not the active one.
  EXPECT_EQ(changes.Take(), 1);
  block.UpdateSides(kA, {kA, kB});
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Bottom) << "synchronised from the new active side";
  // The box moves with the Z origin: thickness 4 at Bottom is 0 to 4, where Middle had -2 to 2.
  EXPECT_EQ(block.GetBlock(), Box(0, 0, 0, 10, 10, 4));
  // UpdateSides emits no signal, although the block's Z origin and box have changed.
  EXPECT_EQ(changes.Take(), 0);
  EXPECT_EQ(block.GetSideZOrigin(kB), mcZOrigin::Middle);
  // Reading accepts any identifier: nil stands for the active side, and one that no side has falls
  // back to the block's Z origin.
  EXPECT_EQ(block.GetSideZOrigin(kNil), mcZOrigin::Bottom) << "the active side's";
  EXPECT_EQ(block.GetSideZOrigin(kC), mcZOrigin::Bottom) << "the block's";
}

TEST(MaterialBlock, SideZOriginChanges) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 10, 10, 4, 0, {0, 0}, mcZOrigin::Top));
  ChangeCounter changes(block);
  // With no sides the call succeeds and signals, but the block keeps its Z origin.
  EXPECT_TRUE(block.SetActiveSideZOrigin(mcZOrigin::Bottom)) << "without sides";
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Top);
  EXPECT_EQ(changes.Take(), 1);
  // Setting is stricter than reading: an unknown identifier is refused instead of falling back to
  // the block.
  EXPECT_FALSE(block.SetSideZOrigin(kA, mcZOrigin::Bottom)) << "no such side";
  EXPECT_FALSE(block.SetSideZOrigin(kNil, mcZOrigin::Bottom)) << "no active side";
  EXPECT_EQ(changes.Take(), 0);

  block.AddSide(kA);
  EXPECT_FALSE(block.SetActiveSideZOrigin(3));
  EXPECT_FALSE(block.SetSideZOrigin(kA, -1));
  EXPECT_EQ(changes.Take(), 0);
  // Nil means the active side here, so the block follows and its box is placed anew: thickness 4
  // at Middle is -2 to 2.
  EXPECT_TRUE(block.SetSideZOrigin(kNil, mcZOrigin::Middle));
  EXPECT_EQ(block.GetZOrigin(), mcZOrigin::Middle);
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -2, 10, 10, 2));
  EXPECT_TRUE(block.SetActiveSideZOrigin(mcZOrigin::Bottom));
  EXPECT_EQ(block.GetBlock(), Box(0, 0, 0, 10, 10, 4));
  // One signal for each of the two changes.
  EXPECT_EQ(changes.Take(), 2);
}

// Sides whose data tells them apart: Z origins 0, 1, 2 and limit planes 10, 20, 30.
void GiveSidesData(mcMaterialBlock& block) {
  // Needed because a limit plane is not stored while the feature is off. The feature is off again
  // on return, so the caller must not rely on a switch of its own.
  const LimitPlaneSwitch limitPlanes;
  for (size_t i = 0; i < block.GetSides().size(); ++i) {
    block.GetSides()[i]->SetZOrigin(static_cast<int32_t>(i));
    block.GetSides()[i]->SetLimitPlane(10.0 * (i + 1));
  }
}

std::vector<double> LimitPlanes(const mcMaterialBlock& block) {
  // Without the switch every limit plane would read as 0.
  const LimitPlaneSwitch limitPlanes;
  std::vector<double> planes;
  for (const auto& side : block.GetSides()) planes.push_back(side->GetLimitPlane());
  return planes;
}

// The signal count differs between cases: one side still gives a signal, although its data returns
// to where it was, while a block without sides gives none.
struct RotationCase {
  std::vector<utUuid> sides;
  std::vector<double> limitPlanes;
  int signals;
};

// The data moves one place towards the end and the last goes to the front: limit planes 10, 20, 30
// become 30, 10, 20, while the identifiers stay where they are.
TEST(MaterialBlock, RotatingSideData) {
  const std::vector<RotationCase> cases = {
      {{kA, kB, kC}, {30, 10, 20}, 1},
      {{kA, kB}, {20, 10}, 1},
      {{kA}, {10}, 1},
      {{}, {}, 0},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.sides.size());
    mcMaterialBlock block;
    block.UpdateSides(kNil, c.sides);
    GiveSidesData(block);
    ChangeCounter changes(block);
    block.RotateSideData();
    EXPECT_EQ(SideIds(block), c.sides) << "the identifiers stay";
    EXPECT_EQ(LimitPlanes(block), c.limitPlanes);
    EXPECT_EQ(changes.Take(), c.signals);
  }
}

TEST(MaterialBlock, LimitPlaneSwitch) {
  mcMaterialBlock block;
  block.AddSide(kA);
  // The setters return the side they found, even while the feature is off and the value is
  // dropped; an identifier that no side has gives nullptr.
  EXPECT_EQ(block.SetSideLimitPlane(kA, 4.5), block.FindSide(kA));
  EXPECT_EQ(block.SetSideUseLimitPlane(kA, true), block.FindSide(kA));
  EXPECT_EQ(block.SetSideLimitPlane(kB, 4.5), nullptr);
  {
    const LimitPlaneSwitch limitPlanes;
    EXPECT_EQ(block.GetSideLimitPlane(kA), 0.0) << "nothing stored while off";
    EXPECT_FALSE(block.GetSideUseLimitPlane(kA));
    block.SetSideLimitPlane(kA, 4.5);
    block.SetSideUseLimitPlane(kA, true);
    EXPECT_EQ(block.GetSideLimitPlane(kA), 4.5);
    EXPECT_TRUE(block.GetSideUseLimitPlane(kA));
    EXPECT_EQ(block.GetSideLimitPlane(kB), 0.0);
    // Nil does not stand for the active side here, unlike for the Z origin: kA is active and has
    // 4.5, yet the answer is 0.
    EXPECT_EQ(block.GetSideLimitPlane(kNil), 0.0);
  }
  EXPECT_EQ(block.GetSideLimitPlane(kA), 0.0) << "switched off";
  EXPECT_FALSE(block.GetSideUseLimitPlane(kA));
  // The side's own getter obeys the feature as well, so reading past the block does not reveal the
  // stored value.
  EXPECT_EQ(block.FindSide(kA)->GetLimitPlane(), 0.0);
}

struct ApproxCase {
  double a, b;
  bool equal;
};

// The tolerance grows with the values but does not shrink to nothing at zero: the limit lies
// between 7e-7 and 8e-7 at 0, between 1.3e-6 and 1.5e-6 at 1 and between 0.7 and 0.8 at a million.
// Equal infinities must match although their difference is NaN.
TEST(MaterialBlock, ApproximateEquality) {
  const std::vector<ApproxCase> cases = {
      {1.0, 1.0000013, true},
      {1.0, 1.0000015, false},
      {0.0, 7e-7, true},
      {0.0, 8e-7, false},
      {1e6, 1e6 + 0.7, true},
      {1e6, 1e6 + 0.8, false},
      {-5.0, -5.000004, true},
      {kNaN, kNaN, false},
      {kInfinity, kInfinity, true},
      {kInfinity, 1e300, false},
      {-kInfinity, kInfinity, false},
  };
  for (const ApproxCase& c : cases) {
    EXPECT_EQ(mcApproxEqual(c.a, c.b), c.equal) << c.a << " and " << c.b;
  }
}

// SidesAlike compares the sides of one block with each other, and no sides count as alike.
// SidesEqual compares the sides of two blocks and their active sides.
TEST(MaterialBlock, SidesAlikeAndEqual) {
  const LimitPlaneSwitch limitPlanes;
  mcMaterialBlock block;
  EXPECT_TRUE(block.SidesAlike());
  ASSERT_TRUE(block.SetBlock(false, 10, 10, 2, 0, {0, 0}, 0));
  block.SetSides({kA, kB}, kA);
  EXPECT_TRUE(block.SidesAlike());
  block.SetSideLimitPlane(kB, kNaN);
  EXPECT_FALSE(block.SidesAlike());
  block.SetSideLimitPlane(kA, kNaN);
  EXPECT_FALSE(block.SidesAlike()) << "a NaN never equals";
  block.SetSideLimitPlane(kA, 1.0);
  block.SetSideLimitPlane(kB, 1.0);
  EXPECT_TRUE(block.SidesAlike());

  mcMaterialBlock other;
  // Another place and a thickness that is off by 1e-7 must not make the sides differ.
  ASSERT_TRUE(other.SetBlock(false, 10, 10, 2.0000001, 0, {5, 5}, 0));
  other.SetSides({kB, kA}, kA);
  other.SetSideLimitPlane(kA, 1.0);
  other.SetSideLimitPlane(kB, 1.0);
  EXPECT_TRUE(block.SidesEqual(other)) << "by identifier, whatever the order";
  other.SetSideUseLimitPlane(kB, true);
  EXPECT_FALSE(block.SidesEqual(other));
  // Taken back, so that the active side is the difference left for the next check.
  other.SetSideUseLimitPlane(kB, false);
  other.SetSides({kB, kA}, kB);
  EXPECT_FALSE(block.SidesEqual(other)) << "another active side";
}

// A nil identifier cannot be looked up, so such sides are matched by their place in the list:
// {kNil, kA} against {kA, kNil} is unequal although both hold the same identifiers.
TEST(MaterialBlock, SidesWithNilIdentifiersCompareByPosition) {
  mcMaterialBlock block;
  block.SetSides({kNil, kA}, kA);
  mcMaterialBlock same;
  same.SetSides({kNil, kA}, kA);
  EXPECT_TRUE(block.SidesEqual(same));
  // Even a block compared with itself depends on this, because FindSide gives nullptr for its nil
  // side.
  EXPECT_TRUE(block.SidesEqual(block));
  mcMaterialBlock moved;
  moved.SetSides({kA, kNil}, kA);
  EXPECT_FALSE(block.SidesEqual(moved));
  same.GetSides()[0]->SetZOrigin(mcZOrigin::Bottom);
  EXPECT_FALSE(block.SidesEqual(same));
}

struct SameCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(mcMaterialBlock&);
  bool shallow;
  bool deep;
};

// Gives both blocks the same start, so that the change of a case is the one difference between
// them.
void Prepare(mcMaterialBlock& block) {
  block.SetBlock(true, 100, 50, 10, mcXYOrigin::Centre, {0, 0}, mcZOrigin::Top);
  block.SetSides({kA, kB}, kA);
}

// The shallow comparison looks at units, width, height, XY origin and job type; the deep one adds
// thickness, Z origin and sides. Where the box lies counts in neither.
TEST(MaterialBlock, IsSameAs) {
  const std::vector<SameCase> cases = {
      {"identical", [](mcMaterialBlock&) {}, true, true},
      {"elsewhere",
       [](mcMaterialBlock& b) {
         b.SetXYOrigin(mcXYOrigin::Centre, {300, -7});
       },
       true, true},
      {"a hair wider",
       [](mcMaterialBlock& b) {
         // Off by 0.00005 on 100, a ratio of 5e-7, which is within the tolerance of mcApproxEqual.
         // The origins 4 and 0 are Centre and Top as before, so the width alone differs.
         b.SetBlock(true, 100.00005, 50, 10, 4, {0, 0}, 0);
       },
       true, true},
      {"wider",
       [](mcMaterialBlock& b) {
         // A difference of 0.1 on 100 is far beyond the tolerance.
         b.SetBlock(true, 100.1, 50, 10, 4, {0, 0}, 0);
       },
       false, false},
      {"inches", [](mcMaterialBlock& b) { b.SetInMM(false, false); }, false, false},
      {"another XY origin",
       [](mcMaterialBlock& b) {
         b.SetXYOrigin(0, {0, 0});
       },
       false, false},
      {"double-sided", [](mcMaterialBlock& b) { b.SetDoubleSided(); }, false, false},
      {"thicker", [](mcMaterialBlock& b) { b.SetThickness(11); }, true, false},
      {"another Z origin", [](mcMaterialBlock& b) { b.SetActiveSideZOrigin(1); }, true, false},
      {"another side",
       [](mcMaterialBlock& b) {
         b.SetSides({kA, kC}, kA);
       },
       true, false},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.name);
    mcMaterialBlock block;
    Prepare(block);
    mcMaterialBlock other;
    Prepare(other);
    c.change(other);
    EXPECT_EQ(block.IsSameAs(other, false), c.shallow);
    EXPECT_EQ(block.IsSameAs(other, true), c.deep);
  }
}

// Equality of rotary records requires data in both, so two rotary blocks with the same numbers are
// not the same until both records are validated.
TEST(MaterialBlock, RotaryBlocksAreSameOnlyWithEqualRotaryData) {
  mcMaterialBlock block;
  mcMaterialBlock other;
  for (mcMaterialBlock* b : {&block, &other}) {
    Prepare(*b);
    b->SetRotary();
    b->GetRotaryData().SetLength(100);
    b->GetRotaryData().SetDiameter(10);
  }
  EXPECT_FALSE(block.IsSameAs(other, false)) << "neither has rotary data";
  block.GetRotaryData().Validate();
  EXPECT_FALSE(block.IsSameAs(other, false)) << "one lacks rotary data";
  other.GetRotaryData().Validate();
  EXPECT_TRUE(block.IsSameAs(other, true));
  other.GetRotaryData().SetOrientation(mcRotaryOrientation::AlongY);
  EXPECT_FALSE(block.IsSameAs(other, false));
}

TEST(MaterialBlock, CopyFromCopiesPlacementAndOptionallySides) {
  // The limit plane of 2.5 is stored, copied and compared with the feature on; with it off both
  // blocks would read 0 and a lost value would not show.
  const LimitPlaneSwitch limitPlanes;
  mcMaterialBlock source;
  ASSERT_TRUE(source.SetBlock(true, 4, 5, 6, mcXYOrigin::TopRight, {4, 5}, mcZOrigin::Bottom));
  source.SetSides({kA, kB}, kB);
  source.SetSideLimitPlane(kA, 2.5);
  // Job type, flip and rotary length get values other than the defaults, so that the checks below
  // can show they stay behind.
  source.SetDoubleSided(mcSideFlip::AboutY);
  source.GetRotaryData().SetLength(9);

  mcMaterialBlock withSides;
  ChangeCounter changes(withSides);
  withSides.CopyFrom(source, true);
  EXPECT_EQ(changes.Take(), 1);
  EXPECT_EQ(withSides.GetBlock(), source.GetBlock());
  EXPECT_TRUE(withSides.IsInMM());
  EXPECT_EQ(withSides.GetXYOrigin(), mcXYOrigin::TopRight);
  EXPECT_EQ(withSides.GetZOrigin(), mcZOrigin::Bottom);
  EXPECT_EQ(withSides.GetActiveSide(), kB);
  EXPECT_TRUE(withSides.SidesEqual(source));
  EXPECT_NE(withSides.FindSide(kA), source.FindSide(kA)) << "no shared side objects";
  EXPECT_EQ(withSides.GetJobType(), mcJobType::SingleSided) << "not copied";
  EXPECT_EQ(withSides.GetJobSideFlipTransform(), 0);
  EXPECT_EQ(withSides.GetRotaryData().GetLength(), 0.0);

  mcMaterialBlock withoutSides;
  withoutSides.SetSides({kC}, kC);
  // The target keeps its side kC and its active side, but that side takes the copied Z origin,
  // Bottom, in place of the Top it was created with.
  withoutSides.CopyFrom(source, false);
  EXPECT_EQ(SideIds(withoutSides), std::vector<utUuid>{kC});
  EXPECT_EQ(withoutSides.GetActiveSide(), kC);
  EXPECT_EQ(SideZOrigins(withoutSides), std::vector<int32_t>{mcZOrigin::Bottom});
}

// Unlike CopyFrom, Assign also takes over job type, flip and rotary data, and still gives a single
// signal for all of it.
TEST(MaterialBlock, AssignEmitsOnceAndCopiesJobAndRotaryData) {
  mcMaterialBlock source;
  ASSERT_TRUE(source.SetBlock(false, 4, 5, 6, 0, {0, 0}, 0));
  ASSERT_TRUE(source.SetDoubleSided(mcSideFlip::AboutY));
  // The flip stays at AboutY when the job becomes rotary. SetDoubleSided has to come before the
  // record is validated, since it clears the has-data flag.
  source.SetRotary();
  mcRotaryMaterialData& rotary = source.GetRotaryData();
  rotary.SetLength(7);
  rotary.SetDiameter(2);
  rotary.SetOrientation(1);
  rotary.Validate();

  mcMaterialBlock target;
  ChangeCounter changes(target);
  target.Assign(source, true);
  EXPECT_EQ(changes.Take(), 1);
  // Can hold only if the has-data flag was copied too, because rotary blocks without data are
  // never the same.
  EXPECT_TRUE(target.IsSameAs(source, true));
  EXPECT_EQ(target.GetJobSideFlipTransform(), mcSideFlip::AboutY);
  EXPECT_EQ(target.GetRotaryData(), source.GetRotaryData());
  EXPECT_EQ(target.GetRotaryData().GetOrientation(), 1);
  target.SetBlock(false, 1, 1, 1, 0, {0, 0}, 0);
  EXPECT_EQ(changes.Take(), 1) << "emissions after the scope reach the slot again";
}

}  // namespace
