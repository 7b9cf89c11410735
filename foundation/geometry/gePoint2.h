#pragma once
// A position in the plane. Default-constructed, both components are unset.

#include <utility>

#include "foundation/geometry/geNumber.h"
#include "foundation/geometry/geVector2.h"

class gePoint2 {
 public:
  gePoint2() : x(geUnsetValue), y(geUnsetValue) {}
  gePoint2(double x_, double y_) : x(x_), y(y_) {}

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
  void Swap(gePoint2& other) { std::swap(*this, other); }

  gePoint2 operator-() const { return {-x, -y}; }
  gePoint2 operator+(const geVector2& v) const { return {x + v.x, y + v.y}; }
  geVector2 operator-(const gePoint2& b) const { return {x - b.x, y - b.y}; }
  // The difference of two points as a point.
  gePoint2 SubtractPoint(const gePoint2& b) const { return {x - b.x, y - b.y}; }
  gePoint2 operator*(double s) const { return {x * s, y * s}; }
  friend gePoint2 operator*(double s, const gePoint2& p) { return p * s; }
  // Division multiplies by the reciprocal; dividing by zero gives infinities or NaN.
  gePoint2 operator/(double s) const { return *this * (1.0 / s); }
  gePoint2& operator+=(const geVector2& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  gePoint2& operator-=(const geVector2& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  // Componentwise; where the comparison fails (NaN on either side) the second operand wins.
  static gePoint2 Min(const gePoint2& a, const gePoint2& b);
  static gePoint2 Max(const gePoint2& a, const gePoint2& b);
  bool operator==(const gePoint2& b) const { return x == b.x && y == b.y; }
  bool operator!=(const gePoint2& b) const { return !(*this == b); }

  double DistanceSquared(const gePoint2& b) const { return (*this - b).LengthSquared(); }
  // Strictly closer than the tolerance; a tolerance of 0 is never near.
  bool IsNear(const gePoint2& b, double tolerance) const;
  static gePoint2 Midpoint(const gePoint2& a, const gePoint2& b);
  static gePoint2 Lerp(const gePoint2& a, const gePoint2& b, double t);

  bool IsValid() const { return geIsSet(x) && geIsSet(y); }
  bool IsInvalid() const { return !IsValid(); }
  bool IsValidAndFinite() const;

  // Queries against the segment from a (parameter 0) to b (parameter 1).
  // The parameter of this point's projection, clamped to [0, 1]; 0 for a segment of no length.
  double ParamOnSegment(const gePoint2& a, const gePoint2& b) const;
  // Whether the projection falls on the segment within geParameterTolerance; then t, when given,
  // receives the parameter clamped to [0, 1]. False for a segment of no length.
  bool ProjectsOntoSegment(const gePoint2& a, const gePoint2& b, double* t = nullptr) const;
  // From this point to the nearest point of the segment, or of the line through a and b when
  // infinite (parameter 0 for a segment of no length); t, when given, receives the parameter.
  geVector2 VectorToLine(const gePoint2& a, const gePoint2& b, bool infinite,
                         double* t = nullptr) const;
  // 1 when this point lies left of the directed line from a to b, -1 right of it, 0 on it (the
  // cross product's magnitude below 1e-15).
  int Orientation(const gePoint2& a, const gePoint2& b) const;

  double x;
  double y;
};
