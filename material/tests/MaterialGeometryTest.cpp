// The material block's geometry: faces and depths, side boxes, origins, unit changes, thickness,
// rotary cylinders, raster grids and the side flip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"
#include "foundation/parameters/utParameterList.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialModes.h"
#include "material/tests/ChangeCounter.h"
#include "material/tests/LimitPlaneSwitch.h"
#include "material/tests/MaterialImages.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The double nearest to pi. Some widths below are compared exactly with 10 * kPi, so fewer digits
// would make those checks fail.
constexpr double kPi = 3.141592653589793;

const utUuid kA("aaaaaaaa-0000-4000-8000-000000000001");
const utUuid kB("bbbbbbbb-0000-4000-8000-000000000002");
// A default-constructed id, passed where no side is meant. What it selects depends on the method:
// GetSurfaceZ and GetBottomZ then use the block's own Z origin, while GetZBelowSurface,
// GetZAboveSurface and GetSideBlock use the active side's.
const utUuid kNil;

geBox3 Box(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
  return geBox3(gePoint3(minX, minY, minZ), gePoint3(maxX, maxY, maxZ));
}

// The expected values are absolute Z coordinates: the two faces, then the points 3 below and 5
// above the upper face.
struct FaceCase {
  int32_t zOrigin;
  double surface, bottom, below3, above5;
};

// The box is 10 thick throughout and only the zero point moves. For Middle the faces are at 5 and
// -5, so 3 below the surface is 5 - 3 = 2 and 5 above it is 10.
TEST(MaterialGeometry, FacesAndDepthsForEachZOrigin) {
  const std::vector<FaceCase> cases = {
      {mcZOrigin::Top, 0, -10, -3, 5},
      {mcZOrigin::Middle, 5, -5, 2, 10},
      {mcZOrigin::Bottom, 10, 0, 7, 15},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.zOrigin);
    mcMaterialBlock block;
    ASSERT_TRUE(block.SetBlock(false, 20, 20, 10, 0, {0, 0}, c.zOrigin));
    EXPECT_EQ(block.GetSurfaceZ(), c.surface);
    EXPECT_EQ(block.GetBottomZ(), c.bottom);
    EXPECT_EQ(block.GetZBelowSurface(3), c.below3);
    EXPECT_EQ(block.GetZAtDepth(3), c.below3);
    EXPECT_EQ(block.GetZAboveSurface(5), c.above5);
    EXPECT_EQ(block.GetBlock().GetMaxZ(), c.surface) << "the top face";
  }
}

TEST(MaterialGeometry, SideFormsChooseTheirZOrigin) {
  // Only an archive gives a block whose active side has another Z origin than the block.
  mcMaterialBlock block;
  // The block holds kB before the load. Afterwards kB is the active side although the archive
  // lists kA first, and the checks for "the active side" rely on that.
  block.AddSide(kB);
  LoadBlock(
      InchBlockImage(8, BoundsImage(0, 0, -10, 20, 20, 0), ModesImage(0, mcZOrigin::Top, 0, 0),
                     SidesImage({SideRecord(kA, mcZOrigin::Bottom, 0, false),
                                 SideRecord(kB, mcZOrigin::Middle, 0, false)}),
                     RotaryRecord(0, 0, 0, false)),
      block);
  ASSERT_EQ(block.GetActiveSide(), kB);
  // Without an id the block's own origin, Top, gives 0. The active side kB, with Middle, would
  // give 5.
  EXPECT_EQ(block.GetSurfaceZ(), 0);
  EXPECT_EQ(block.GetSurfaceZ(kA), 10);
  EXPECT_EQ(block.GetBottomZ(kA), 0);
  EXPECT_EQ(block.GetSurfaceZ(kNil), 0) << "the block's";
  EXPECT_EQ(block.GetBottomZ(kNil), -10);
  // Side kA measures from Bottom, so its surface is at the full thickness, 10, and 3 below it is
  // 7.
  EXPECT_EQ(block.GetZBelowSurface(kA, 3), 7);
  EXPECT_EQ(block.GetZBelowSurface(kNil, 3), 2) << "the active side's";
  EXPECT_EQ(block.GetZAtDepth(kA, 4), 6);
  EXPECT_EQ(block.GetZAboveSurface(kA, 1), 11);
  EXPECT_EQ(block.GetZAboveSurface(kNil, 1), 6);
  EXPECT_EQ(block.GetSideBlock(kA), Box(0, 0, 0, 20, 20, 10));
  EXPECT_EQ(block.GetSideBlock(kNil), Box(0, 0, -5, 20, 20, 5));
  EXPECT_EQ(block.GetSideBlockMin(kA), gePoint3(0, 0, 0));
  // A freshly created id belongs to no side and falls back to the block's box with z from -10. The
  // nil id differs: it gives the active side's box, which starts at -5.
  EXPECT_EQ(block.GetSideBlockMin(utUuid(utUuid::CreationTag())), gePoint3(0, 0, -10));
  EXPECT_EQ(block.GetBlockMin(), gePoint3(0, 0, -10));
}

