#pragma once
// A 3x3 matrix of doubles in three geVector3 rows, row-major and acting on column vectors (the
// image of v is M·v). Most often a homogeneous transform of the plane: the translation in the
// last column, the bottom row (0, 0, 1). Default-constructed, every element is unset.

#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/gePoint3.h"
#include "foundation/geometry/geVector2.h"
#include "foundation/geometry/geVector3.h"

class geMatrix3 {
 public:
  geMatrix3() = default;
  geMatrix3(const geVector3& row0, const geVector3& row1, const geVector3& row2)
      : rows_{row0, row1, row2} {}
  explicit geMatrix3(double fill) : rows_{geVector3(fill), geVector3(fill), geVector3(fill)} {}
  // Nine elements in row order, or in column order when columnMajor.
  geMatrix3(const float* elements, bool columnMajor);
  geMatrix3(const double* elements, bool columnMajor);

  // No range check.
  geVector3& Row(int i) { return rows_[i]; }
  const geVector3& Row(int i) const { return rows_[i]; }
  void SetIdentity();
  void Swap(geMatrix3& other);
  geMatrix3 transpose() const;
  // Gauss-Jordan elimination with partial pivoting; a zero pivot is reported and the
  // elimination goes on, so a singular matrix gives infinities or NaN.
  geMatrix3 inverse() const;

  geMatrix3 operator+(const geMatrix3& b) const;
  geMatrix3 operator-(const geMatrix3& b) const;
  geMatrix3 operator-() const;
  geMatrix3 operator*(double s) const;
  friend geMatrix3 operator*(double s, const geMatrix3& m) { return m * s; }
  // Multiplies by the reciprocal.
  geMatrix3 operator/(double s) const { return *this * (1.0 / s); }
  geMatrix3& operator+=(const geMatrix3& b) { return *this = *this + b; }
  geMatrix3& operator-=(const geMatrix3& b) { return *this = *this - b; }
  geMatrix3& operator*=(double s) { return *this = *this * s; }
  geMatrix3& operator/=(double s) { return *this = *this / s; }
  bool operator==(const geMatrix3& b) const;
  bool operator!=(const geMatrix3& b) const { return !(*this == b); }

  geMatrix3 operator*(const geMatrix3& b) const;
  geVector3 operator*(const geVector3& v) const;
  gePoint3 operator*(const gePoint3& p) const;
  // M·(x, y, 1), without dividing.
  gePoint3 ApplyHomogeneous(const gePoint2& p) const;
  gePoint3 ApplyHomogeneous(const geVector2& v) const;
  // The affine image (m00·x + m01·y + m02, m10·x + m11·y + m12); the bottom row is ignored.
  gePoint2 ApplyAffine2D(const gePoint2& p) const;
  // The projective image M·(x, y, 1) divided by its third component.
  geVector2 operator*(const geVector2& v) const;
  // The same with the transposed matrix.
  friend geVector2 operator*(const geVector2& v, const geMatrix3& m);

  // No element unset.
  bool IsValid() const;
  // Every element within the tolerance of the identity's (a difference of exactly the tolerance
  // passes).
  bool IsIdentity(double tolerance) const;
  bool IsNear(const geMatrix3& other, double tolerance) const;

  // Plane transforms; angles in degrees, counter-clockwise.
  static geMatrix3 translation2D(const geVector2& t);
  static geMatrix3 scale2D(const geVector2& factors);
  // Scaling about a centre, which stays in place.
  static geMatrix3 scale2D(const gePoint2& centre, const geVector2& factors);
  static geMatrix3 rotation2D(const gePoint2& centre, double degrees);
  // Reflection across the line through a and b (infinities and NaN when they coincide).
  static geMatrix3 mirror2D(const gePoint2& a, const gePoint2& b);

  // Tests of the matrix as a plane transform.
  // m00, m11, m22 within the tolerance of 1 and m01, m10, m20, m21 of 0; the translation is free.
  bool IsTranslation2D(double tolerance) const;
  // The two columns have nearly the same length and are nearly orthogonal: a rotation, mirror
  // or both with one scale factor, free of shear.
  bool IsUniformScale2D() const;
  // The length of the first column for a uniform scale, otherwise 1.
  double GetUniformScale2D() const;
  // The transform reverses orientation.
  bool IsMirroring2D() const;
  // The transform keeps angles: an equilateral triangle stays equilateral.
  bool IsConformal2D() const;

 private:
  geVector3 rows_[3];
};

// The 2x2 map (a, b, c, d), given in row order, applied to (x, y): (a·x + b·y, c·x + d·y).
geVector2 geApply2x2(const double* map, const geVector2& v);
gePoint2 geApply2x2(const double* map, const gePoint2& p);
