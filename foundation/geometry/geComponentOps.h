#pragma once
// The rules that every vector type applies the same way; used by their sources only.

#include <cmath>

#include "foundation/geometry/geNumber.h"

namespace ge_detail {

// Where the comparison fails (NaN on either side) the second operand's component is taken.
inline double MinComponent(double a, double b) { return a < b ? a : b; }
inline double MaxComponent(double a, double b) { return a > b ? a : b; }

inline bool IsZeroLengthSquared(double squared) { return std::fabs(squared) < geZeroLengthSquared; }

inline bool IsUnitLengthSquared(double squared, double tolerance) {
  return tolerance * tolerance >= std::fabs(squared - 1.0);
}

// Scales to unit length; a vector too short to have a direction becomes unset.
template <typename Vector>
Vector& Normalise(Vector& v) {
  const double squared = v.LengthSquared();
  if (IsZeroLengthSquared(squared)) {
    v.Unset();
  } else {
    v *= geReciprocalSqrt(squared);
  }
  return v;
}

// The parameter of the projection on a segment, clamped to [0, 1]: dw is the dot product of the
// segment's direction with the vector from its start to the point, dd the direction's squared
// length. A segment of no length gives 0.
inline double ClampedSegmentParameter(double dw, double dd) {
  if (dw <= 0) return 0.0;
  if (dw >= dd) return 1.0;
  return dw / dd;
}

}  // namespace ge_detail
