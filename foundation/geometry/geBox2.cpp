/*
 * Implements the plane box: growing it from points, testing points and other boxes against it,
 * clipping segments and mapping it through a matrix. Four doubles hold the state, and a box with
 * one of them unset counts as empty. Expand is the step that the two-point constructor,
 * Intersection and Transform build on, since it turns an empty box into a point and then widens
 * it. Clipping runs from ClipSegment to ClipRay, which narrows one parameter range axis by axis.
 */
#include "foundation/geometry/geBox2.h"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geSlabClipping.h"

using ge_detail::ClipSlab;
using ge_detail::SlabResult;

// The fields start unset, so the first call makes the box the point a and the second widens it to
// b; the order of the points doesn't matter.
geBox2::geBox2(const gePoint2& a, const gePoint2& b) {
  Expand(a.x, a.y);
  Expand(b.x, b.y);
}

geBox2 geBox2::FromCorners(const gePoint2& min, const gePoint2& max) {
  geBox2 box;
  box.Set(min.x, min.y, max.x, max.y);
  return box;
}

void geBox2::Set(double x0, double y0, double x1, double y1) {
  minX_ = x0;
  minY_ = y0;
  maxX_ = x1;
  maxY_ = y1;
}

bool geBox2::IsValid() const {
  return geIsSet(minX_) && geIsSet(minY_) && geIsSet(maxX_) && geIsSet(maxY_);
}

// One unset field is enough to discard the other three and start again from the point. The result
// tells whether the box was valid before the call, not whether it grew.
bool geBox2::Expand(double x, double y) {
  if (!IsValid()) {
    Set(x, y, x, y);
    return false;
  }
  if (minX_ > x) minX_ = x;
  if (minY_ > y) minY_ = y;
  if (maxX_ < x) maxX_ = x;
  if (maxY_ < y) maxY_ = y;
  return true;
}

bool geBox2::Expand(const geBox2& other) {
  if (!other.IsValid()) return false;
  // The min and max corners are enough to cover the other box. Going through Expand also orders
  // the result if the other box was set with min above max.
  Expand(other.minX_, other.minY_);
  Expand(other.maxX_, other.maxY_);
  return true;
}

void geBox2::GetCorners(gePoint2* corners) const {
  corners[0] = {minX_, minY_};
  corners[1] = {maxX_, minY_};
  corners[2] = {maxX_, maxY_};
  corners[3] = {minX_, maxY_};
}

geBox2 geBox2::Intersection(const geBox2& other) const {
  geBox2 shared;
  if (!IsValid() || !other.IsValid()) return shared;
  const double x0 = std::max(minX_, other.minX_);
  const double y0 = std::max(minY_, other.minY_);
  const double x1 = std::min(maxX_, other.maxX_);
  const double y1 = std::min(maxY_, other.maxY_);
  // The strict comparison keeps boxes that only touch: x ranges 0 to 2 and 2 to 5 share the
  // zero-width range 2 to 2, while 0 to 2 and 3 to 5 give x0 = 3 > x1 = 2 and the unset box.
  if (x0 > x1 || y0 > y1) return shared;
  shared.Expand(x0, y0);
  shared.Expand(x1, y1);
  return shared;
}

bool geBox2::Contains(const geBox2& other) const {
  return minX_ <= other.minX_ && minY_ <= other.minY_ && maxX_ >= other.maxX_ &&
         maxY_ >= other.maxY_;
}

bool geBox2::Contains(const gePoint2& p, double tolerance) const {
  return !(minX_ - tolerance > p.x || p.x > maxX_ + tolerance || minY_ - tolerance > p.y ||
           p.y > maxY_ + tolerance);
}

// Differs from Contains only on the border of the grown box: with max x 10 and tolerance 0.5, x =
// 10.5 passes Contains but fails here, and 10.4 passes both.
bool geBox2::ContainsStrictly(const gePoint2& p, double tolerance) const {
  return !(minX_ - tolerance >= p.x || p.x >= maxX_ + tolerance || minY_ - tolerance >= p.y ||
           p.y >= maxY_ + tolerance);
}

