/*
 * Pins down the behaviour of the two, three and four component vectors that callers can build on.
 * The memory layout is checked while compiling; the tests then cover the DBL_MAX mark of an unset
 * component, conversions between the sizes, arithmetic, and the limits used for short and unit
 * vectors. The tests share nothing but the constants for pi, NaN and infinity, so they can run in
 * any order. Expected values are mostly exact, since the inputs are chosen to give results without
 * rounding.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "foundation/geometry/geVector2.h"
#include "foundation/geometry/geVector3.h"
#include "foundation/geometry/geVector4.h"

// Two doubles and no padding make 16 bytes. A virtual method or a further data member would stop
// the build here, before code that copies vectors as raw memory could go wrong.
static_assert(std::is_trivially_copyable_v<geVector2> && sizeof(geVector2) == 16);
static_assert(std::is_trivially_copyable_v<geVector3> && sizeof(geVector3) == 24);
static_assert(std::is_trivially_copyable_v<geVector4> && sizeof(geVector4) == 32);
static_assert(sizeof(geVector3[3]) == 72, "matrix rows are contiguous");

namespace {

constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Vector, DefaultIsUnsetEverywhere) {
  const geVector2 v2;
  const geVector3 v3;
  const geVector4 v4;
  EXPECT_FALSE(v2.IsValid());
  EXPECT_TRUE(v2.IsInvalid());
  EXPECT_FALSE(v3.IsValid());
  EXPECT_TRUE(v3.IsInvalid());
  EXPECT_FALSE(v4.IsValid());
  EXPECT_EQ(v3.x, DBL_MAX);
  EXPECT_EQ(v4.w, DBL_MAX);
  uint64_t bits = 0;
  // Copying the bytes reads the stored pattern without breaking the aliasing rules; the expected
  // value is the bit pattern of DBL_MAX.
  std::memcpy(&bits, &v2.y, sizeof bits);
  EXPECT_EQ(bits, 0x7fefffffffffffffULL);

  geVector3 set(1, 2, 3);
  EXPECT_TRUE(set.IsValid());
  set.Unset();
  EXPECT_FALSE(set.IsValid());
}

TEST(Vector, NaNAndInfinityCountAsSet) {
  // Being valid only means not holding the DBL_MAX mark. It does not prove that a component is
  // finite or even a number.
  EXPECT_TRUE(geVector3(kNaN, 0, 0).IsValid());
  EXPECT_TRUE(geVector2(kInf, 0.0).IsValid());
  EXPECT_TRUE(geIsSet(kNaN));
  EXPECT_FALSE(geIsSet(DBL_MAX));
  double value = 1;
  geUnset(value);
  EXPECT_EQ(value, DBL_MAX);
  EXPECT_DOUBLE_EQ(geReciprocalSqrt(4.0), 0.5);
}

TEST(Vector, Construction) {
  EXPECT_EQ(geVector2(1, 2.5), geVector2(1.0, 2.5));
  EXPECT_EQ(geVector2(1.5, 2), geVector2(1.5, 2.0));
  EXPECT_EQ(geVector2(3), geVector2(3.0, 3.0));
  // A component that is not given becomes 1, not 0, so a plane point turns into homogeneous
  // coordinates that project back to the same point.
  EXPECT_EQ(geVector3(geVector2(1.0, 2.0)), geVector3(1, 2, 1));
  EXPECT_EQ(geVector3(geVector2(1.0, 2.0), 7), geVector3(1, 2, 7));
  EXPECT_EQ(geVector4(geVector3(1, 2, 3)), geVector4(1, 2, 3, 1));
  EXPECT_EQ(geVector4(geVector3(1, 2, 3), 9), geVector4(1, 2, 3, 9));
  EXPECT_EQ(geVector4(2.0), geVector4(2, 2, 2, 2));
}

TEST(Vector, AccessAndSwap) {
  geVector3 v(1, 2, 3);
  v[1] = 5;
  v.SetZ(6);
  EXPECT_EQ(v.GetY(), 5);
  EXPECT_EQ(v[2], 6);
  geVector3 other(7, 8, 9);
  v.Swap(other);
  EXPECT_EQ(v, geVector3(7, 8, 9));
  EXPECT_EQ(other, geVector3(1, 5, 6));
  geVector4 h(1, 2, 3, 4);
  h[3] = 10;
  EXPECT_EQ(h.w, 10);
}

TEST(Vector, Conversions) {
  // The last component divides the others: 2 / 2 = 1 and 4 / 2 = 2.
  EXPECT_EQ(geVector3(2, 4, 2).ProjectHomogeneous(), geVector2(1, 2));
  EXPECT_EQ(geVector4(2, 4, 6, 2).ProjectHomogeneous(), geVector3(1, 2, 3));
  const geVector3 v3(1, 2, 3);
  EXPECT_EQ(v3.DropCoordinate(0), geVector2(2, 3));
  EXPECT_EQ(v3.DropCoordinate(1), geVector2(1, 3));
  // An index past the end is not an error: it drops the last component, as 7 does for four
  // components below.
  EXPECT_EQ(v3.DropCoordinate(5), geVector2(1, 2));
  const geVector4 v4(1, 2, 3, 4);
  EXPECT_EQ(v4.DropCoordinate(0), geVector3(2, 3, 4));
  EXPECT_EQ(v4.DropCoordinate(1), geVector3(1, 3, 4));
  EXPECT_EQ(v4.DropCoordinate(2), geVector3(1, 2, 4));
  EXPECT_EQ(v4.DropCoordinate(7), geVector3(1, 2, 3));
}

TEST(Vector, Arithmetic) {
  geVector3 a(1, 2, 3);
  const geVector3 b(4, 5, 6);
  EXPECT_EQ(-a, geVector3(-1, -2, -3));
  EXPECT_EQ(a + b, geVector3(5, 7, 9));
  EXPECT_EQ(b - a, geVector3(3, 3, 3));
  EXPECT_EQ(a * 2.0, geVector3(2, 4, 6));
  EXPECT_EQ(2.0 * a, geVector3(2, 4, 6));
  EXPECT_EQ(b / 2.0, geVector3(2, 2.5, 3));
  EXPECT_EQ(a.MultiplyComponents(b), geVector3(4, 10, 18));
  a += b;
  EXPECT_EQ(a, geVector3(5, 7, 9));
  a -= b;
  a *= 3.0;
  EXPECT_EQ(a, geVector3(3, 6, 9));
  a /= 3.0;
  EXPECT_EQ(a, geVector3(1, 2, 3));
  EXPECT_NE(a, b);

  const geVector4 c(1, 2, 3, 4);
  EXPECT_EQ(c + c - c, c);
  EXPECT_EQ(c.MultiplyComponents(c), geVector4(1, 4, 9, 16));
  EXPECT_EQ(-c * 0.5, geVector4(-0.5, -1, -1.5, -2));
}

TEST(Vector, DivisionByZeroGivesInfinity) {
  // The divisor is not checked, so the usual floating-point rules apply, and the infinite result
  // would still count as valid.
  const geVector2 v = geVector2(1, 2) / 0.0;
  EXPECT_EQ(v.x, kInf);
  EXPECT_EQ(v.y, kInf);
}

TEST(Vector, MinAndMaxPreferTheSecondOnNaN) {
  const geVector2 a(kNaN, 1.0);
  const geVector2 b(2.0, 0.0);
  // A comparison with NaN is false, so x falls to the second operand and is 2 for both Max and
  // Min; y is compared as usual.
  EXPECT_EQ(geVector2::Max(a, b), geVector2(2, 1));
  EXPECT_EQ(geVector2::Min(a, b), geVector2(2, 0));
  EXPECT_EQ(geVector3::Min(geVector3(1, 5, 3), geVector3(2, 4, 3)), geVector3(1, 4, 3));
  EXPECT_EQ(geVector4::Max(geVector4(1, 5, 3, 0), geVector4(2, 4, 3, -1)), geVector4(2, 5, 3, 0));
}

TEST(Vector, Products) {
  EXPECT_EQ(geVector2(1, 2).Dot(geVector2(3, 4)), 11);
  EXPECT_EQ(geVector2(1, 0).Cross(geVector2(0, 1)), 1);
  EXPECT_EQ(geVector2(1, 0).CrossVector(geVector2(0, 1)), geVector3(0, 0, 1));
  EXPECT_EQ(geVector3(1, 0, 0).Cross(geVector3(0, 1, 0)), geVector3(0, 0, 1));
  EXPECT_EQ(geVector3(0, 1, 0).Cross(geVector3(0, 0, 1)), geVector3(1, 0, 0));
  EXPECT_EQ(geVector4(1, 2, 3, 4).Dot(geVector4(1, 1, 1, 1)), 10);
  EXPECT_EQ(geVector3(2, 3, 6).Length(), 7);
  EXPECT_EQ(geVector4(1, 1, 1, 1).LengthSquared(), 4);
  // This is a quarter turn clockwise: the dot product with (1, 2) is 2 - 2 = 0 and the cross
  // product is -1 - 4 = -5.
  EXPECT_EQ(geVector2(1, 2).Perpendicular(), geVector2(2, -1));
}

TEST(Vector, Normalise) {
  geVector3 longer(4, 0, 0);
  EXPECT_EQ(longer.Normalise(), geVector3(1, 0, 0));
  geVector2 upward(0, 5);
  EXPECT_EQ(upward.Normalise(), geVector2(0, 1));
  geVector4 h(0, 0, 3, 4);
  // The last digit shows a multiplication by the reciprocal length: 3 * 0.2 rounds to
  // 0.6000000000000001, while 3 / 5 would give 0.6.
  EXPECT_EQ(h.Normalise(), geVector4(0, 0, 0.6000000000000001, 0.8));

  // A vector too short to have a direction becomes unset instead of staying as it was, so callers
  // must check IsValid afterwards.
  for (const geVector3& tooShort : {geVector3(0, 0, 0), geVector3(1e-17, 0, 0)}) {
    geVector3 v = tooShort;
    v.Normalise();
    EXPECT_EQ(v, geVector3(DBL_MAX, DBL_MAX, DBL_MAX));
  }
}

TEST(Vector, NullAndUnit) {
  EXPECT_TRUE(geVector3(0, 0, 0).IsNull());
  // The limit lies between 1e-17 and 1e-15, and the shorter of these is also refused by Normalise.
  EXPECT_TRUE(geVector3(1e-17, 0, 0).IsNull());
  EXPECT_FALSE(geVector3(1e-15, 0, 0).IsNull());
  EXPECT_TRUE(geVector2(0.6, 0.8).IsUnit(1e-9));
  EXPECT_FALSE(geVector2(1, 1).IsUnit(1e-9));
  // The squared length is 1.002001, which is 0.002001 away from 1 and so beyond 1e-3, though the
  // length itself is off by only about 1e-3.
  EXPECT_FALSE(geVector2(1.001, 0).IsUnit(1e-3)) << "the tolerance is compared squared";
  EXPECT_TRUE(geVector3(0, 0, 1).IsUnit(0));
}

TEST(Vector, AbsGreater) {
  EXPECT_TRUE(geVector2(-2, 0).AbsXGreater(1.5));
  EXPECT_FALSE(geVector2(-2, 0).AbsYGreater(0));
  // The comparison is strict: a component equal to the limit is not greater.
  EXPECT_FALSE(geVector2(1.5, 0).AbsXGreater(1.5));
}

TEST(Vector, Angle) {
  struct Case {
    geVector2 b;
    double angle;
  };
  const geVector2 a(1, 0);
  // The result is pi plus the counterclockwise angle from a to b, with a full turn counted as 0: a
  // quarter turn gives 3 pi / 2. Equal directions therefore give pi and opposite ones 0, and a
  // zero vector cannot be told from an opposite one.
  for (const Case& c :
       {Case{{1.0, 0.0}, kPi}, Case{{0.0, 1.0}, 3 * kPi / 2}, Case{{-1.0, 0.0}, 0.0},
        Case{{0.0, 0.0}, 0.0}, Case{{0.0, -1.0}, kPi / 2}}) {
    EXPECT_DOUBLE_EQ(a.Angle(c.b), c.angle) << c.b.x << ", " << c.b.y;
  }
}

}  // namespace