TEST(MaterialGeometry, XYOriginPointAndMoves) {
  mcMaterialBlock block;
  // Without a box there is no origin point, and an XY origin cannot be set either, since there is
  // nothing to place.
  EXPECT_FALSE(block.GetXYOriginPoint().IsValid());
  EXPECT_FALSE(block.SetXYOrigin(mcXYOrigin::Centre, {0, 0}));
  ASSERT_TRUE(block.SetBlock(false, 100, 50, 10, mcXYOrigin::BottomLeft, {0, 0}, 0));
  EXPECT_EQ(block.GetXYOriginPoint(), gePoint2(0, 0));
  ChangeCounter changes(block);
  ASSERT_TRUE(block.SetXYOrigin(mcXYOrigin::Centre, {0, 0}));
  // The size stays 100 x 50 and the box moves so that the chosen point lands on the given
  // position: centred on 0, x runs from -50 to 50.
  EXPECT_EQ(block.GetBlock(), Box(-50, -25, -10, 50, 25, 0));
  EXPECT_EQ(block.GetXYOriginPoint(), gePoint2(0, 0));
  ASSERT_TRUE(block.SetXYOrigin(mcXYOrigin::TopRight, {10, 10}));
  // The top right corner lies at (10, 10), so the box starts at 10 - 100 = -90 and 10 - 50 = -40.
  EXPECT_EQ(block.GetBlock(), Box(-90, -40, -10, 10, 10, 0));
  EXPECT_FALSE(block.SetXYOrigin(7, {0, 0}));
  // The two accepted moves count, the refused mode 7 does not.
  EXPECT_EQ(changes.Take(), 2);
}

