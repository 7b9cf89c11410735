#pragma once
// An axis-aligned box in space: min x, min y, min z, max x, max y, max z. Default-constructed or
// reset, every field is unset (an empty box); Expand grows it point by point and keeps min and
// max ordered. Corners 0 to 7: 0 (x0, y0, z0), 1 (x1, y0, z0), 2 (x1, y1, z0), 3 (x0, y1, z0),
// 4 (x0, y0, z1), 5 (x1, y0, z1), 6 (x1, y1, z1), 7 (x0, y1, z1).

#include <string>

#include "foundation/geometry/geNumber.h"
#include "foundation/geometry/gePoint3.h"
#include "foundation/geometry/geVector3.h"

class geBox2;
class geMatrix4;

class geBox3 {
 public:
  geBox3() = default;
  // The plane box with a z range; unset when the plane box is unset.
  geBox3(const geBox2& xy, double zmin, double zmax);
  // The smallest box holding both points.
  geBox3(const gePoint3& a, const gePoint3& b);

  // Every field set (NaN counts as set).
  bool IsValid() const;
  bool IsInvalid() const { return !IsValid(); }
  void Reset() { *this = geBox3(); }
  // Grows to hold the point; an unset box becomes the point.
  void Expand(double x, double y, double z);
  void Expand(const gePoint3& p) { Expand(p.x, p.y, p.z); }
  // Grows by the other box's corners when it is valid.
  void Expand(const geBox3& other);

  gePoint3 GetMin() const { return {minX_, minY_, minZ_}; }
  gePoint3 GetMax() const { return {maxX_, maxY_, maxZ_}; }
  gePoint3 GetCorner1() const { return {maxX_, minY_, minZ_}; }
  gePoint3 GetCorner7() const { return {minX_, maxY_, maxZ_}; }
  // The eight corners in corner order.
  void GetCorners(gePoint3* corners) const;
  double GetMinX() const { return minX_; }
  double GetMinY() const { return minY_; }
  double GetMinZ() const { return minZ_; }
  double GetMaxX() const { return maxX_; }
  double GetMaxY() const { return maxY_; }
  double GetMaxZ() const { return maxZ_; }
  // The extents in x, y and z; 0 for an unset box.
  double GetWidth() const;
  double GetHeight() const;
  double GetDepth() const;
  // Unset for an unset box.
  gePoint3 GetCentre() const;
  // The x and y ranges; false, with the plane box unset, for an unset box.
  bool GetXYBox(geBox2& box) const;

  // Moves every side out by d (in for a negative d). False, unchanged, for an unset box or a
  // shrink by more than an extent; shrinking to no extent is allowed.
  bool Inflate(double d);
  bool Inflate(double dx, double dy, double dz);

  // The point lies in the box grown by the tolerance, border included; strictly inside for
  // ContainsStrictly. An unset box holds no finite point.
  bool Contains(const gePoint3& p, double tolerance) const;
  bool ContainsStrictly(const gePoint3& p, double tolerance) const;
  // With inclusive, boxes that touch overlap.
  bool Overlaps(const geBox3& other, bool inclusive, double tolerance) const;
  // Both valid and every field within the tolerance of the other's.
  bool IsNear(const geBox3& other, double tolerance) const;

  // The part of the segment origin + t·direction, t in [0, 1], inside the box: false when none
  // is; entry and exit are written only when true. A segment wholly inside is its own part.
  bool ClipSegment(const gePoint3& origin, const geVector3& direction, gePoint3& entry,
                   gePoint3& exit) const;

  // Replaces a valid box by the bounds of its corners' homogeneous images.
  void Transform(const geMatrix4& m);

  // Three lines for diagnostics: the min corner, the max corner and the extents.
  std::string ToString() const;

  bool operator==(const geBox3& b) const;
  bool operator!=(const geBox3& b) const { return !(*this == b); }

 private:
  double minX_ = geUnsetValue;
  double minY_ = geUnsetValue;
  double minZ_ = geUnsetValue;
  double maxX_ = geUnsetValue;
  double maxY_ = geUnsetValue;
  double maxZ_ = geUnsetValue;
};
