/*
 * Implements the box in space: building and growing it, measuring, resizing, testing, clipping and
 * transforming it. Six doubles hold the state, and one unset field makes the box count as empty,
 * which the measuring and changing methods check through IsValid. Expand does the building for the
 * two-point constructor and for Transform, which resets the box and grows it again from mapped
 * corners. ClipSegment instead carries one parameter range through the three axes.
 */
#include "foundation/geometry/geBox3.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "foundation/geometry/geBox2.h"
#include "foundation/geometry/geMatrix4.h"
#include "foundation/geometry/geSlabClipping.h"

using ge_detail::ClipSlab;
using ge_detail::SlabResult;

namespace {

// A shrink by a negative amount may take at most the whole extent.
bool ShrinkFits(double amount, double extent) { return amount >= 0 || -2 * amount <= extent; }

}  // namespace

// The z values are taken as passed, neither ordered nor checked, so an unset zmin or zmax leaves
// the whole box invalid.
geBox3::geBox3(const geBox2& xy, double zmin, double zmax) {
  if (!xy.IsValid()) return;
  minX_ = xy.GetMinX();
  minY_ = xy.GetMinY();
  minZ_ = zmin;
  maxX_ = xy.GetMaxX();
  maxY_ = xy.GetMaxY();
  maxZ_ = zmax;
}

geBox3::geBox3(const gePoint3& a, const gePoint3& b) {
  Expand(a);
  Expand(b);
}

bool geBox3::IsValid() const {
  return geIsSet(minX_) && geIsSet(minY_) && geIsSet(minZ_) && geIsSet(maxX_) && geIsSet(maxY_) &&
         geIsSet(maxZ_);
}

// A box with only some fields set is replaced by the point as a whole, so no leftover field
// survives.
void geBox3::Expand(double x, double y, double z) {
  if (!IsValid()) {
    minX_ = maxX_ = x;
    minY_ = maxY_ = y;
    minZ_ = maxZ_ = z;
    return;
  }
  if (minX_ > x) minX_ = x;
  if (minY_ > y) minY_ = y;
  if (minZ_ > z) minZ_ = z;
  if (maxX_ < x) maxX_ = x;
  if (maxY_ < y) maxY_ = y;
  if (maxZ_ < z) maxZ_ = z;
}

void geBox3::Expand(const geBox3& other) {
  if (!other.IsValid()) return;
  Expand(other.GetMin());
  Expand(other.GetMax());
}

void geBox3::GetCorners(gePoint3* corners) const {
  corners[0] = {minX_, minY_, minZ_};
  corners[1] = {maxX_, minY_, minZ_};
  corners[2] = {maxX_, maxY_, minZ_};
  corners[3] = {minX_, maxY_, minZ_};
  corners[4] = {minX_, minY_, maxZ_};
  corners[5] = {maxX_, minY_, maxZ_};
  corners[6] = {maxX_, maxY_, maxZ_};
  corners[7] = {minX_, maxY_, maxZ_};
}

double geBox3::GetWidth() const { return IsValid() ? maxX_ - minX_ : 0.0; }

double geBox3::GetHeight() const { return IsValid() ? maxY_ - minY_ : 0.0; }

// Negative when the box was built with zmin above zmax; Inflate then refuses any shrink in z.
double geBox3::GetDepth() const { return IsValid() ? maxZ_ - minZ_ : 0.0; }

gePoint3 geBox3::GetCentre() const {
  if (!IsValid()) return gePoint3();
  return {(minX_ + maxX_) * 0.5, (minY_ + maxY_) * 0.5, (minZ_ + maxZ_) * 0.5};
}

bool geBox3::GetXYBox(geBox2& box) const {
  // Clears the caller's box first, so a failure can't leave an earlier value in it.
  box.Reset();
  if (!IsValid()) return false;
  box.Set(minX_, minY_, maxX_, maxY_);
  return true;
}

bool geBox3::Inflate(double d) { return Inflate(d, d, d); }

bool geBox3::Inflate(double dx, double dy, double dz) {
  if (!IsValid()) return false;
  // The three axes are checked before a field changes, so a refusal leaves the box whole. Each
  // side moves, so an amount costs twice its size: with a width of 4, -2 is accepted and leaves
  // width 0, while -3 would take 6 and is refused.
  if (!ShrinkFits(dx, GetWidth()) || !ShrinkFits(dy, GetHeight()) || !ShrinkFits(dz, GetDepth())) {
    return false;
  }
  minX_ -= dx;
  minY_ -= dy;
  minZ_ -= dz;
  maxX_ += dx;
  maxY_ += dy;
  maxZ_ += dz;
  return true;
}

