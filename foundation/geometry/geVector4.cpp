/*
 * Supplies the out-of-line members of the homogeneous vector, taking the componentwise rule and
 * the normalising from the same ge_detail helpers as the space vector.
 */
#include "foundation/geometry/geVector4.h"

#include <cmath>

#include "foundation/geometry/geComponentOps.h"

using ge_detail::MaxComponent;
using ge_detail::MinComponent;

geVector3 geVector4::ProjectHomogeneous() const { return {x / w, y / w, z / w}; }

// The kept coordinates close up in order: dropping 1 from (1, 2, 3, 4) gives (1, 3, 4), with w
// landing in z.
geVector3 geVector4::DropCoordinate(int i) const {
  switch (i) {
    case 0:
      return {y, z, w};
    case 1:
      return {x, z, w};
    case 2:
      return {x, y, w};
    default:
      return {x, y, z};
  }
}

geVector4 geVector4::Min(const geVector4& a, const geVector4& b) {
  return {MinComponent(a.x, b.x), MinComponent(a.y, b.y), MinComponent(a.z, b.z),
          MinComponent(a.w, b.w)};
}

geVector4 geVector4::Max(const geVector4& a, const geVector4& b) {
  return {MaxComponent(a.x, b.x), MaxComponent(a.y, b.y), MaxComponent(a.z, b.z),
          MaxComponent(a.w, b.w)};
}

double geVector4::Length() const { return std::sqrt(LengthSquared()); }

geVector4& geVector4::Normalise() { return ge_detail::Normalise(*this); }
