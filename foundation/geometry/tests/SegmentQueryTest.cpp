// Point and segment queries.
#include <cfloat>

#include <gtest/gtest.h>

#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/gePoint3.h"

namespace {

// With one end at the origin and the other 10 along x, a point's parameter is x / 10 and its
// distance from the line is |y|.
const gePoint2 kA(0, 0);
const gePoint2 kB(10, 0);

TEST(SegmentQuery, ParameterAndVectorToTheSegmentOrLine) {
  struct Case {
    gePoint2 p;
    double param;
    geVector2 toSegment;
    double tSegment;
    geVector2 toLine;
    double tLine;
  };
  // The second point has the raw parameter -0.2. On the segment it is clamped to 0 and the vector
  // leads to the end, (2, -1); on the endless line the foot is (-2, 0) and the vector is (0, -1).
  const Case cases[] = {
      {{5, 3}, 0.5, {0, -3}, 0.5, {0, -3}, 0.5},
      {{-2, 1}, 0, {2, -1}, 0, {0, -1}, -0.2},
      {{12, -1}, 1, {-2, 1}, 1, {0, 1}, 1.2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.ParamOnSegment(kA, kB), c.param);
    double t = -99;
    EXPECT_EQ(c.p.VectorToLine(kA, kB, false, &t), c.toSegment);
    EXPECT_EQ(t, c.tSegment);
    const geVector2 toLine = c.p.VectorToLine(kA, kB, true, &t);
    EXPECT_NEAR(toLine.x, c.toLine.x, 1e-12);
    EXPECT_EQ(toLine.y, c.toLine.y);
    EXPECT_NEAR(t, c.tLine, 1e-15);
    EXPECT_EQ(c.p.VectorToLine(kA, kB, false), c.toSegment) << "t is optional";
  }
}

TEST(SegmentQuery, ProjectionWithinTheParameterTolerance) {
  double t = -99;
  // The raw parameter is 1.000000001, over by 1e-9, and is accepted; 10.001 below gives 1.0001,
  // over by 1e-4, and is refused.
  EXPECT_TRUE(gePoint2(10.00000001, 1).ProjectsOntoSegment(kA, kB, &t));
  EXPECT_EQ(t, 1.0) << "clamped";
  t = -99;
  EXPECT_FALSE(gePoint2(10.001, 1).ProjectsOntoSegment(kA, kB, &t));
  EXPECT_EQ(t, -99) << "untouched";
  EXPECT_TRUE(gePoint2(-0.00000001, 1).ProjectsOntoSegment(kA, kB, &t));
  EXPECT_EQ(t, 0.0);
  EXPECT_TRUE(gePoint2(4, 7).ProjectsOntoSegment(kA, kB));
}

TEST(SegmentQuery, SegmentOfNoLength) {
  const gePoint2 a(3, 3);
  const gePoint2 p(5, 3);
  double t = -99;
  EXPECT_FALSE(p.ProjectsOntoSegment(a, a, &t));
  EXPECT_EQ(t, -99);
  EXPECT_EQ(p.ParamOnSegment(a, a), 0);
  // Equal ends give no direction, so even the line query leads to the single point: 3 - 5 = -2.
  EXPECT_EQ(p.VectorToLine(a, a, true, &t), geVector2(-2, 0));
  EXPECT_EQ(t, 0);
  const gePoint3 b(1, 2, 3);
  // The line query answers with an unset point, the segment query with the end itself, so a caller
  // of the line query must check IsValid.
  EXPECT_FALSE(NearestOnLine(b, b, {5, 5, 5}).IsValid());
  EXPECT_EQ(NearestOnLine(b, b, {5, 5, 5}).x, DBL_MAX);
  EXPECT_EQ(NearestOnSegment(b, b, {5, 5, 5}), b);
}

TEST(SegmentQuery, OrientationAgainstADirectedLine) {
  const gePoint2 a(0, 0);
  const gePoint2 b(1, 0);
  EXPECT_EQ(gePoint2(0, 1).Orientation(a, b), 1);
  EXPECT_EQ(gePoint2(0, -1).Orientation(a, b), -1);
  EXPECT_EQ(gePoint2(5, 0).Orientation(a, b), 0);
  // The direction is (1, 0), so its cross product with the point's offset is simply the point's y.
  EXPECT_EQ(gePoint2(0.5, 1e-16).Orientation(a, b), 0) << "below the absolute threshold";
  EXPECT_EQ(gePoint2(0.5, 1e-14).Orientation(a, b), 1);
}

TEST(SegmentQuery, NearestPointsInSpace) {
  const gePoint3 a(0, 0, 0);
  const gePoint3 b(0, 0, 4);
  // The parameter is 6 / 4 = 1.5: past the end for the segment, but valid for the line.
  EXPECT_EQ(NearestOnSegment(a, b, {1, 1, 6}), b);
  EXPECT_EQ(NearestOnLine(a, b, {1, 1, 6}), gePoint3(0, 0, 6));
  EXPECT_EQ(NearestOnSegment(a, b, {1, 1, -2}), a);
  EXPECT_EQ(NearestOnSegment(a, b, {1, 1, 1}), gePoint3(0, 0, 1));
}

}  // namespace
