#pragma once
// A 4x4 matrix of doubles in four geVector4 rows, row-major and acting on column vectors: the
// homogeneous transform of space, with the translation in the last column and the bottom row
// (0, 0, 0, 1). In a product A·B the transform B acts first. Default-constructed, every element
// is unset.

#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/gePoint3.h"
#include "foundation/geometry/geVector3.h"
#include "foundation/geometry/geVector4.h"

class geMatrix4 {
 public:
  geMatrix4() = default;
  geMatrix4(const geVector4& row0, const geVector4& row1, const geVector4& row2,
            const geVector4& row3)
      : rows_{row0, row1, row2, row3} {}
  explicit geMatrix4(double fill)
      : rows_{geVector4(fill), geVector4(fill), geVector4(fill), geVector4(fill)} {}
  // Sixteen elements in row order, or in column order when columnMajor.
  geMatrix4(const float* elements, bool columnMajor);
  geMatrix4(const double* elements, bool columnMajor);

  // No range check.
  geVector4& Row(int i) { return rows_[i]; }
  const geVector4& Row(int i) const { return rows_[i]; }
  // The shared identity, built once.
  static const geMatrix4& identity();
  // The sixteen elements in column order: entry 4j + i is element (i, j).
  void ToArray(double* elements) const;
  void Swap(geMatrix4& other);
  geMatrix4 transpose() const;
  // Gauss-Jordan elimination with partial pivoting; a zero pivot is reported and the
  // elimination goes on, so a singular matrix gives infinities or NaN.
  geMatrix4 inverse() const;

  geMatrix4 operator+(const geMatrix4& b) const;
  geMatrix4 operator-(const geMatrix4& b) const;
  geMatrix4 operator-() const;
  geMatrix4 operator*(double s) const;
  friend geMatrix4 operator*(double s, const geMatrix4& m) { return m * s; }
  // Multiplies by the reciprocal.
  geMatrix4 operator/(double s) const { return *this * (1.0 / s); }
  geMatrix4& operator+=(const geMatrix4& b) { return *this = *this + b; }
  geMatrix4& operator-=(const geMatrix4& b) { return *this = *this - b; }
  geMatrix4& operator*=(double s) { return *this = *this * s; }
  geMatrix4& operator/=(double s) { return *this = *this / s; }
  bool operator==(const geMatrix4& b) const;
  bool operator!=(const geMatrix4& b) const { return !(*this == b); }

  // This matrix times right.
  geMatrix4 multiply(const geMatrix4& right) const;
  geVector4 operator*(const geVector4& v) const;
  // The transposed matrix times v.
  friend geVector4 operator*(const geVector4& v, const geMatrix4& m);
  // M·(x, y, z, 1) divided by its fourth component.
  geVector3 operator*(const geVector3& v) const;
  // The same with the transposed matrix.
  friend geVector3 operator*(const geVector3& v, const geMatrix4& m);
  // The first three components of M·(x, y, z, 1), without dividing.
  gePoint3 operator*(const gePoint3& p) const;
  // The first two components of M·(x, y, 0, 1), without dividing.
  gePoint2 operator*(const gePoint2& p) const;

  // Every element within the tolerance of the identity's (a difference of exactly the tolerance
  // passes).
  bool IsIdentity(double tolerance) const;

  // Space transforms; angles in degrees.
  static geMatrix4 translation(const geVector3& v);
  static geMatrix4 scale(const geVector3& v);
  // About the axis through the origin, counter-clockwise seen from the axis's tip. The axis is
  // used as given: only a unit axis gives a rigid rotation.
  static geMatrix4 rotation(const geVector3& axis, double degrees);
  // The rotation that turns unit direction a onto unit direction b; for opposite directions a
  // half turn about a unit axis perpendicular to a.
  static geMatrix4 rotationBetween(const geVector3& a, const geVector3& b);
  // Projection onto the plane z = 0 seen from distance d: the bottom row (0, 0, 1/d, 0).
  static geMatrix4 perspective(double d);
  // Turns a transform of one handedness into the other: diag(1, 1, -1, 1)·M·diag(1, 1, -1, 1).
  void flipZ();

 private:
  geVector4 rows_[4];
};
