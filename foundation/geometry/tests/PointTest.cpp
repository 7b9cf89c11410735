/*
 * Checks the plane and space points: the unset state, the arithmetic that keeps points and vectors
 * apart, and the interpolation and distance tests. The two types don't agree on everything, so a
 * rule seen on one need not hold for the other; infinite components are the case to watch.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <type_traits>

#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/gePoint3.h"

// Two doubles without padding, 16 bytes; the space point below has three, 24 bytes.
static_assert(std::is_trivially_copyable_v<gePoint2> && sizeof(gePoint2) == 16);
static_assert(std::is_trivially_copyable_v<gePoint3> && sizeof(gePoint3) == 24);

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Point, DefaultIsUnset) {
  EXPECT_FALSE(gePoint2().IsValid());
  EXPECT_TRUE(gePoint2().IsInvalid());
  EXPECT_FALSE(gePoint3().IsValid());
  EXPECT_TRUE(gePoint3().IsInvalid());
  gePoint3 p(1, 2, 3);
  p.Unset();
  EXPECT_EQ(p.z, DBL_MAX);
}

// An infinite component makes a space point invalid, but a plane point stays valid and is turned
// down only by IsValidAndFinite.
TEST(Point, ValidityOfNonFiniteComponents) {
  EXPECT_FALSE(gePoint3(kNaN, 0, 0).IsValid());
  EXPECT_TRUE(gePoint3(kNaN, 0, 0).IsInvalid());
  EXPECT_FALSE(gePoint3(0, kInf, 0).IsValid());
  EXPECT_TRUE(gePoint2(kInf, 0).IsValid());
  EXPECT_FALSE(gePoint2(kInf, 0).IsValidAndFinite());
  EXPECT_FALSE(gePoint2(kNaN, 0).IsValidAndFinite());
  EXPECT_TRUE(gePoint2(1, 2).IsValidAndFinite());
}

TEST(Point, PointsAndVectors) {
  const gePoint3 a(1, 2, 3);
  const gePoint3 b(4, 6, 3);
  // Subtracting points gives a vector; SubtractPoint gives the same numbers as a point.
  const geVector3 d = b - a;
  EXPECT_EQ(d, geVector3(3, 4, 0));
  EXPECT_EQ(b.SubtractPoint(a), gePoint3(3, 4, 0));
  EXPECT_EQ(a + d, b);
  gePoint3 moved = a;
  moved += d;
  EXPECT_EQ(moved, b);
  moved -= d;
  EXPECT_EQ(moved, a);
  EXPECT_EQ(-a, gePoint3(-1, -2, -3));
  EXPECT_EQ(a * 2.0, gePoint3(2, 4, 6));
  EXPECT_EQ(2.0 * a, a * 2.0);
  EXPECT_EQ(b / 2.0, gePoint3(2, 3, 1.5));
  EXPECT_EQ(a.DistanceSquared(b), 25);

  const gePoint2 p(1, 1);
  EXPECT_EQ(p + geVector2(1, 2), gePoint2(2, 3));
  EXPECT_EQ(gePoint2(2, 3) - p, geVector2(1, 2));
  EXPECT_EQ(gePoint2(2, 3).SubtractPoint(p), gePoint2(1, 2));
}

TEST(Point, FromPlanePoint) {
  EXPECT_EQ(gePoint3(gePoint2(1, 2), 3), gePoint3(1, 2, 3));
  gePoint3 target(9, 9, 9);
  target.Set(gePoint2(1, 2), 5);
  EXPECT_EQ(target, gePoint3(1, 2, 5));
}

// The distance must be strictly below the tolerance: 0.999 is near at 1, but 1 is not.
TEST(Point, IsNear) {
  const gePoint2 origin(0, 0);
  EXPECT_FALSE(origin.IsNear(origin, 0)) << "a tolerance of 0 is never near";
  EXPECT_TRUE(origin.IsNear(gePoint2(0.999, 0), 1));
  EXPECT_FALSE(origin.IsNear(gePoint2(1, 0), 1));
  EXPECT_TRUE(gePoint3(0, 0, 0).IsNear(gePoint3(0, 0, 0.5), 1));
  EXPECT_FALSE(gePoint3(0, 0, 0).IsNear(gePoint3(0, 0, 1), 1));
}

TEST(Point, MidpointLerpMinMax) {
  const gePoint3 a(0, 2, 4);
  const gePoint3 b(2, 4, 0);
  EXPECT_EQ(gePoint3::Midpoint(a, b), gePoint3(1, 3, 2));
  // A quarter of the way from a: 0 + 0.5, 2 + 0.5 and 4 - 1.
  EXPECT_EQ(gePoint3::Lerp(a, b, 0.25), gePoint3(0.5, 2.5, 3));
  EXPECT_EQ(gePoint3::Min(a, b), gePoint3(0, 2, 0));
  EXPECT_EQ(gePoint3::Max(a, b), gePoint3(2, 4, 4));
  EXPECT_EQ(gePoint2::Midpoint(gePoint2(0, 0), gePoint2(2, 4)), gePoint2(1, 2));
  // The parameter isn't clamped: 1.5 runs past the second point, to 2 * 1.5 = 3 and 4 * 1.5 = 6.
  EXPECT_EQ(gePoint2::Lerp(gePoint2(0, 0), gePoint2(2, 4), 1.5), gePoint2(3, 6));
  // A comparison with NaN fails, so x takes the second operand's 2.
  EXPECT_EQ(gePoint2::Max(gePoint2(kNaN, 1), gePoint2(2, 0)), gePoint2(2, 1));
}

TEST(Point, AccessAndSwap) {
  gePoint2 p(1, 2);
  p[0] = 4;
  p.SetY(5);
  gePoint2 q(7, 8);
  // By now p is (4, 5), set once by index and once by setter.
  p.Swap(q);
  EXPECT_EQ(q, gePoint2(4, 5));
  EXPECT_EQ(p.GetX(), 7);
}

}  // namespace