TEST(MaterialGeometry, Thickness) {
  mcMaterialBlock block;
  EXPECT_FALSE(block.SetThickness(2)) << "empty box";
  ASSERT_TRUE(block.SetBlock(false, 10, 10, 1, 0, {0, 0}, mcZOrigin::Top));
  block.AddSide(kA);
  // The side measures from Bottom, so that the new thickness must grow upwards from 0 below
  // instead of downwards from the top.
  ASSERT_TRUE(block.SetSideZOrigin(kA, mcZOrigin::Bottom));
  ChangeCounter changes(block);
  for (const double bad : {0.0, -1.0, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(block.SetThickness(bad)) << bad;
  }
  ASSERT_TRUE(block.SetThickness(4));
  EXPECT_EQ(block.GetBlock(), Box(0, 0, 0, 10, 10, 4)) << "placed for the active side";
  // Take also resets the count. A single change here means that the four refused values raised no
  // notification.
  EXPECT_EQ(changes.Take(), 1);
  block.SetRotary();
  // SetRotary alone does not mark the rotary data as present, and a rotary job in that state
  // refuses a thickness that would otherwise be valid.
  EXPECT_FALSE(block.SetThickness(5)) << "rotary job without rotary data";
  block.ClearBlock();
  EXPECT_FALSE(block.GetBlock().IsValid());
  // One notification for SetRotary, the refused thickness and ClearBlock taken together.
  EXPECT_EQ(changes.Take(), 1);
}

TEST(MaterialGeometry, UnitChangeConvertsEveryLengthTogether) {
  const LimitPlaneSwitch limitPlanes;
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 10, 10, 0.5, mcXYOrigin::BottomLeft, {0, 0}, 0));
  block.AddSide(kA);
  block.SetSideLimitPlane(kA, -0.25);
  block.SetRotary();
  block.GetRotaryData().SetLength(10);
  block.GetRotaryData().SetDiameter(2);
  ChangeCounter changes(block);

  // The second argument asks for conversion. All lengths are multiplied by 25.4 in one step:
  // thickness 0.5 becomes 12.7, the limit plane -0.25 becomes -6.35 and the diameter 2 becomes
  // 50.8. Listeners hear of it once, when everything already agrees.
  block.SetInMM(true, true);
  EXPECT_TRUE(block.IsInMM());
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -12.7, 254, 254, 0));
  EXPECT_EQ(block.GetSideLimitPlane(kA), -6.35);
  EXPECT_EQ(block.GetRotaryData().GetLength(), 254);
  EXPECT_EQ(block.GetRotaryData().GetDiameter(), 50.8);
  EXPECT_EQ(changes.Take(), 1);

  block.SetInMM(true, true);
  EXPECT_EQ(changes.Take(), 0) << "already in millimetres";
  block.SetInMM(false, true);
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -0.5, 10, 10, 0)) << "back exactly";
  EXPECT_EQ(block.GetSideLimitPlane(kA), -0.25);
  EXPECT_EQ(block.GetRotaryData().GetLength(), 10);
  EXPECT_EQ(block.GetRotaryData().GetDiameter(), 2);
  EXPECT_EQ(changes.Take(), 1);

  // Without conversion the numbers stay and only their unit changes. No notification is raised, so
  // a listener does not learn of this switch.
  block.SetInMM(true, false);
  EXPECT_TRUE(block.IsInMM());
  EXPECT_EQ(block.GetBlock(), Box(0, 0, -0.5, 10, 10, 0)) << "only the flag";
  EXPECT_EQ(changes.Take(), 0);
}

TEST(MaterialGeometry, UnitChangeScalesAboutTheXYOrigin) {
  mcMaterialBlock block;
  // Centred at x = 254 mm and 254 mm wide, the box runs from 127 to 381. The origin point is
  // converted to 10 inches and the 10 inch width is laid around it, giving 5 to 15.
  ASSERT_TRUE(block.SetBlock(true, 254, 127, 25.4, mcXYOrigin::Centre, {254, 0}, 0));
  block.SetInMM(false, true);
  EXPECT_EQ(block.GetBlock(), Box(5, -2.5, -1, 15, 2.5, 0));
  EXPECT_EQ(block.GetXYOriginPoint(), gePoint2(10, 0));
}

TEST(MaterialGeometry, UnitChangeOfAnEmptyBoxConvertsTheOtherLengths) {
  mcMaterialBlock block;
  block.GetRotaryData().SetLength(2);
  ChangeCounter changes(block);
  // A missing box does not stop the conversion: the flag changes, the rotary length goes from 2 to
  // 50.8, and one notification follows.
  block.SetInMM(true, true);
  EXPECT_TRUE(block.IsInMM());
  EXPECT_FALSE(block.GetBlock().IsValid());
  EXPECT_EQ(block.GetRotaryData().GetLength(), 50.8);
  EXPECT_EQ(changes.Take(), 1);
}

