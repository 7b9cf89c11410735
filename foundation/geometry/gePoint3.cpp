/*
 * Computes bounds, blends and validity of points in space, and the nearest points on a segment or
 * line. Both nearest-point functions project p - a on d = b - a; the segment version stops at the
 * ends, the line version does not.
 */
#include "foundation/geometry/gePoint3.h"

#include <cmath>

#include "foundation/geometry/geComponentOps.h"

using ge_detail::MaxComponent;
using ge_detail::MinComponent;

gePoint3 gePoint3::Min(const gePoint3& a, const gePoint3& b) {
  return {MinComponent(a.x, b.x), MinComponent(a.y, b.y), MinComponent(a.z, b.z)};
}

gePoint3 gePoint3::Max(const gePoint3& a, const gePoint3& b) {
  return {MaxComponent(a.x, b.x), MaxComponent(a.y, b.y), MaxComponent(a.z, b.z)};
}

bool gePoint3::IsNear(const gePoint3& b, double tolerance) const {
  return tolerance * tolerance > DistanceSquared(b);
}

gePoint3 gePoint3::Midpoint(const gePoint3& a, const gePoint3& b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

gePoint3 gePoint3::Lerp(const gePoint3& a, const gePoint3& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

bool gePoint3::IsValid() const {
  // The unset marker is a finite number, so isfinite alone would accept it.
  return geIsSet(x) && geIsSet(y) && geIsSet(z) && std::isfinite(x) && std::isfinite(y) &&
         std::isfinite(z);
}

gePoint3 NearestOnSegment(const gePoint3& a, const gePoint3& b, const gePoint3& p) {
  const geVector3 d = b - a;
  const double dw = d.Dot(p - a);
  const double dd = d.Dot(d);
  // Testing before dividing returns the ends exactly; when a equals b both products are 0 and a is
  // returned, avoiding 0/0.
  if (dw <= 0) return a;
  if (dw >= dd) return b;
  return a + d * (dw / dd);
}

gePoint3 NearestOnLine(const gePoint3& a, const gePoint3& b, const gePoint3& p) {
  const geVector3 d = b - a;
  const double dd = d.Dot(d);
  // Callers can detect this case with IsInvalid.
  if (dd == 0.0) return gePoint3();
  // For p = (12, 3, 0) and the line through (0, 0, 0) and (10, 0, 0), 120 / 100 gives (12, 0, 0),
  // where NearestOnSegment returns b.
  return a + d * (d.Dot(p - a) / dd);
}
