#pragma once
// A displacement or direction in space, and the row type of 3x3 matrices. Default-constructed,
// every component is unset.

#include <utility>

#include "foundation/geometry/geNumber.h"
#include "foundation/geometry/geVector2.h"

class geVector3 {
 public:
  geVector3() : x(geUnsetValue), y(geUnsetValue), z(geUnsetValue) {}
  geVector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit geVector3(double fill) : x(fill), y(fill), z(fill) {}
  geVector3(const geVector2& v, double z_) : x(v.x), y(v.y), z(z_) {}
  // The homogeneous form of a plane vector: z = 1.
  explicit geVector3(const geVector2& v) : x(v.x), y(v.y), z(1.0) {}

  void Set(double x_, double y_, double z_) {
    x = x_;
    y = y_;
    z = z_;
  }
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
  void Swap(geVector3& other) { std::swap(*this, other); }

  // (x/z, y/z).
  geVector2 ProjectHomogeneous() const;
  // Drops coordinate 0 or 1; any other index drops z.
  geVector2 DropCoordinate(int i) const;

  geVector3 operator-() const { return {-x, -y, -z}; }
  geVector3 operator+(const geVector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  geVector3 operator-(const geVector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  geVector3 operator*(double s) const { return {x * s, y * s, z * s}; }
  friend geVector3 operator*(double s, const geVector3& v) { return v * s; }
  // Division multiplies by the reciprocal; dividing by zero gives infinities or NaN.
  geVector3 operator/(double s) const { return *this * (1.0 / s); }
  geVector3& operator+=(const geVector3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  geVector3& operator-=(const geVector3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  geVector3& operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  geVector3& operator/=(double s) { return *this *= 1.0 / s; }
  geVector3 MultiplyComponents(const geVector3& b) const { return {x * b.x, y * b.y, z * b.z}; }
  // Componentwise; where the comparison fails (NaN on either side) the second operand wins.
  static geVector3 Min(const geVector3& a, const geVector3& b);
  static geVector3 Max(const geVector3& a, const geVector3& b);
  bool operator==(const geVector3& b) const { return x == b.x && y == b.y && z == b.z; }
  bool operator!=(const geVector3& b) const { return !(*this == b); }

  double Dot(const geVector3& b) const { return x * b.x + y * b.y + z * b.z; }
  geVector3 Cross(const geVector3& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }
  double LengthSquared() const { return Dot(*this); }
  double Length() const;
  // Scales to unit length; a vector too short to have a direction becomes unset.
  geVector3& Normalise();
  bool IsNull() const;
  bool IsUnit(double tolerance) const;

  bool IsValid() const { return geIsSet(x) && geIsSet(y) && geIsSet(z); }
  bool IsInvalid() const { return !IsValid(); }

  double x;
  double y;
  double z;
};