TEST(MaterialGeometry, UnitChangeOfABoxWithoutWidthChangesNothing) {
  // Only an archive can hold such a box.
  mcMaterialBlock block;
  LoadBlock(InchBlockImage(8, BoundsImage(3, 0, -1, 3, 10, 0), ModesImage(0, 0, 0, 0),
                           SidesImage({}), RotaryRecord(4, 1, 0, true)),
            block);
  // Comparing the stored bytes covers everything the block writes, including the rotary length and
  // diameter. A refused conversion must not leave some lengths in the new unit and others in the
  // old one.
  const ByteImage before = StoredBlock(block);
  ChangeCounter changes(block);
  block.SetInMM(true, true);
  EXPECT_FALSE(block.IsInMM());
  EXPECT_EQ(StoredBlock(block), before);
  EXPECT_EQ(changes.Take(), 0);
}

TEST(MaterialGeometry, RotaryDiameter) {
  mcMaterialBlock block;
  block.GetRotaryData().SetLength(100);
  // Marks the rotary data as present, so the refusal that follows is due to the empty box alone.
  block.GetRotaryData().Validate();
  EXPECT_FALSE(block.SetRotaryDiameter(20)) << "empty box";
  ASSERT_TRUE(block.SetBlock(false, 1, 1, 1, mcXYOrigin::BottomLeft, {3, 4}, mcZOrigin::Top));
  ChangeCounter changes(block);
  ASSERT_TRUE(block.SetRotaryDiameter(20));
  // The box becomes the unrolled cylinder: the length 100 along the axis, the circumference 20 *
  // pi = 62.83 across it, and the radius 10 as thickness. The old 1 x 1 x 1 size is lost.
  EXPECT_EQ(block.GetWidth(), 100);
  EXPECT_EQ(block.GetHeight(), 62.83185307179586);
  EXPECT_EQ(block.GetThickness(), 10);
  EXPECT_EQ(block.GetXYOriginPoint(), gePoint2(3, 4)) << "kept";
  EXPECT_EQ(block.GetRotaryData().GetDiameter(), 20);
  EXPECT_EQ(changes.Take(), 1);

  // Turning the axis swaps the two: the circumference now becomes the width and the length the
  // height.
  block.GetRotaryData().SetOrientation(mcRotaryOrientation::AlongY);
  ASSERT_TRUE(block.SetRotaryDiameter(10));
  EXPECT_EQ(block.GetWidth(), 10 * kPi);
  EXPECT_EQ(block.GetHeight(), 100);

  // The diameter 30 is valid in itself, but the zero length would make a box without a side. The
  // earlier diameter 10 must come back, or the rotary data would no longer match the box.
  block.GetRotaryData().SetLength(0);
  EXPECT_FALSE(block.SetRotaryDiameter(30)) << "no length: refused by the box";
  EXPECT_EQ(block.GetRotaryData().GetDiameter(), 10) << "taken back";
  for (const double bad : {0.0, -2.0, kNaN}) {
    // Called again on each pass, because a refused diameter clears the mark. Without it, the check
    // two lines on would pass from the second value onwards whatever the call did.
    block.GetRotaryData().Validate();
    EXPECT_FALSE(block.SetRotaryDiameter(bad));
    EXPECT_FALSE(block.GetRotaryData().HasData());
  }
  // This is the accepted diameter 10. Neither the refused calls nor the direct edits through
  // GetRotaryData add to the count.
  EXPECT_EQ(changes.Take(), 1);
}

// A block read from an archive of version 7, which holds no rotary record: 100 x 50 x 5.
void LoadWithoutRotaryRecord(mcMaterialBlock& block) {
  LoadBlock(InchBlockImage(7, BoundsImage(0, 0, -5, 100, 50, 0), ModesImage(0, 0, 0, 0),
                           SidesImage({}), {}),
            block);
  // A fatal assertion in a helper returns from the helper only; the calling test carries on after
  // a failure here.
  ASSERT_TRUE(block.IsRotaryMissing());
}

