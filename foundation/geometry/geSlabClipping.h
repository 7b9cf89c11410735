#pragma once
// One axis of the slab method that clips a segment origin + t·direction, t in [tmin, tmax],
// against a box; used by the box sources only.

#include <cmath>

namespace ge_detail {

enum class SlabResult {
  Unconstrained = 0,  // the whole parameter range lies within the slab
  Outside = 1,        // no part of the range does
  Narrowed = 2,       // tmin or tmax moved to where the segment crosses the slab
};

inline SlabResult ClipSlab(double origin, double direction, double low, double high, double& tmin,
                           double& tmax) {
  if (std::fabs(direction) < 1e-15) {
    // Parallel to the slab.
    return origin < low || origin > high ? SlabResult::Outside : SlabResult::Unconstrained;
  }
  const double nearSide = direction >= 0 ? low : high;
  const double farSide = direction >= 0 ? high : low;
  const double tfar = (farSide - origin) / direction;
  if (tmin > tfar) return SlabResult::Outside;
  const double tnear = (nearSide - origin) / direction;
  if (tnear > tmax) return SlabResult::Outside;
  if (tmin >= tnear && tfar >= tmax) return SlabResult::Unconstrained;
  if (tnear > tmin) tmin = tnear;
  if (tmax > tfar) tmax = tfar;
  return SlabResult::Narrowed;
}

}  // namespace ge_detail
