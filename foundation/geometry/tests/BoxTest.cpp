/*
 * Pins down how the space box and the plane box grow, measure, inflate, clip, transform and print,
 * and what they do while unset. Results are mostly compared exactly; a tolerance comes in where a
 * rotation rounds. The table-driven tests set up fresh working values for each case, so no case
 * depends on the one before, whereas the growth tests build up one box step by step and their
 * order matters.
 */
#include <cfloat>
#include <type_traits>

#include <gtest/gtest.h>

#include "foundation/geometry/geBox2.h"
#include "foundation/geometry/geBox3.h"
#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"

// Two corners of three doubles, 6 * 8 = 48 bytes. A further data member, a virtual function or a
// hand-written copy constructor stops the build here.
static_assert(std::is_trivially_copyable_v<geBox3> && sizeof(geBox3) == 48);
static_assert(std::is_trivially_copyable_v<geBox2> && sizeof(geBox2) == 32);

namespace {

// Shared and const, so a test that inflates or transforms one works on a copy.
const geBox3 kUnit({0, 0, 0}, {1, 1, 1});
const geBox3 kTwo({0, 0, 0}, {2, 2, 2});

// Compares corner by corner, so that a failure tells which one is wrong; neither check ends the
// test, so both can report.
void ExpectBox(const geBox3& box, const gePoint3& min, const gePoint3& max) {
  EXPECT_EQ(box.GetMin(), min);
  EXPECT_EQ(box.GetMax(), max);
}

TEST(Box3, GrowsPointByPoint) {
  geBox3 box;
  EXPECT_FALSE(box.IsValid());
  EXPECT_TRUE(box.IsInvalid());
  // The first point becomes both corners, which makes a valid box of no extent.
  box.Expand(1, 2, 3);
  ExpectBox(box, {1, 2, 3}, {1, 2, 3});
  EXPECT_EQ(box.GetWidth(), 0);
  // Only the bounds the point passes are moved: x goes down to 0 and y up to 5, while z stays at
  // 3.
  box.Expand(gePoint3(0, 5, 3));
  ExpectBox(box, {0, 2, 3}, {1, 5, 3});
  // An unset box must add nothing. If its DBL_MAX bounds took part, the maximum corner would jump
  // to DBL_MAX.
  box.Expand(geBox3());
  ExpectBox(box, {0, 2, 3}, {1, 5, 3});
  box.Expand(geBox3({-1, 0, 0}, {0, 0, 9}));
  ExpectBox(box, {-1, 0, 0}, {1, 5, 9});
  box.Reset();
  EXPECT_EQ(box, geBox3());
  // The two-corner constructor sorts each axis by itself: x and z are exchanged here, y is already
  // in order.
  ExpectBox(geBox3({4, 0, 1}, {2, 3, -1}), {2, 0, -1}, {4, 3, 1});
}

// A width of 0 can mean a flat box or an unset one, so callers need IsValid to tell them apart.
TEST(Box3, ExtentsAreZeroUnlessEveryBoundIsSet) {
  const geBox3 box({0, 0, 0}, {1, 2, 3});
  EXPECT_EQ(box.GetWidth(), 1);
  EXPECT_EQ(box.GetHeight(), 2);
  EXPECT_EQ(box.GetDepth(), 3);
  const geBox3 empty;
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 0);
  EXPECT_EQ(empty.GetDepth(), 0);
  geBox2 xy;
  // DBL_MAX leaves just the upper y unset. The width must still be 0 and not 5, because an extent
  // depends on all the bounds and not only on those of its own axis.
  xy.Set(0, 0, 5, DBL_MAX);
  const geBox3 partly(xy, 0, 1);
  EXPECT_FALSE(partly.IsValid());
  EXPECT_EQ(partly.GetWidth(), 0) << "one bound unset";
  EXPECT_EQ(partly.GetDepth(), 0);
}