void AddWrappedParameters(utParameterList& parameters, bool alongX) {
  // The name is in capitals here and written luaWrappedCylinderAlongXAxis in the incomplete list
  // further down. Rebuilding the cylinder from this list depends on names matching without regard
  // to case.
  parameters.SetBool(L"LUAWRAPPEDCYLINDERALONGXAXIS", alongX);
  parameters.SetBool(L"luaWrappingIsSpiral", false);
  parameters.SetDouble(L"luaWrappedNumRevolutions", 1.0);
}

TEST(MaterialGeometry, WrappedRotaryPropertiesRebuildTheCylinder) {
  for (const bool alongX : {true, false}) {
    SCOPED_TRACE(alongX);
    mcMaterialBlock block;
    LoadWithoutRotaryRecord(block);
    utParameterList parameters;
    AddWrappedParameters(parameters, alongX);
    ChangeCounter changes(block);
    block.ApplyWrappedRotaryProperties(parameters);
    const mcRotaryMaterialData& rotary = block.GetRotaryData();
    EXPECT_EQ(block.GetJobType(), mcJobType::Rotary);
    EXPECT_TRUE(rotary.HasData());
    // The box side along the axis gives the length, 100 or 50. The diameter is twice the
    // thickness, 2 * 5 = 10, and does not come from the other side of the box.
    EXPECT_EQ(rotary.GetLength(), alongX ? 100 : 50);
    EXPECT_EQ(rotary.GetDiameter(), 10);
    EXPECT_EQ(rotary.GetOrientation(), alongX ? 0 : 1);
    // The side across the axis is replaced by the circumference, 10 * pi = 31.4, whatever it
    // measured before.
    EXPECT_EQ(block.GetWidth(), alongX ? 100 : 10 * kPi);
    EXPECT_EQ(block.GetHeight(), alongX ? 10 * kPi : 50);
    EXPECT_EQ(block.GetThickness(), 5);
    EXPECT_EQ(block.GetXYOriginPoint(), gePoint2(0, 0));
    EXPECT_TRUE(block.IsRotaryMissing()) << "left set";
    EXPECT_EQ(changes.Take(), 1);
  }
}

TEST(MaterialGeometry, WrappedRotaryPropertiesNeedAllThreeAndAnOldArchive) {
  utParameterList wrapped;
  AddWrappedParameters(wrapped, true);
  mcMaterialBlock current;
  ASSERT_TRUE(current.SetBlock(false, 100, 50, 5, 0, {0, 0}, 0));
  // The parameters are complete, but this block was not loaded from an archive lacking the rotary
  // record, so they are ignored.
  current.ApplyWrappedRotaryProperties(wrapped);
  EXPECT_EQ(current.GetJobType(), mcJobType::SingleSided) << "read from version 8 or new";

  mcMaterialBlock block;
  LoadWithoutRotaryRecord(block);
  utParameterList incomplete;
  incomplete.SetBool(L"luaWrappedCylinderAlongXAxis", true);
  incomplete.SetBool(L"luaWrappingIsSpiral", false);
  // The name is present, but an integer does not stand in for the double that is required, and the
  // whole set is then ignored.
  incomplete.SetInt(L"luaWrappedNumRevolutions", 1);  // of another type
  block.ApplyWrappedRotaryProperties(incomplete);
  EXPECT_EQ(block.GetJobType(), mcJobType::SingleSided);

  // Clearing the box leaves the block marked as lacking its rotary record, so the parameters still
  // apply: the job type changes although no cylinder can be built.
  block.ClearBlock();
  ChangeCounter changes(block);
  block.ApplyWrappedRotaryProperties(wrapped);
  EXPECT_EQ(block.GetJobType(), mcJobType::Rotary);
  EXPECT_FALSE(block.GetRotaryData().HasData()) << "no cylinder in an empty box";
  EXPECT_EQ(changes.Take(), 1);
}

struct GridCase {
  const char* name;
  int32_t budget;
  int32_t border;
  int32_t cellsX, cellsY;
  int32_t borderCells;
};

