/*
 * Fixes the conventions of the 3x3 and 4x4 matrices: storage by rows, column vectors on the right,
 * and products in which the right factor acts first. It also shows which products divide by the
 * homogeneous coordinate and which don't, as this depends on the operand type. The inverse is
 * tested separately.
 */
#include <cfloat>
#include <cmath>
#include <type_traits>

#include <gtest/gtest.h>

#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"

// Rows of doubles with nothing between them: the archive stores exactly these bytes.
static_assert(std::is_trivially_copyable_v<geMatrix3> && sizeof(geMatrix3) == 72);
static_assert(std::is_trivially_copyable_v<geMatrix4> && sizeof(geMatrix4) == 128);

namespace {

// The 10 keeps the rows independent: the determinant is -3, where a 9 would make it 0.
const geMatrix3 kM3({1, 2, 3}, {4, 5, 6}, {7, 8, 10});

TEST(Matrix, ConstructionAndAccess) {
  const geMatrix3 unset;
  EXPECT_FALSE(unset.IsValid());
  EXPECT_EQ(unset.Row(2).z, DBL_MAX);
  geMatrix3 m;
  m.SetIdentity();
  EXPECT_TRUE(m.IsValid());
  EXPECT_TRUE(m.IsIdentity(0));
  EXPECT_EQ(geMatrix3(2.5).Row(1), geVector3(2.5, 2.5, 2.5));
  EXPECT_EQ(geMatrix4().Row(3).w, DBL_MAX);
  EXPECT_EQ(geMatrix4(1.5).Row(3), geVector4(1.5, 1.5, 1.5, 1.5));

  const float floats[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(geMatrix3(floats, false).Row(1), geVector3(4, 5, 6));
  // True reads the array column by column, so row 1 takes elements 1, 4 and 7.
  EXPECT_EQ(geMatrix3(floats, true).Row(1), geVector3(2, 5, 8));
  double doubles[16];
  for (int i = 0; i < 16; ++i) doubles[i] = i + 1;
  EXPECT_EQ(geMatrix4(doubles, false).Row(1), geVector4(5, 6, 7, 8));
  EXPECT_EQ(geMatrix4(doubles, true).Row(1), geVector4(2, 6, 10, 14));

  double out[16] = {};
  // ToArray writes column by column, so the translation lands in elements 12 to 14, and element 3
  // is the bottom of the first column.
  geMatrix4::translation({1, 2, 3}).ToArray(out);
  EXPECT_EQ(out[12], 1);
  EXPECT_EQ(out[13], 2);
  EXPECT_EQ(out[14], 3);
  EXPECT_EQ(out[15], 1);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(geMatrix4(out, true), geMatrix4::translation({1, 2, 3})) << "column order round trip";

  EXPECT_EQ(kM3.transpose().Row(0), geVector3(1, 4, 7));
  geMatrix3 a = kM3;
  geMatrix3 b(0.0);
  a.Swap(b);
  EXPECT_EQ(b, kM3);
  EXPECT_EQ(a, geMatrix3(0.0));
}

TEST(Matrix, Arithmetic) {
  const geMatrix3 twice = kM3 * 2;
  EXPECT_EQ(twice, 2 * kM3);
  EXPECT_EQ(twice, kM3 + kM3);
  EXPECT_EQ(twice - kM3, kM3);
  EXPECT_EQ(-kM3 + kM3, geMatrix3(0.0));
  EXPECT_EQ(twice / 2, kM3);
  geMatrix3 m = kM3;
  m += kM3;
  m -= kM3;
  m *= 4;
  m /= 4;
  EXPECT_EQ(m, kM3);
  EXPECT_NE(m, twice);
  const geMatrix3 product = kM3 * geMatrix3({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
  EXPECT_EQ(product.Row(0), geVector3(1, 3, 2)) << "columns 1 and 2 exchanged";

  const geMatrix4 t = geMatrix4::translation({1, 2, 3});
  const geMatrix4 s = geMatrix4::scale({2, 2, 2});
  // The point is scaled to (2, 2, 2) and then moved; below it is moved to (2, 3, 4) first and then
  // doubled.
  EXPECT_EQ(t.multiply(s) * gePoint3(1, 1, 1), gePoint3(3, 4, 5)) << "the right factor acts first";
  EXPECT_EQ(s.multiply(t) * gePoint3(1, 1, 1), gePoint3(4, 6, 8));
  EXPECT_EQ(t * 2 - t, t);
  EXPECT_EQ((t + t) / 2, t);
  EXPECT_EQ(-t * -1.0, t);
}

TEST(Matrix, ProductsWithVectors) {
  EXPECT_EQ(kM3 * geVector3(1, 0, 0), geVector3(1, 4, 7));
  EXPECT_EQ(kM3 * gePoint3(0, 1, 0), gePoint3(2, 5, 8));
  // A third coordinate of 1 is appended and the sums 1+2+3, 4+5+6 and 7+8+10 are returned
  // undivided.
  EXPECT_EQ(kM3.ApplyHomogeneous(gePoint2(1, 1)), gePoint3(6, 15, 25));
  EXPECT_EQ(kM3.ApplyHomogeneous(geVector2(1, 1)), gePoint3(6, 15, 25));
  EXPECT_EQ(kM3.ApplyAffine2D(gePoint2(1, 1)), gePoint2(6, 15)) << "the bottom row is ignored";
  // The same sums, now divided by the last one, 25.
  const geVector2 projected = kM3 * geVector2(1, 1);
  EXPECT_DOUBLE_EQ(projected.x, 6.0 / 25);
  EXPECT_DOUBLE_EQ(projected.y, 15.0 / 25);
  // On the left the vector acts as a row and sums the columns: 12, 15 and 19, then divides by 19.
  const geVector2 transposed = geVector2(1, 1) * kM3;
  EXPECT_DOUBLE_EQ(transposed.x, 12.0 / 19);
  EXPECT_DOUBLE_EQ(transposed.y, 15.0 / 19);
  // The four numbers are read by rows: 1 + 2 = 3 and 3 + 4 = 7.
  const double map[4] = {1, 2, 3, 4};
  EXPECT_EQ(geApply2x2(map, geVector2(1, 1)), geVector2(3, 7));
  EXPECT_EQ(geApply2x2(map, gePoint2(1, 0)), gePoint2(1, 3));
  const geVector2 atInfinity = geMatrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 0}) * geVector2(1, 1);
  EXPECT_TRUE(std::isinf(atInfinity.x) || std::isnan(atInfinity.x)) << "no report, no check";

  // The bottom row makes w = z + 1, so the input (1, 1, 1) gets w = 2. A geVector3 is then divided
  // by it and a gePoint3 is not, so changing the operand type changes the result.
  const geMatrix4 m({1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 1, 1});
  EXPECT_EQ(m * geVector4(1, 1, 1, 1), geVector4(2, 3, 4, 2));
  EXPECT_EQ(geVector4(1, 1, 1, 1) * m, geVector4(1, 1, 2, 7));
  EXPECT_EQ(m * geVector3(1, 1, 1), geVector3(1, 1.5, 2)) << "divided by w";
  EXPECT_EQ(geVector3(1, 1, 1) * m, geVector3(1.0 / 7, 1.0 / 7, 2.0 / 7));
  EXPECT_EQ(m * gePoint3(1, 1, 1), gePoint3(2, 3, 4)) << "no division";
  // The plane point enters with z = 0 and w = 1, so only the first two sums remain.
  EXPECT_EQ(m * gePoint2(1, 1), gePoint2(2, 3));
}

TEST(Matrix, ToleranceTests) {
  geMatrix3 m;
  m.SetIdentity();
  m.Row(0).y = 1e-7;
  EXPECT_TRUE(m.IsIdentity(1e-6));
  m.Row(0).y = 1e-5;
  EXPECT_FALSE(m.IsIdentity(1e-6));
  EXPECT_TRUE(geMatrix4::identity().IsIdentity(0));
  // The tolerance is inclusive, so 0 accepts an equal matrix and 0.5 accepts a difference of 0.5.
  EXPECT_TRUE(kM3.IsNear(kM3, 0));
  geMatrix3 moved = kM3;
  moved.Row(2).z += 0.5;
  EXPECT_FALSE(kM3.IsNear(moved, 0));
  EXPECT_TRUE(kM3.IsNear(moved, 0.5));
}

}  // namespace
