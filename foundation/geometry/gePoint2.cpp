#include "foundation/geometry/gePoint2.h"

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
  return tolerance * tolerance > DistanceSquared(b);
}

gePoint2 gePoint2::Midpoint(const gePoint2& a, const gePoint2& b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}

gePoint2 gePoint2::Lerp(const gePoint2& a, const gePoint2& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

bool gePoint2::IsValidAndFinite() const {
  return IsValid() && std::isfinite(x) && std::isfinite(y);
}