// The cell size is sqrt(area / budget), with budgets under 50000 raised to that. For 200 x 100
// this is sqrt(20000 / 50000) = 0.632, giving 316 x 158 cells. The border adds cells on both
// sides, 316 + 2 * 5 = 326, and is held between 0 and 100.
TEST(MaterialGeometry, RasterGridTable) {
  const std::vector<GridCase> cases = {
      {"the least budget", 1000, 0, 316, 158, 0},
      {"a budget below the least", 1, -3, 316, 158, 0},
      {"a larger budget", 200000, 0, 632, 316, 0},
      {"border", 1000, 5, 326, 168, 5},
      {"border above 100", 1000, 500, 516, 358, 100},
  };
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 200, 100, 10, 0, {0, 0}, 0));
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t cellsX = -1;
    int32_t cellsY = -1;
    // The box is both input and output. It must be empty at the start of each case, because a
    // valid one would be used in place of the block's.
    geBox3 box;
    ASSERT_TRUE(block.GetRasterGrid(c.budget, c.border, cellsX, cellsY, box, kNil));
    EXPECT_EQ(cellsX, c.cellsX);
    EXPECT_EQ(cellsY, c.cellsY);
    // The same cell size written another way: the factor 2 is the 200 : 100 ratio of the sides.
    const double cell = 200 / std::sqrt(std::max(c.budget, 50000) * 2.0);
    const double margin = c.borderCells * cell;
    EXPECT_NEAR(box.GetMinX(), -margin, 1e-9);
    EXPECT_NEAR(box.GetMaxY(), 100 + margin, 1e-9);
    // The border widens the box in x and y only.
    EXPECT_EQ(box.GetMinZ(), -10);
  }
}

TEST(MaterialGeometry, RasterGridOverAGivenBoxOrTheSidesBox) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 200, 100, 10, 0, {0, 0}, mcZOrigin::Top));
  block.AddSide(kA);
  ASSERT_TRUE(block.SetSideZOrigin(kA, mcZOrigin::Bottom));
  block.AddSide(kB);
  ASSERT_TRUE(block.SetSideZOrigin(kB, mcZOrigin::Top));
  int32_t cellsX = 0;
  int32_t cellsY = 0;
  geBox3 box;
  ASSERT_TRUE(block.GetRasterGrid(1000, 0, cellsX, cellsY, box, kA));
  EXPECT_EQ(box, Box(0, 0, 0, 200, 100, 10)) << "the side's z range";
  geBox3 given = Box(0, 0, 0, 10, 10, 1);
  ASSERT_TRUE(block.GetRasterGrid(50000, 0, cellsX, cellsY, given, kA));
  // sqrt(50000) = 223.6 cells fit along each side of a square, so the count is rounded to the
  // nearest whole number and not cut off.
  EXPECT_EQ(cellsX, 224);
  EXPECT_EQ(cellsY, 224);
}

TEST(MaterialGeometry, RasterGridRefusals) {
  mcMaterialBlock empty;
  int32_t cellsX = -1;
  int32_t cellsY = -1;
  geBox3 box;
  EXPECT_FALSE(empty.GetRasterGrid(1000, 0, cellsX, cellsY, box, kNil));
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 200, 100, 10, 0, {0, 0}, 0));
  const std::vector<geBox3> boxes = {
      Box(0, 0, 0, 0, 10, 1),       // no width
      Box(0, 0, 0, 10, 0, 1),       // no height
      Box(0, 0, 0, 1e12, 1e-3, 1),  // too many cells across
  };
  for (const geBox3& given : boxes) {
    geBox3 copy = given;
    EXPECT_FALSE(block.GetRasterGrid(1000, 0, cellsX, cellsY, copy, kNil)) << given.ToString();
    EXPECT_EQ(copy, given) << "untouched";
  }
  // Zero is refused outright, whereas a budget of 1 is raised to the least one.
  EXPECT_FALSE(block.GetRasterGrid(0, 0, cellsX, cellsY, box, kNil)) << "no budget";
  EXPECT_FALSE(box.IsValid());
  // The counts still hold their starting values after all the refusals, so a failed call writes to
  // none of its outputs.
  EXPECT_EQ(cellsX, -1);
  EXPECT_EQ(cellsY, -1);
}

