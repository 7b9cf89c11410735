// The plane transform builders and tests of geMatrix3.
#include <cmath>

#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrixOps.h"
#include "foundation/geometry/geNumber.h"

namespace {

constexpr double kRelativeTolerance = 7e-7;
// An absolute bound on differences of squared side lengths, which are about 10000 under a rigid
// transform; it does not grow with the matrix's scale.
constexpr double kConformalTolerance = 2e-9;

// Equal within the relative tolerance, measured against the first value plus one.
bool NearlyEqual(double p, double q) {
  // Also needed for equal infinities, whose difference is NaN and would fail the test below.
  if (p == q) return true;
  const double scale = p + 1.0;
  // An infinite allowance would accept any finite q against an infinite p, so the plain tolerance
  // applies and the pair is rejected.
  const double allowed = std::isinf(scale) ? kRelativeTolerance : kRelativeTolerance * scale;
  return std::fabs(p - q) <= allowed;
}

// The reference equilateral triangle of side 100, counter-clockwise, under the affine image.
struct Triangle {
  gePoint2 a, b, c;
};

Triangle ReferenceTriangle(const geMatrix3& m) {
  // The height 100·√3/2 makes the sides equal before mapping, so a clear inequality afterwards
  // comes from m.
  return {m.ApplyAffine2D({0.0, 0.0}), m.ApplyAffine2D({100.0, 0.0}),
          m.ApplyAffine2D({50.0, 86.60254037844386})};
}

}  // namespace

geMatrix3 geMatrix3::translation2D(const geVector2& t) {
  return {{1, 0, t.x}, {0, 1, t.y}, {0, 0, 1}};
}

geMatrix3 geMatrix3::scale2D(const geVector2& factors) {
  return {{factors.x, 0, 0}, {0, factors.y, 0}, {0, 0, 1}};
}

geMatrix3 geMatrix3::scale2D(const gePoint2& centre, const geVector2& factors) {
  const geVector2 offset(centre.x, centre.y);
  // The rightmost factor acts first: the centre goes to the origin, is scaled there and goes back.
  // With centre (10, 0) and factors (2, 1), (12, 0) becomes (2, 0), (4, 0), then (14, 0).
  return translation2D(offset) * scale2D(factors) * translation2D(-offset);
}

geMatrix3 geMatrix3::rotation2D(const gePoint2& centre, double degrees) {
  const double angle = geRadians(degrees);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // The last column is the centre minus its rotated image, which keeps the centre fixed. For 90
  // degrees about (10, 0) it is (10, -10), so (12, 0) lands on (10, 2).
  return {{c, -s, s * centre.y + (1 - c) * centre.x},
          {s, c, (1 - c) * centre.y - centre.x * s},
          {0, 0, 1}};
}

geMatrix3 geMatrix3::mirror2D(const gePoint2& a, const gePoint2& b) {
  geVector2 d = b - a;
  d.Normalise();
  // Keeps the part along d and negates the part across it, which holds only for a unit d; d = (1,
  // 0) gives diag(1, -1, 1).
  const geMatrix3 reflection({2 * d.x * d.x - 1, 2 * d.x * d.y, 0},
                             {2 * d.x * d.y, 2 * d.y * d.y - 1, 0}, {0, 0, 1});
  const geVector2 offset(a.x, a.y);
  return translation2D(offset) * reflection * translation2D(-offset);
}

bool geMatrix3::IsTranslation2D(double tolerance) const {
  using ge_detail::WithinTolerance;
  // The offsets rows_[0].z and rows_[1].z are left out on purpose: they may be anything, so the
  // identity passes too.
  return WithinTolerance(rows_[0].x, 1, tolerance) && WithinTolerance(rows_[1].y, 1, tolerance) &&
         WithinTolerance(rows_[2].z, 1, tolerance) && WithinTolerance(rows_[0].y, 0, tolerance) &&
         WithinTolerance(rows_[1].x, 0, tolerance) && WithinTolerance(rows_[2].x, 0, tolerance) &&
         WithinTolerance(rows_[2].y, 0, tolerance);
}

// Compares the images of the two axes, so rotations and mirrorings pass as well, and the
// translation plays no part.
bool geMatrix3::IsUniformScale2D() const {
  const geVector2 first(rows_[0].x, rows_[1].x);
  const geVector2 second(rows_[0].y, rows_[1].y);
  const double p = first.Length();
  const double q = second.Length();
  // Orthogonal: the columns' dot product is negligible beside the product of their lengths.
  return NearlyEqual(p, q) && NearlyEqual(p * q + std::fabs(first.Dot(second)), p * q);
}

double geMatrix3::GetUniformScale2D() const {
  // A result of 1 is therefore ambiguous; IsUniformScale2D tells the cases apart.
  if (!IsUniformScale2D()) return 1.0;
  return std::sqrt(rows_[0].x * rows_[0].x + rows_[1].x * rows_[1].x);
}

bool geMatrix3::IsMirroring2D() const {
  const Triangle t = ReferenceTriangle(*this);
  // The signed area: positive for a counter-clockwise image.
  const double area = (t.a.x - t.b.x) * (t.a.y + t.b.y) * 0.5 +
                      (t.b.x - t.c.x) * (t.c.y + t.b.y) * 0.5 +
                      (t.c.x - t.a.x) * (t.c.y + t.a.y) * 0.5;
  // The identity gives about 4330 and a mirroring in the x axis about -4330; an area of exactly 0
  // counts as not mirrored.
  return area < 0;
}

// An affine map keeps this triangle equilateral only when it scales equally in all directions,
// with or without a mirroring. Doubling gives 40000 for each squared side and passes; stretching x
// alone makes ab differ from ca.
bool geMatrix3::IsConformal2D() const {
  const Triangle t = ReferenceTriangle(*this);
  const double ab = t.a.DistanceSquared(t.b);
  const double ca = t.c.DistanceSquared(t.a);
  const double bc = t.b.DistanceSquared(t.c);
  return std::fabs(ab - ca) <= kConformalTolerance && std::fabs(ca - bc) <= kConformalTolerance &&
         std::fabs(bc - ab) <= kConformalTolerance;
}
