/*
 * Supplies the out-of-line members of the space vector; normalising and the null and unit tests
 * rest on helpers in ge_detail, two of which take the squared length and so need no square root.
 */
#include "foundation/geometry/geVector3.h"

#include <cmath>

#include "foundation/geometry/geComponentOps.h"

using ge_detail::MaxComponent;
using ge_detail::MinComponent;

// No check on z: (2, 4, 2) gives (1, 2), while (2, 4, 0) gives infinities.
geVector2 geVector3::ProjectHomogeneous() const { return {x / z, y / z}; }

geVector2 geVector3::DropCoordinate(int i) const {
  switch (i) {
    case 0:
      return {y, z};
    case 1:
      return {x, z};
    default:
      return {x, y};
  }
}

geVector3 geVector3::Min(const geVector3& a, const geVector3& b) {
  return {MinComponent(a.x, b.x), MinComponent(a.y, b.y), MinComponent(a.z, b.z)};
}

geVector3 geVector3::Max(const geVector3& a, const geVector3& b) {
  return {MaxComponent(a.x, b.x), MaxComponent(a.y, b.y), MaxComponent(a.z, b.z)};
}

double geVector3::Length() const { return std::sqrt(LengthSquared()); }

geVector3& geVector3::Normalise() { return ge_detail::Normalise(*this); }

bool geVector3::IsNull() const { return ge_detail::IsZeroLengthSquared(LengthSquared()); }

bool geVector3::IsUnit(double tolerance) const {
  return ge_detail::IsUnitLengthSquared(LengthSquared(), tolerance);
}