TEST(Box3, CornersCentreAndPlaneBox) {
  const geBox3 box({0, 0, 0}, {1, 2, 3});
  gePoint3 corners[8];
  box.GetCorners(corners);
  // Round the lower z face from the minimum corner, x first, then the same round at the upper z,
  // so corner i + 4 lies directly above corner i.
  const gePoint3 expected[8] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                                {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << i;
  EXPECT_EQ(box.GetCorner1(), expected[1]);
  EXPECT_EQ(box.GetCorner7(), expected[7]);
  EXPECT_EQ(box.GetCentre(), gePoint3(0.5, 1, 1.5));
  EXPECT_FALSE(geBox3().GetCentre().IsValid());
  geBox2 xy;
  ASSERT_TRUE(box.GetXYBox(xy));
  EXPECT_EQ(xy, geBox2::FromCorners({0, 0}, {1, 2}));
  // The failed call still writes its argument: xy held a valid box and comes back unset.
  EXPECT_FALSE(geBox3().GetXYBox(xy));
  EXPECT_FALSE(xy.IsValid());
  EXPECT_EQ(geBox3(geBox2::FromCorners({0, 0}, {1, 2}), 3, 4), geBox3({0, 0, 3}, {1, 2, 4}));
  EXPECT_FALSE(geBox3(geBox2(), 3, 4).IsValid());
}

// Each amount moves both bounds of its axis, so the extent changes by twice as much: 2 inflated by
// 1 becomes 4. An axis may shrink to nothing but not beyond, and a refused call leaves the box as
// it was.
TEST(Box3, Inflate) {
  struct Case {
    geBox3 box;
    double dx, dy, dz;
    bool result;
    geBox3 after;
  };
  // Long in x only, so x can shrink by an amount the other axes can't. In the last case x would
  // keep 4 - 2 = 2, but z would come to 1 - 1.5 = -0.5, so x must not move either.
  const geBox3 slab({0, 0, 0}, {4, 1, 1});
  const Case cases[] = {
      {kTwo, 1, 1, 1, true, geBox3({-1, -1, -1}, {3, 3, 3})},
      {kTwo, -1, -1, -1, true, geBox3({1, 1, 1}, {1, 1, 1})},  // down to no extent
      {kTwo, -1.5, -1.5, -1.5, false, kTwo},
      {slab, -1, 0.5, 0, true, geBox3({1, -0.5, 0}, {3, 1.5, 1})},
      {slab, 0, -1, 0, false, slab},
      {slab, -1, 0, -0.75, false, slab},  // every check before any change
  };
  for (const Case& c : cases) {
    geBox3 box = c.box;
    EXPECT_EQ(box.Inflate(c.dx, c.dy, c.dz), c.result);
    EXPECT_EQ(box, c.after);
  }
  geBox3 box = kTwo;
  EXPECT_TRUE(box.Inflate(1));
  EXPECT_EQ(box, geBox3({-1, -1, -1}, {3, 3, 3}));
  EXPECT_FALSE(kTwo.IsNear(box, 0.5));
  box = kTwo;
  EXPECT_FALSE(box.Inflate(-1.5));
  EXPECT_EQ(box, kTwo);
  geBox3 empty;
  // An unset box can't be inflated, even by a positive amount.
  EXPECT_FALSE(empty.Inflate(1));
  EXPECT_FALSE(empty.Inflate(1, 1, 1));
}

TEST(Box3, PointAndBoxTests) {
  // This point lies on the face x = 2. The tolerance moves the limit out to 2.1, which lets the
  // strict test pass as well.
  EXPECT_TRUE(kTwo.Contains({2, 0, 0}, 0));
  EXPECT_FALSE(kTwo.ContainsStrictly({2, 0, 0}, 0));
  EXPECT_TRUE(kTwo.Contains({2, 0, 0}, 0.1));
  EXPECT_TRUE(kTwo.ContainsStrictly({2, 0, 0}, 0.1));
  EXPECT_FALSE(kTwo.Contains({2.2, 0, 0}, 0.1));
  EXPECT_FALSE(geBox3().Contains({0, 0, 0}, 1));
  // Shares only the face x = 1 with kUnit. The flag decides whether touching counts; a tolerance
  // above 0 makes the boxes overlap without it.
  const geBox3 next({1, 0, 0}, {2, 1, 1});
  EXPECT_TRUE(kUnit.Overlaps(next, true, 0));
  EXPECT_FALSE(kUnit.Overlaps(next, false, 0));
  EXPECT_TRUE(kUnit.Overlaps(next, false, 0.01));
  // The gap in z is 0.5, more than the tolerance bridges.
  EXPECT_FALSE(kUnit.Overlaps(geBox3({0, 0, 1.5}, {1, 1, 2}), true, 0.4));
  // In binary 1.1 - 1 comes out slightly above 0.1, hence the extra 1e-12.
  EXPECT_TRUE(kUnit.IsNear(geBox3({0, 0, 0}, {1, 1, 1.1}), 0.1 + 1e-12));
  EXPECT_FALSE(kUnit.IsNear(geBox3({0, 0, 0}, {1, 1, 1.2}), 0.1));
  // Two unset boxes are equal under ==, yet never count as near here.
  EXPECT_FALSE(geBox3().IsNear(geBox3(), 1));
}

// The direction carries the length: the segment ends at origin + direction. From x = -1 with
// length 3 it ends at 2 and is cut to 0..1; from x = -3 with length 1 it ends at -2 and misses.
TEST(Box3, ClipSegment) {
  struct Case {
    gePoint3 origin;
    geVector3 direction;
    bool result;
    gePoint3 entry;
    gePoint3 exit;
  };
  const Case cases[] = {
      {{-1, 0.5, 0.5}, {3, 0, 0}, true, {0, 0.5, 0.5}, {1, 0.5, 0.5}},
      // Wholly inside: clipped to itself.
      {{0.2, 0.5, 0.5}, {0.5, 0, 0}, true, {0.2, 0.5, 0.5}, {0.7, 0.5, 0.5}},
      {{0.5, 0.5, 0.5}, {0, 0, 2}, true, {0.5, 0.5, 0.5}, {0.5, 0.5, 1}},
      {{-1, 2, 0.5}, {3, 0, 0}, false, {}, {}},
      {{-3, 0.5, 0.5}, {1, 0, 0}, false, {}, {}},  // stops short of the box
  };
  for (const Case& c : cases) {
    // Preloaded with a point outside kUnit, so that a miss which wrote to the outputs would show.
    gePoint3 entry(9, 9, 9);
    gePoint3 exit(9, 9, 9);
    EXPECT_EQ(kUnit.ClipSegment(c.origin, c.direction, entry, exit), c.result);
    EXPECT_EQ(entry, c.result ? c.entry : gePoint3(9, 9, 9));
    EXPECT_EQ(exit, c.result ? c.exit : gePoint3(9, 9, 9));
  }
}

TEST(Box3, TransformTakesTheBoundsOfTheCorners) {
  geBox3 box({0, 0, 0}, {2, 1, 1});
  // A quarter turn about z takes (x, y) to (-y, x), so x spans -1..0 and y 0..2. The sine and
  // cosine are rounded, hence the tolerance below.
  box.Transform(geMatrix4::rotation({0, 0, 1}, 90));
  EXPECT_TRUE(box.IsNear(geBox3({-1, 0, 0}, {0, 2, 1}), 1e-12));
  box = kUnit;
  // The scale acts first: 0..1 becomes 0..2 and is then shifted. In the other order the minimum
  // corner would be (2, 4, 6).
  box.Transform(geMatrix4::translation({1, 2, 3}).multiply(geMatrix4::scale({2, 2, 2})));
  EXPECT_EQ(box, geBox3({1, 2, 3}, {3, 4, 5}));
  geBox3 empty;
  empty.Transform(geMatrix4::identity());
  EXPECT_FALSE(empty.IsValid());
}

// Numbers keep six significant digits, so 1234567 and the length 1234566.5 print alike; a box
// can't be restored from its text.
TEST(Box3, TextForm) {
  EXPECT_EQ(geBox3({0, 0, 0}, {1, 2, 3}).ToString(),
            "From:    [ 0 , 0 , 0 ]\nTo  :    [ 1 , 2 , 3 ]\nLengths: [ 1 , 2 , 3 ]\n");
  EXPECT_EQ(geBox3({0.5, 0, 0}, {1234567, 2, 3}).ToString(),
            "From:    [ 0.5 , 0 , 0 ]\nTo  :    [ 1.23457e+06 , 2 , 3 ]\n"
            "Lengths: [ 1.23457e+06 , 2 , 3 ]\n");
  EXPECT_EQ(geBox3().ToString(),
            "From:    [ 1.79769e+308 , 1.79769e+308 , 1.79769e+308 ]\n"
            "To  :    [ 1.79769e+308 , 1.79769e+308 , 1.79769e+308 ]\n"
            "Lengths: [ 0 , 0 , 0 ]\n");
}

TEST(Box2, GrowsAndReportsWhetherItWasValid) {
  geBox2 box;
  EXPECT_FALSE(box.IsValid());
  // False tells that the box was unset before the call; the point is taken all the same.
  EXPECT_FALSE(box.Expand(1, 2));
  EXPECT_TRUE(box.Expand(-1, 5));
  EXPECT_EQ(box, geBox2::FromCorners({-1, 2}, {1, 5}));
  // Here false comes from the unset argument, although the box itself is valid and stays
  // unchanged.
  EXPECT_FALSE(box.Expand(geBox2()));
  EXPECT_TRUE(box.Expand(geBox2({3, 3}, {4, 4})));
  EXPECT_EQ(box, geBox2::FromCorners({-1, 2}, {4, 5}));
  EXPECT_EQ(geBox2({4, 0}, {2, 3}), geBox2::FromCorners({2, 0}, {4, 3}));
  // Unlike the constructor, FromCorners doesn't sort, so its caller must pass the minimum corner
  // first.
  const geBox2 unordered = geBox2::FromCorners({4, 0}, {2, 3});
  EXPECT_EQ(unordered.GetMinX(), 4) << "taken as passed";
  gePoint2 corners[4];
  geBox2::FromCorners({0, 0}, {1, 2}).GetCorners(corners);
  EXPECT_EQ(corners[1], gePoint2(1, 0));
  EXPECT_EQ(corners[3], gePoint2(0, 2));
  box.Reset();
  EXPECT_FALSE(box.IsValid());
}

TEST(Box2, IntersectionOfDisjointBoxesIsUnset) {
  const geBox2 unit = geBox2::FromCorners({0, 0}, {1, 1});
  EXPECT_FALSE(unit.Intersection(geBox2::FromCorners({2, 2}, {3, 3})).IsValid());
  // The boxes share 0.5..1 in x but nothing in y; one disjoint axis unsets the whole result.
  EXPECT_FALSE(unit.Intersection(geBox2::FromCorners({0.5, 2}, {3, 3})).IsValid());
  EXPECT_FALSE(unit.Intersection(geBox2()).IsValid());
  EXPECT_EQ(unit.Intersection(geBox2::FromCorners({0.5, -1}, {3, 0.5})),
            geBox2::FromCorners({0.5, 0}, {1, 0.5}));
  EXPECT_EQ(unit.Intersection(geBox2::FromCorners({1, 0}, {2, 1})),
            geBox2::FromCorners({1, 0}, {1, 1}))
      << "boxes that touch share their edge";
}

TEST(Box2, PointAndBoxTests) {
  const geBox2 unit = geBox2::FromCorners({0, 0}, {1, 1});
  EXPECT_TRUE(unit.Contains(geBox2::FromCorners({0, 0.5}, {1, 1})));
  EXPECT_FALSE(unit.Contains(geBox2::FromCorners({0, 0.5}, {1.1, 1})));
  EXPECT_TRUE(unit.Contains(gePoint2(1, 0), 0));
  EXPECT_FALSE(unit.ContainsStrictly(gePoint2(1, 0), 0));
  EXPECT_TRUE(unit.ContainsStrictly(gePoint2(1, 0), 0.1));
  EXPECT_TRUE(unit.IsOnEdgeLine({5, 0.05}, 0.05)) << "need not lie within the box's extent";
  EXPECT_FALSE(unit.IsOnEdgeLine({0.5, 0.5}, 0.1));
  const geBox2 next = geBox2::FromCorners({1, 0}, {2, 1});
  EXPECT_TRUE(unit.Overlaps(next, true, 0));
  EXPECT_FALSE(unit.Overlaps(next, false, 0));
  EXPECT_TRUE(unit.IsNear(geBox2::FromCorners({0.01, 0}, {1, 1}), 0.02));
  EXPECT_FALSE(unit.IsNear(unit, 0)) << "strictly nearer than the tolerance";
}

TEST(Box2, ClipSegmentAndRay) {
  const geBox2 unit = geBox2::FromCorners({0, 0}, {1, 1});
  struct Case {
    gePoint2 p0, p1;
    int result;
    gePoint2 entry, exit;
  };
  const gePoint2 untouched(9, 9);
  // The outputs are written only when the segment crosses, leaves or enters. Wholly inside, they
  // stay as they were, unlike with the space box, so the caller goes on with its own end points. A
  // point 1e-11 outside still counts as inside; one 0.1 outside is a miss.
  const Case cases[] = {
      {{-1, 0.5}, {2, 0.5}, geBox2::kClipCrosses, {0, 0.5}, {1, 0.5}},
      {{0.5, 0.5}, {2, 0.5}, geBox2::kClipLeaves, {0.5, 0.5}, {1, 0.5}},
      {{-1, 0.5}, {0.5, 0.5}, geBox2::kClipEnters, {0, 0.5}, {0.5, 0.5}},
      {{2, 2}, {3, 3}, geBox2::kClipMissed, untouched, untouched},
      {{0.2, 0.2}, {0.8, 0.3}, geBox2::kClipInside, untouched, untouched},
      {{1.00000000001, 0.5}, {1.00000000001, 0.5}, geBox2::kClipInside, untouched, untouched},
      {{1.1, 0.5}, {1.1, 0.5}, geBox2::kClipMissed, untouched, untouched},
  };
  for (const Case& c : cases) {
    gePoint2 entry = untouched;
    gePoint2 exit = untouched;
    EXPECT_EQ(unit.ClipSegment(c.p0, c.p1, entry, exit), c.result);
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(exit, c.exit);
    gePoint2 rayEntry = untouched;
    gePoint2 rayExit = untouched;
    // ClipRay takes a direction in place of the end point, so p1 - p0 must give the same result
    // code and entry.
    EXPECT_EQ(unit.ClipRay(c.p0, c.p1 - c.p0, rayEntry, rayExit), c.result);
    EXPECT_EQ(rayEntry, c.entry);
  }
}

TEST(Box2, TransformTakesTheBoundsOfTheProjectiveImages) {
  geBox2 box = geBox2::FromCorners({0, 0}, {2, 1});
  // Scaling gives 0..4 by 0..3, and the shift by 1 then gives 1..5 by 1..4.
  EXPECT_TRUE(box.Transform(geMatrix3::translation2D({1, 1}) * geMatrix3::scale2D({2, 3})));
  EXPECT_EQ(box, geBox2::FromCorners({1, 1}, {5, 4}));
  geBox2 empty;
  EXPECT_FALSE(empty.Transform(geMatrix3::scale2D({2, 3})));
  EXPECT_FALSE(empty.IsValid());
}

}  // namespace