// A negative tolerance shrinks the box instead: with max x 10 and tolerance -1, the limit is 9.
bool geBox3::Contains(const gePoint3& p, double tolerance) const {
  return !(minX_ - tolerance > p.x || p.x > maxX_ + tolerance || minY_ - tolerance > p.y ||
           p.y > maxY_ + tolerance || minZ_ - tolerance > p.z || p.z > maxZ_ + tolerance);
}

bool geBox3::ContainsStrictly(const gePoint3& p, double tolerance) const {
  return !(minX_ - tolerance >= p.x || p.x >= maxX_ + tolerance || minY_ - tolerance >= p.y ||
           p.y >= maxY_ + tolerance || minZ_ - tolerance >= p.z || p.z >= maxZ_ + tolerance);
}

// The boxes are apart as soon as one axis separates them. For x ranges 0 to 1 and 1 to 2 with
// tolerance 0, the inclusive test finds 1 > 1 false and lets them overlap; the other finds 1 >= 1
// true and doesn't.
bool geBox3::Overlaps(const geBox3& other, bool inclusive, double tolerance) const {
  if (inclusive) {
    return !(minX_ > other.maxX_ + tolerance || other.minX_ - tolerance > maxX_ ||
             minY_ > other.maxY_ + tolerance || other.minY_ - tolerance > maxY_ ||
             minZ_ > other.maxZ_ + tolerance || other.minZ_ - tolerance > maxZ_);
  }
  return !(minX_ >= other.maxX_ + tolerance || other.minX_ - tolerance >= maxX_ ||
           minY_ >= other.maxY_ + tolerance || other.minY_ - tolerance >= maxY_ ||
           minZ_ >= other.maxZ_ + tolerance || other.minZ_ - tolerance >= maxZ_);
}

bool geBox3::IsNear(const geBox3& other, double tolerance) const {
  auto near = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
  // The validity tests come first, so an unset box is near nothing, not even another unset box.
  return IsValid() && other.IsValid() && near(minX_, other.minX_) && near(minY_, other.minY_) &&
         near(minZ_, other.minZ_) && near(maxX_, other.maxX_) && near(maxY_, other.maxY_) &&
         near(maxZ_, other.maxZ_);
}

bool geBox3::ClipSegment(const gePoint3& origin, const geVector3& direction, gePoint3& entry,
                         gePoint3& exit) const {
  double tmin = 0.0;
  double tmax = 1.0;
  const double low[3] = {minX_, minY_, minZ_};
  const double high[3] = {maxX_, maxY_, maxZ_};
  // The range left by one axis is the input of the next, and leaving at the first miss keeps entry
  // and exit untouched. With a box from 0 to 10 on each axis, origin (-10, 5, 5) and direction
  // (40, 0, 0), x narrows the range to 0.25 to 0.5, giving (0, 5, 5) and (10, 5, 5).
  for (int axis = 0; axis < 3; ++axis) {
    if (ClipSlab(origin[axis], direction[axis], low[axis], high[axis], tmin, tmax) ==
        SlabResult::Outside) {
      return false;
    }
  }
  // When no axis narrowed the range, tmin and tmax are still 0 and 1: the whole segment.
  entry = origin + direction * tmin;
  exit = origin + direction * tmax;
  return true;
}

void geBox3::Transform(const geMatrix4& m) {
  if (!IsValid()) return;
  gePoint3 corners[8];
  GetCorners(corners);
  Reset();
  for (const gePoint3& corner : corners) {
    const geVector3 image = m * geVector3(corner.x, corner.y, corner.z);
    Expand(image.x, image.y, image.z);
  }
}

std::string geBox3::ToString() const {
  std::ostringstream text;
  // Keeps the decimal point and leaves out digit grouping whatever the global locale is. The
  // stream's default precision of six significant digits applies, so 1234567 appears as
  // 1.23457e+06 and the text can't restore the box exactly.
  text.imbue(std::locale::classic());
  text << "From:    [ " << minX_ << " , " << minY_ << " , " << minZ_ << " ]\n"
       << "To  :    [ " << maxX_ << " , " << maxY_ << " , " << maxZ_ << " ]\n"
       << "Lengths: [ " << GetWidth() << " , " << GetHeight() << " , " << GetDepth() << " ]\n";
  return text.str();
}

bool geBox3::operator==(const geBox3& b) const {
  return minX_ == b.minX_ && minY_ == b.minY_ && minZ_ == b.minZ_ && maxX_ == b.maxX_ &&
         maxY_ == b.maxY_ && maxZ_ == b.maxZ_;
}
