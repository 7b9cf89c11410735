/*
 * Computes componentwise extremes, lengths, length tests and angles of plane vectors. The length
 * and the null and unit tests all start from the squared length, so the tests need no root here.
 */
#include "foundation/geometry/geVector2.h"

#include <cmath>

#include "foundation/geometry/geComponentOps.h"
#include "foundation/geometry/geVector3.h"

using ge_detail::MaxComponent;
using ge_detail::MinComponent;

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

geVector2 geVector2::Min(const geVector2& a, const geVector2& b) {
  return {MinComponent(a.x, b.x), MinComponent(a.y, b.y)};
}

geVector2 geVector2::Max(const geVector2& a, const geVector2& b) {
  return {MaxComponent(a.x, b.x), MaxComponent(a.y, b.y)};
}

geVector3 geVector2::CrossVector(const geVector2& b) const { return {0.0, 0.0, Cross(b)}; }

double geVector2::Length() const { return std::sqrt(LengthSquared()); }

geVector2& geVector2::Normalise() { return ge_detail::Normalise(*this); }

bool geVector2::IsNull() const { return ge_detail::IsZeroLengthSquared(LengthSquared()); }

bool geVector2::IsUnit(double tolerance) const {
  return ge_detail::IsUnitLengthSquared(LengthSquared(), tolerance);
}

bool geVector2::AbsXGreater(double tolerance) const { return std::fabs(x) > tolerance; }
bool geVector2::AbsYGreater(double tolerance) const { return std::fabs(y) > tolerance; }

// The counter-clockwise angle in radians from the reverse of this vector to b: equal directions
// give pi, opposite ones 0, and (1, 0) with (0, 1) gives 3·pi/2.
double geVector2::Angle(const geVector2& b) const {
  // Cosine and sine of the angle between -this and b.
  const double cosine = -(x * b.x + y * b.y);
  const double sine = y * b.x - x * b.y;
  // A zero vector can make the cosine -0.0, for which atan2 would return pi instead of 0.
  if (cosine == 0.0 && sine == 0.0) return 0.0;
  const double angle = std::atan2(sine, cosine);
  // Moves the negative half of atan2's range up by a full turn, so -pi/2 becomes 3·pi/2.
  return angle < 0.0 ? angle + kTwoPi : angle;
}
