#pragma once
// A homogeneous coordinate, and the row type of 4x4 matrices. Default-constructed, every component
// is unset.

#include <utility>

#include "foundation/geometry/geNumber.h"
#include "foundation/geometry/geVector3.h"

class geVector4 {
 public:
  geVector4() : x(geUnsetValue), y(geUnsetValue), z(geUnsetValue), w(geUnsetValue) {}
  geVector4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
  explicit geVector4(double fill) : x(fill), y(fill), z(fill), w(fill) {}
  geVector4(const geVector3& v, double w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  // The homogeneous form of a point in space: w = 1.
  explicit geVector4(const geVector3& v) : x(v.x), y(v.y), z(v.z), w(1.0) {}

  // No range check: any index above 2 gives w.
  double& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  const double& operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  void Unset() { x = y = z = w = geUnsetValue; }
  void Swap(geVector4& other) { std::swap(*this, other); }

  // (x/w, y/w, z/w).
  geVector3 ProjectHomogeneous() const;
  // Drops coordinate 0, 1 or 2; any other index drops w.
  geVector3 DropCoordinate(int i) const;

  geVector4 operator-() const { return {-x, -y, -z, -w}; }
  geVector4 operator+(const geVector4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
  geVector4 operator-(const geVector4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
  geVector4 operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
  friend geVector4 operator*(double s, const geVector4& v) { return v * s; }
  // Division multiplies by the reciprocal; dividing by zero gives infinities or NaN.
  geVector4 operator/(double s) const { return *this * (1.0 / s); }
  geVector4& operator+=(const geVector4& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    w += b.w;
    return *this;
  }
  geVector4& operator-=(const geVector4& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    w -= b.w;
    return *this;
  }
  geVector4& operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
  }
  geVector4& operator/=(double s) { return *this *= 1.0 / s; }
  geVector4 MultiplyComponents(const geVector4& b) const {
    return {x * b.x, y * b.y, z * b.z, w * b.w};
  }
  // Componentwise; where the comparison fails (NaN on either side) the second operand wins.
  static geVector4 Min(const geVector4& a, const geVector4& b);
  static geVector4 Max(const geVector4& a, const geVector4& b);
  bool operator==(const geVector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
  bool operator!=(const geVector4& b) const { return !(*this == b); }

  double Dot(const geVector4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
  double LengthSquared() const { return Dot(*this); }
  double Length() const;
  // Scales to unit length; a vector too short to have a direction becomes unset.
  geVector4& Normalise();

  bool IsValid() const { return geIsSet(x) && geIsSet(y) && geIsSet(z) && geIsSet(w); }

  double x;
  double y;
  double z;
  double w;
};
