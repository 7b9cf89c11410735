// Transform builders and the tests of plane transforms.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"

namespace {

// Slack for results that pass through sines, cosines or a normalised direction. Builders fed with
// small whole numbers and no angle are mostly compared exactly instead.
constexpr double kRounding = 1e-12;

void ExpectNear(const gePoint2& actual, const gePoint2& expected) {
  EXPECT_NEAR(actual.x, expected.x, kRounding);
  EXPECT_NEAR(actual.y, expected.y, kRounding);
}

void ExpectNear(const gePoint3& actual, const gePoint3& expected) {
  EXPECT_NEAR(actual.x, expected.x, kRounding);
  EXPECT_NEAR(actual.y, expected.y, kRounding);
  EXPECT_NEAR(actual.z, expected.z, kRounding);
}

// The triple product of the upper left 3x3 rows; the translation column and the last row play no
// part. A mirroring matrix makes it negative.
double Determinant3(const geMatrix4& m) {
  const geVector3 r0(m.Row(0).x, m.Row(0).y, m.Row(0).z);
  const geVector3 r1(m.Row(1).x, m.Row(1).y, m.Row(1).z);
  const geVector3 r2(m.Row(2).x, m.Row(2).y, m.Row(2).z);
  return r0.Dot(r1.Cross(r2));
}

// RᵀR = I and det R = 1: a rigid rotation.
void ExpectRotation(const geMatrix4& r) {
  // A reflection also satisfies this first check, so the determinant is needed to refuse it: it
  // would be -1.
  EXPECT_TRUE(r.transpose().multiply(r).IsIdentity(1e-12));
  EXPECT_NEAR(Determinant3(r), 1.0, 1e-12);
}

// The vector is passed on as a point, so the translation part of the matrix counts: a shift by (1,
// 2, 3) takes (1, 1, 1) to (2, 3, 4).
gePoint3 Image(const geMatrix4& m, const geVector3& v) { return m * gePoint3(v.x, v.y, v.z); }

TEST(Transform2D, Builders) {
  ExpectNear(geMatrix3::rotation2D({0, 0}, 90).ApplyAffine2D({1, 0}), {0, 1});
  EXPECT_NE(geMatrix3::rotation2D({0, 0}, 90).Row(0).x, 0) << "the cosine is about 6.1e-17";
  const geMatrix3 halfTurn = geMatrix3::rotation2D({1, 1}, 180);
  // Seen from the centre (1, 1) the point lies at (1, 0); the half turn makes that (-1, 0), which
  // is (0, 1) again in plane coordinates.
  ExpectNear(halfTurn.ApplyAffine2D({2, 1}), {0, 1});
  ExpectNear(halfTurn.ApplyAffine2D({1, 1}), {1, 1});
  const geMatrix3 scale = geMatrix3::scale2D({1, 1}, {2, 3});
  // The offset from the fixed point is (1, 1), scaled to (2, 3) and added back to (1, 1).
  EXPECT_EQ(scale.ApplyAffine2D({2, 2}), gePoint2(3, 4));
  EXPECT_EQ(scale.ApplyAffine2D({1, 1}), gePoint2(1, 1));
  ExpectNear(geMatrix3::mirror2D({0, 0}, {1, 1}).ApplyAffine2D({1, 0}), {0, 1});
  const geMatrix3 mirror = geMatrix3::mirror2D({0, 1}, {2, 1});
  // The mirror line is y = 1, so a point 2 above it lands 2 below, at y = -1.
  ExpectNear(mirror.ApplyAffine2D({5, 3}), {5, -1});
  // Two equal points define no mirror line. No error is raised: the matrix carries NaN or
  // infinity, so callers must rule out equal points themselves.
  EXPECT_TRUE(std::isnan(geMatrix3::mirror2D({1, 1}, {1, 1}).Row(0).z) ||
              std::isinf(geMatrix3::mirror2D({1, 1}, {1, 1}).Row(0).z));
  EXPECT_EQ(geMatrix3::translation2D({5, 7}).ApplyAffine2D({1, 1}), gePoint2(6, 8));
}

TEST(Transform2D, Tests) {
  const geMatrix3 identity = geMatrix3::translation2D({0, 0});
  const geMatrix3 rotation = geMatrix3::rotation2D({3, 4}, 30);
  const geMatrix3 mirror = geMatrix3::mirror2D({0, 1}, {2, 5});
  const geMatrix3 shear({1, 1, 0}, {0, 1, 0}, {0, 0, 1});
  // The stretch acts first, then the turn, giving about (0, -1) and (2, 0) as the upper rows. A
  // test that compared only the diagonal entries would take this for a uniform scale.
  const geMatrix3 turnedStretch =
      geMatrix3::rotation2D({0, 0}, 90) * geMatrix3::scale2D({2, 1});  // m00 = m11 = 0
  struct Case {
    const char* name;
    geMatrix3 m;
    bool translation;
    bool uniform;
    // This is 1 in each row that is not uniform, so a result of 1 does not prove that lengths are
    // kept; IsUniformScale2D has to be asked as well.
    double scale;
    // The sign of a scale shows only here: (-2, 2) counts as uniform with the scale 2, and
    // mirroring.
    bool mirroring;
    bool conformal;
  };
  const Case cases[] = {
      {"identity", identity, true, true, 1, false, true},
      {"translation", geMatrix3::translation2D({5, 7}), true, true, 1, false, true},
      {"rotation", rotation, false, true, 1, false, true},
      {"mirror", mirror, false, true, 1, true, true},
      {"flip x", geMatrix3::scale2D({-1, 1}), false, true, 1, true, true},
      {"scale 2", geMatrix3::scale2D({2, 2}), false, true, 2, false, true},
      {"scale 2, 1", geMatrix3::scale2D({2, 1}), false, false, 1, false, false},
      {"scale -2, 2", geMatrix3::scale2D({-2, 2}), false, true, 2, true, true},
      {"rotated scale 3", rotation * geMatrix3::scale2D({3, 3}), false, true, 3, false, true},
      {"shear", shear, false, false, 1, false, false},
      {"turned stretch", turnedStretch, false, false, 1, false, false},
      {"scale 1.1, 1", geMatrix3::scale2D({1.1, 1}), false, false, 1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m.IsTranslation2D(1e-9), c.translation) << c.name;
    EXPECT_EQ(c.m.IsUniformScale2D(), c.uniform) << c.name;
    EXPECT_NEAR(c.m.GetUniformScale2D(), c.scale, kRounding) << c.name;
    EXPECT_EQ(c.m.IsMirroring2D(), c.mirroring) << c.name;
    EXPECT_EQ(c.m.IsConformal2D(), c.conformal) << c.name;
  }
}

TEST(Transform3D, Builders) {
  ExpectNear(Image(geMatrix4::rotation({0, 0, 1}, 90), {1, 0, 0}), {0, 1, 0});
  ExpectRotation(geMatrix4::rotation({0, 0, 1}, 90));
  // An axis of length 2 does not give a rigid matrix, so callers must pass a unit axis.
  const geMatrix4 unnormalised = geMatrix4::rotation({0, 0, 2}, 90);
  EXPECT_FALSE(unnormalised.transpose().multiply(unnormalised).IsIdentity(1e-6))
      << "the axis is used as given";
  EXPECT_EQ(Image(geMatrix4::translation({1, 2, 3}), {1, 1, 1}), gePoint3(2, 3, 4));
  EXPECT_EQ(Image(geMatrix4::scale({2, 3, 4}), {1, 1, 1}), gePoint3(2, 3, 4));
  const geMatrix4 perspective = geMatrix4::perspective(4);
  // The new w is z / 4, so a point at z = 8 gets w = 2. A distance of 0 makes this entry infinite.
  EXPECT_EQ(perspective.Row(3), geVector4(0, 0, 0.25, 0));
  EXPECT_TRUE(std::isinf(geMatrix4::perspective(0).Row(3).z));
}

TEST(Transform3D, FlipZTurnsHandedness) {
  const geMatrix4 m = geMatrix4::translation({1, 2, 3}).multiply(
      geMatrix4::rotation({0.6, 0, 0.8}, 40));
  geMatrix4 flipped = m;
  flipped.flipZ();
  const geMatrix4 mirror = geMatrix4::scale({1, 1, -1});
  // Multiplying by the mirror on both sides negates the third row and the third column, and the
  // entry where they cross twice. The shift (1, 2, 3) thus becomes (1, 2, -3). Only signs change,
  // which is why a second flip restores the matrix exactly.
  EXPECT_EQ(flipped, mirror.multiply(m).multiply(mirror));
  flipped.flipZ();
  EXPECT_EQ(flipped, m);
}

TEST(Transform3D, RotationBetweenDirections) {
  const geMatrix4 quarter = geMatrix4::rotationBetween({1, 0, 0}, {0, 1, 0});
  ExpectNear(Image(quarter, {1, 0, 0}), {0, 1, 0});
  ExpectRotation(quarter);
  // Opposite directions have a zero cross product, which yields no axis, so one perpendicular to
  // the input must be chosen. The unmoved z and y directions below pin that choice.
  const geMatrix4 reverseX = geMatrix4::rotationBetween({1, 0, 0}, {-1, 0, 0});
  ExpectNear(Image(reverseX, {1, 0, 0}), {-1, 0, 0});
  ExpectNear(Image(reverseX, {0, 0, 1}), {0, 0, 1});  // about the z axis
  const geMatrix4 reverseZ = geMatrix4::rotationBetween({0, 0, 1}, {0, 0, -1});
  ExpectNear(Image(reverseZ, {0, 1, 0}), {0, 1, 0});  // about the y axis

  // Opposite directions off the axes: the half turn must stay rigid.
  const geVector3 opposite[] = {
      {0.6, 0.8, 0}, {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)},
      {0.48, 0.6, 0.64}, {-0.36, 0.48, 0.8}};
  // An axis that is not of unit length fails ExpectRotation, and one that is not perpendicular to
  // the input fails to carry it to its opposite.
  for (const geVector3& a : opposite) {
    const geMatrix4 r = geMatrix4::rotationBetween(a, -a);
    ExpectRotation(r);
    ExpectNear(Image(r, a), gePoint3(-a.x, -a.y, -a.z));
  }
  // Unit vectors with dot products 0.48 and 0.64, so neither parallel nor perpendicular: the
  // ordinary case, where the cross product gives the axis direction.
  const geVector3 general[][2] = {{{0.6, 0.8, 0}, {0, 0.6, 0.8}}, {{0, 0, 1}, {0.48, 0.6, 0.64}}};
  for (const auto& pair : general) {
    const geMatrix4 r = geMatrix4::rotationBetween(pair[0], pair[1]);
    ExpectRotation(r);
    ExpectNear(Image(r, pair[0]), gePoint3(pair[1].x, pair[1].y, pair[1].z));
  }
}

}  // namespace
