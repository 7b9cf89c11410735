#pragma once
// A displacement or direction in the plane. Default-constructed, every component is unset.

#include <utility>

#include "foundation/geometry/geNumber.h"

class geVector3;

class geVector2 {
 public:
  geVector2() : x(geUnsetValue), y(geUnsetValue) {}
  geVector2(double x_, double y_) : x(x_), y(y_) {}
  explicit geVector2(double fill) : x(fill), y(fill) {}
  // Integer forms, so that geVector2(1, 2) is not ambiguous.
  geVector2(int x_, int y_) : x(x_), y(y_) {}
  geVector2(int x_, double y_) : x(x_), y(y_) {}
  geVector2(double x_, int y_) : x(x_), y(y_) {}

  void Set(double x_, double y_) {
    x = x_;
    y = y_;
  }
  void SetX(double value) { x = value; }
  void SetY(double value) { y = value; }
  double GetX() const { return x; }
  double GetY() const { return y; }
  // No range check: any index but 0 gives y.
  double& operator[](int i) { return i == 0 ? x : y; }
  const double& operator[](int i) const { return i == 0 ? x : y; }
  void Unset() { x = y = geUnsetValue; }
  void Swap(geVector2& other) { std::swap(*this, other); }

  geVector2 operator-() const { return {-x, -y}; }
  geVector2 operator+(const geVector2& b) const { return {x + b.x, y + b.y}; }
  geVector2 operator-(const geVector2& b) const { return {x - b.x, y - b.y}; }
  geVector2 operator*(double s) const { return {x * s, y * s}; }
  friend geVector2 operator*(double s, const geVector2& v) { return v * s; }
  // Division multiplies by the reciprocal; dividing by zero gives infinities or NaN.
  geVector2 operator/(double s) const { return *this * (1.0 / s); }
  geVector2& operator+=(const geVector2& b) {
    x += b.x;
    y += b.y;
    return *this;
  }
  geVector2& operator-=(const geVector2& b) {
    x -= b.x;
    y -= b.y;
    return *this;
  }
  geVector2& operator*=(double s) {
    x *= s;
    y *= s;
    return *this;
  }
  geVector2& operator/=(double s) { return *this *= 1.0 / s; }
  geVector2 MultiplyComponents(const geVector2& b) const { return {x * b.x, y * b.y}; }
  // Componentwise; where the comparison fails (NaN on either side) the second operand wins.
  static geVector2 Min(const geVector2& a, const geVector2& b);
  static geVector2 Max(const geVector2& a, const geVector2& b);
  bool operator==(const geVector2& b) const { return x == b.x && y == b.y; }
  bool operator!=(const geVector2& b) const { return !(*this == b); }

  double Dot(const geVector2& b) const { return x * b.x + y * b.y; }
  double Cross(const geVector2& b) const { return x * b.y - y * b.x; }
  // (0, 0, Cross(b)).
  geVector3 CrossVector(const geVector2& b) const;
  double LengthSquared() const { return Dot(*this); }
  double Length() const;
  // Scales to unit length; a vector too short to have a direction becomes unset.
  geVector2& Normalise();
  bool IsNull() const;
  bool IsUnit(double tolerance) const;
  // Turned clockwise by a right angle.
  geVector2 Perpendicular() const { return {y, -x}; }
  bool AbsXGreater(double tolerance) const;
  bool AbsYGreater(double tolerance) const;
  // The counter-clockwise angle in [0, 2pi) that turns the reversed vector onto b.
  double Angle(const geVector2& b) const;

  bool IsValid() const { return geIsSet(x) && geIsSet(y); }
  bool IsInvalid() const { return !IsValid(); }

  double x;
  double y;
};
