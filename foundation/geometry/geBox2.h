#pragma once
// An axis-aligned box in the plane: min x, min y, max x, max y. Default-constructed or reset,
// every field is unset; nothing checks that min does not exceed max (Expand keeps them ordered,
// Set and FromCorners take the values as they come). Corners 0 to 3 run counter-clockwise from
// the min corner: (x0, y0), (x1, y0), (x1, y1), (x0, y1).

#include "foundation/geometry/geNumber.h"
#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/geVector2.h"

class geMatrix3;

class geBox2 {
 public:
  // Results of ClipSegment and ClipRay.
  static constexpr int kClipMissed = 0;   // no part lies in the box
  static constexpr int kClipInside = 1;   // the whole segment lies in the box
  static constexpr int kClipEnters = 2;   // it enters and ends inside
  static constexpr int kClipLeaves = 3;   // it starts inside and leaves
  static constexpr int kClipCrosses = 4;  // it enters and leaves

  geBox2() = default;
  // The smallest box holding both points.
  geBox2(const gePoint2& a, const gePoint2& b);
  // The corners as passed, not ordered.
  static geBox2 FromCorners(const gePoint2& min, const gePoint2& max);
  void Set(double x0, double y0, double x1, double y1);

  bool IsValid() const;
  void Reset() { *this = geBox2(); }
  // Grows to hold the point; an unset box becomes the point. Returns whether the box was valid.
  bool Expand(double x, double y);
  // Grows by the other box's corners when it is valid; returns whether it was.
  bool Expand(const geBox2& other);

  double GetMinX() const { return minX_; }
  double GetMinY() const { return minY_; }
  double GetMaxX() const { return maxX_; }
  double GetMaxY() const { return maxY_; }
  gePoint2 GetMin() const { return {minX_, minY_}; }
  gePoint2 GetMax() const { return {maxX_, maxY_}; }
  // The four corners in corner order.
  void GetCorners(gePoint2* corners) const;

  // The box both boxes share; the unset box when they are disjoint or either is unset.
  geBox2 Intersection(const geBox2& other) const;
  // The other box lies inside this one or on its border.
  bool Contains(const geBox2& other) const;
  // The point lies in the box grown by the tolerance, border included; strictly inside for
  // ContainsStrictly.
  bool Contains(const gePoint2& p, double tolerance) const;
  bool ContainsStrictly(const gePoint2& p, double tolerance) const;
  // The point's x lies within the tolerance of min or max x, or its y of min or max y.
  bool IsOnEdgeLine(const gePoint2& p, double tolerance) const;
  // With inclusive, boxes that touch overlap.
  bool Overlaps(const geBox2& other, bool inclusive, double tolerance) const;
  // Both corners nearer than the tolerance (strictly).
  bool IsNear(const geBox2& other, double tolerance) const;

  // The part of the segment from p0 to p1 in the box: one of the kClip results. Entry and exit
  // are written for kClipEnters, kClipLeaves and kClipCrosses only.
  int ClipSegment(const gePoint2& p0, const gePoint2& p1, gePoint2& entry, gePoint2& exit) const;
  // The same for the segment from origin to origin + direction.
  int ClipRay(const gePoint2& origin, const geVector2& direction, gePoint2& entry,
              gePoint2& exit) const;

  // The bounds of the corners' projective images; false, unchanged, for an unset box.
  bool Transform(const geMatrix3& m);

  bool operator==(const geBox2& b) const;
  bool operator!=(const geBox2& b) const { return !(*this == b); }

 private:
  double minX_ = geUnsetValue;
  double minY_ = geUnsetValue;
  double maxX_ = geUnsetValue;
  double maxY_ = geUnsetValue;
};
