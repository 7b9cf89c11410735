/*
 * Computes bounds, blends and distances of points in the plane and locates a point relative to a
 * segment or line. The segment queries share one scheme: the offset from a is projected on d = b -
 * a and divided by d's squared length, giving a parameter of 0 at a and 1 at b. They differ in how
 * they clamp it and treat a segment of no length.
 */
#include "foundation/geometry/gePoint2.h"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/geComponentOps.h"

using ge_detail::MaxComponent;
using ge_detail::MinComponent;

gePoint2 gePoint2::Min(const gePoint2& a, const gePoint2& b) {
  return {MinComponent(a.x, b.x), MinComponent(a.y, b.y)};
}

gePoint2 gePoint2::Max(const gePoint2& a, const gePoint2& b) {
  return {MaxComponent(a.x, b.x), MaxComponent(a.y, b.y)};
}

bool gePoint2::IsNear(const gePoint2& b, double tolerance) const {
  // Comparing squares saves the root; the sign of the tolerance is lost, so -0.5 acts like 0.5.
  return tolerance * tolerance > DistanceSquared(b);
}

gePoint2 gePoint2::Midpoint(const gePoint2& a, const gePoint2& b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}

gePoint2 gePoint2::Lerp(const gePoint2& a, const gePoint2& b, double t) {
  // t is not clamped: 1.5 goes past b by half the distance.
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

bool gePoint2::IsValidAndFinite() const {
  // The unset marker is itself finite, so the finiteness tests alone would let it through.
  return IsValid() && std::isfinite(x) && std::isfinite(y);
}

double gePoint2::ParamOnSegment(const gePoint2& a, const gePoint2& b) const {
  const geVector2 d = b - a;
  return ge_detail::ClampedSegmentParameter(d.Dot(*this - a), d.Dot(d));
}

bool gePoint2::ProjectsOntoSegment(const gePoint2& a, const gePoint2& b, double* t) const {
  const geVector2 d = b - a;
  const double dd = d.Dot(d);
  // Guards the division below; on either false return t is left untouched.
  if (dd == 0.0) return false;
  const double parameter = d.Dot(*this - a) / dd;
  // The tolerance is on the parameter, so the slack in distance grows with the segment. From (0,
  // 0) to (10, 0), x = -0.00000005 gives -5e-9 and passes with t = 0.
  if (parameter < -geParameterTolerance || parameter > 1.0 + geParameterTolerance) return false;
  if (t != nullptr) *t = std::min(std::max(parameter, 0.0), 1.0);
  return true;
}

geVector2 gePoint2::VectorToLine(const gePoint2& a, const gePoint2& b, bool infinite,
                                 double* t) const {
  const geVector2 d = b - a;
  const double dw = d.Dot(*this - a);
  const double dd = d.Dot(d);
  double parameter = 0.0;
  if (infinite) {
    parameter = dd == 0.0 ? 0.0 : dw / dd;
  } else {
    parameter = ge_detail::ClampedSegmentParameter(dw, dd);
  }
  if (t != nullptr) *t = parameter;
  // For (12, 3) against (0, 0) to (10, 0), the line gives parameter 1.2 and (0, -3), the segment 1
  // and (-2, -3).
  return (a + d * parameter) - *this;
}

int gePoint2::Orientation(const gePoint2& a, const gePoint2& b) const {
  // Twice the signed area of the triangle a, b, this point, so the cutoff below is on area, not
  // distance.
  const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  if (std::fabs(cross) < 1e-15) return 0;
  return cross > 0 ? 1 : -1;
}
