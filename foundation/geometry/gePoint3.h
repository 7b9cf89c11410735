#pragma once
// A position in space. Default-constructed, every component is unset.

#include <utility>

#include "foundation/geometry/geNumber.h"
#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/geVector3.h"

class gePoint3 {
 public:
  gePoint3() : x(geUnsetValue), y(geUnsetValue), z(geUnsetValue) {}
  gePoint3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  gePoint3(const gePoint2& p, double z_) : x(p.x), y(p.y), z(z_) {}

  void Set(double x_, double y_, double z_) {
    x = x_;
    y = y_;
    z = z_;
  }
  void Set(const gePoint2& p, double z_) { Set(p.x, p.y, z_); }
  void SetX(double value) { x = value; }
  void SetY(double value) { y = value; }
  void SetZ(double value) { z = value; }
  double GetX() const { return x; }
  double GetY() const { return y; }
  double GetZ() const { return z; }
  // No range check: any index above 1 gives z.
  double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  const double& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  void Unset() { x = y = z = geUnsetValue; }
  void Swap(gePoint3& other) { std::swap(*this, other); }

  gePoint3 operator-() const { return {-x, -y, -z}; }
  gePoint3 operator+(const geVector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  geVector3 operator-(const gePoint3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  // The difference of two points as a point.
  gePoint3 SubtractPoint(const gePoint3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  gePoint3 operator*(double s) const { return {x * s, y * s, z * s}; }
  friend gePoint3 operator*(double s, const gePoint3& p) { return p * s; }
  // Division multiplies by the reciprocal; dividing by zero gives infinities or NaN.
  gePoint3 operator/(double s) const { return *this * (1.0 / s); }
  gePoint3& operator+=(const geVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  gePoint3& operator-=(const geVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  // Componentwise; where the comparison fails (NaN on either side) the second operand wins.
  static gePoint3 Min(const gePoint3& a, const gePoint3& b);
  static gePoint3 Max(const gePoint3& a, const gePoint3& b);
  bool operator==(const gePoint3& b) const { return x == b.x && y == b.y && z == b.z; }
  bool operator!=(const gePoint3& b) const { return !(*this == b); }

  double DistanceSquared(const gePoint3& b) const { return (*this - b).LengthSquared(); }
  // Strictly closer than the tolerance; a tolerance of 0 is never near.
  bool IsNear(const gePoint3& b, double tolerance) const;
  static gePoint3 Midpoint(const gePoint3& a, const gePoint3& b);
  static gePoint3 Lerp(const gePoint3& a, const gePoint3& b, double t);

  // Valid only when every component is set and finite.
  bool IsValid() const;
  bool IsInvalid() const { return !IsValid(); }

  double x;
  double y;
  double z;
};

// The point of the segment from a to b nearest to p: a or b themselves beyond the ends.
gePoint3 NearestOnSegment(const gePoint3& a, const gePoint3& b, const gePoint3& p);
// The foot of the perpendicular from p on the line through a and b; unset when a equals b.
gePoint3 NearestOnLine(const gePoint3& a, const gePoint3& b, const gePoint3& p);