gePoint2 Apply(const geMatrix4& m, double x, double y) { return m * gePoint2(x, y); }

TEST(MaterialGeometry, SideFlipTransforms) {
  const geMatrix4 identity = geMatrix4::identity();
  const std::vector<gePoint2> points = {{10, 5}, {0, 0}, {-3, 7.5}};
  for (const gePoint2& p : points) {
    // A flip about X mirrors y at the centre's y and leaves x alone: with the centre at 25, y = 5
    // goes to 50 - 5 = 45.
    const gePoint2 aboutX = Apply(
        mcMaterialBlock::BuildSideFlipTransform(identity, mcSideFlip::AboutX, {50, 25}), p.x, p.y);
    EXPECT_NEAR(aboutX.x, p.x, 1e-12);
    EXPECT_NEAR(aboutX.y, 50 - p.y, 1e-12);
    const gePoint2 aboutY = Apply(
        mcMaterialBlock::BuildSideFlipTransform(identity, mcSideFlip::AboutY, {50, 25}), p.x, p.y);
    EXPECT_NEAR(aboutY.x, 100 - p.x, 1e-12);
    EXPECT_NEAR(aboutY.y, p.y, 1e-12);
    // A default-constructed centre means a flip about the origin, so y only changes its sign.
    const gePoint2 aboutOrigin =
        Apply(mcMaterialBlock::BuildSideFlipTransform(identity, mcSideFlip::AboutX, gePoint2()),
              p.x, p.y);
    EXPECT_NEAR(aboutOrigin.y, -p.y, 1e-12);
  }
  // The transform acts last: a shift by (1, 2) after the flip.
  const geMatrix4 shifted = mcMaterialBlock::BuildSideFlipTransform(
      geMatrix4::translation({1, 2, 0}), mcSideFlip::AboutX, gePoint2());
  // (10, 5) flips to (10, -5) and then shifts to (11, -3). In the other order the result would be
  // (11, -7).
  EXPECT_NEAR(Apply(shifted, 10, 5).x, 11, 1e-12);
  EXPECT_NEAR(Apply(shifted, 10, 5).y, -3, 1e-12);
}

TEST(MaterialGeometry, PlaneFormAndTheBlocksFlip) {
  mcMaterialBlock block;
  ASSERT_TRUE(block.SetBlock(false, 100, 50, 10, 0, {0, 0}, 0));
  ASSERT_TRUE(block.SetDoubleSided(mcSideFlip::AboutY));
  geMatrix3 identity;
  identity.SetIdentity();
  // The block supplies its own flip mode and the centre of its box, (50, 25), so x = 10 maps to
  // 100 - 10 = 90.
  const geMatrix3 flip = block.GetSideFlipTransform(identity);
  const gePoint2 image = flip.ApplyAffine2D({10, 5});
  EXPECT_NEAR(image.x, 90, 1e-12);
  EXPECT_NEAR(image.y, 5, 1e-12);
  // The last row must stay (0, 0, 1), which keeps the plane matrix affine.
  EXPECT_EQ(flip.Row(2), geVector3(0, 0, 1));
  // The shift by (7, -1) again acts after the flip: (10, 5) goes to (10, 45) and then to (17, 44).
  const geMatrix3 shift({1, 0, 7}, {0, 1, -1}, {0, 0, 1});
  const gePoint2 shifted =
      mcMaterialBlock::BuildSideFlipTransform(shift, mcSideFlip::AboutX, {50, 25})
          .ApplyAffine2D({10, 5});
  EXPECT_NEAR(shifted.x, 17, 1e-12);
  EXPECT_NEAR(shifted.y, 44, 1e-12);
}

}  // namespace