// Tests the endless lines through the sides, not the sides themselves: for a box from 0 to 10 the
// point (0, 500) passes. Combine it with Contains to test for the border.
bool geBox2::IsOnEdgeLine(const gePoint2& p, double tolerance) const {
  return std::fabs(p.x - minX_) <= tolerance || std::fabs(p.x - maxX_) <= tolerance ||
         std::fabs(p.y - minY_) <= tolerance || std::fabs(p.y - maxY_) <= tolerance;
}

bool geBox2::Overlaps(const geBox2& other, bool inclusive, double tolerance) const {
  if (inclusive) {
    return !(minX_ > other.maxX_ + tolerance || other.minX_ - tolerance > maxX_ ||
             minY_ > other.maxY_ + tolerance || other.minY_ - tolerance > maxY_);
  }
  return !(minX_ >= other.maxX_ + tolerance || other.minX_ - tolerance >= maxX_ ||
           minY_ >= other.maxY_ + tolerance || other.minY_ - tolerance >= maxY_);
}

bool geBox2::IsNear(const geBox2& other, double tolerance) const {
  return GetMin().IsNear(other.GetMin(), tolerance) && GetMax().IsNear(other.GetMax(), tolerance);
}

int geBox2::ClipSegment(const gePoint2& p0, const gePoint2& p1, gePoint2& entry,
                        gePoint2& exit) const {
  // The direction keeps its full length, so parameter 0 is p0 and 1 is p1.
  return ClipRay(p0, p1 - p0, entry, exit);
}

int geBox2::ClipRay(const gePoint2& origin, const geVector2& direction, gePoint2& entry,
                    gePoint2& exit) const {
  // The limit applies to the squared length, so it stands for a length of 1e-10.
  if (direction.LengthSquared() < 1e-20) {
    // A point: in the box grown by 1e-10, or not.
    return Contains(origin, 1e-10) ? kClipInside : kClipMissed;
  }
  double tmin = 0.0;
  double tmax = 1.0;
  // Both axes narrow the same range, so the y test sees what x left over. For a box from 0 to 10,
  // the segment from (-10, 5) to (10, 25) reaches the x range at 0.5 but leaves the y range at
  // 0.25, so nothing remains and it misses.
  const SlabResult x = ClipSlab(origin.x, direction.x, minX_, maxX_, tmin, tmax);
  if (x == SlabResult::Outside) return kClipMissed;
  const SlabResult y = ClipSlab(origin.y, direction.y, minY_, maxY_, tmin, tmax);
  if (y == SlabResult::Outside) return kClipMissed;
  if (x != SlabResult::Narrowed && y != SlabResult::Narrowed) return kClipInside;
  entry = origin + direction * tmin;
  exit = origin + direction * tmax;
  // Exact comparison works because an end that wasn't clipped still holds its starting 0 or 1.
  // From (-5, 5) along (20, 0) through a box from 0 to 10, the range becomes 0.25 to 0.75: a
  // crossing from (0, 5) to (10, 5).
  if (tmin == 0.0) return kClipLeaves;
  return tmax != 1.0 ? kClipCrosses : kClipEnters;
}

bool geBox2::Transform(const geMatrix3& m) {
  if (!IsValid()) return false;
  gePoint2 corners[4];
  GetCorners(corners);
  // The corners must be copied before the reset, and without the reset the old box would be merged
  // into the new one.
  Reset();
  for (const gePoint2& corner : corners) {
    const geVector2 image = m * geVector2(corner.x, corner.y);
    Expand(image.x, image.y);
  }
  return true;
}

bool geBox2::operator==(const geBox2& b) const {
  return minX_ == b.minX_ && minY_ == b.minY_ && maxX_ == b.maxX_ && maxY_ == b.maxY_;
}
