/*
 * Implements the arithmetic of the 3x3 matrix and its ways of mapping points and vectors. Sums,
 * scaling and matrix-vector products work on whole rows, while filling, transposing, inverting and
 * the matrix product go to templates shared by size. The mappings differ in how they treat the
 * third component: it is kept, ignored or divided by.
 */
#include "foundation/geometry/geMatrix3.h"

#include <utility>

#include "foundation/geometry/geMatrixOps.h"

namespace {

const geMatrix3& Identity() {
  // Built on first use, so it is ready even when another static object's constructor needs it.
  static const geMatrix3 identity({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  return identity;
}

}  // namespace

// For the elements 1 to 9, row 0 becomes (1, 2, 3), or (1, 4, 7) with columnMajor.
geMatrix3::geMatrix3(const float* elements, bool columnMajor) {
  ge_detail::FillFromArray<3>(*this, elements, columnMajor);
}

geMatrix3::geMatrix3(const double* elements, bool columnMajor) {
  ge_detail::FillFromArray<3>(*this, elements, columnMajor);
}

void geMatrix3::SetIdentity() { *this = Identity(); }

void geMatrix3::Swap(geMatrix3& other) { std::swap(*this, other); }

geMatrix3 geMatrix3::transpose() const { return ge_detail::Transpose<3>(*this); }

// The call returns a matrix even after reporting a zero pivot, so a caller that may hold a
// singular matrix must check the result itself.
geMatrix3 geMatrix3::inverse() const {
  return ge_detail::Inverse<3>(*this, Identity(),
                               "geMatrix3::inverse: singular matrix; can't invert\n");
}

geMatrix3 geMatrix3::operator+(const geMatrix3& b) const {
  return {rows_[0] + b.rows_[0], rows_[1] + b.rows_[1], rows_[2] + b.rows_[2]};
}

geMatrix3 geMatrix3::operator-(const geMatrix3& b) const {
  return {rows_[0] - b.rows_[0], rows_[1] - b.rows_[1], rows_[2] - b.rows_[2]};
}

geMatrix3 geMatrix3::operator-() const { return {-rows_[0], -rows_[1], -rows_[2]}; }

geMatrix3 geMatrix3::operator*(double s) const {
  return {rows_[0] * s, rows_[1] * s, rows_[2] * s};
}

bool geMatrix3::operator==(const geMatrix3& b) const {
  return rows_[0] == b.rows_[0] && rows_[1] == b.rows_[1] && rows_[2] == b.rows_[2];
}

// In a product a * b applied to a column vector, b acts first.
geMatrix3 geMatrix3::operator*(const geMatrix3& b) const { return ge_detail::Product<3>(*this, b); }

geVector3 geMatrix3::operator*(const geVector3& v) const {
  return {rows_[0].Dot(v), rows_[1].Dot(v), rows_[2].Dot(v)};
}

gePoint3 geMatrix3::operator*(const gePoint3& p) const {
  const geVector3 image = *this * geVector3(p.x, p.y, p.z);
  return {image.x, image.y, image.z};
}

gePoint3 geMatrix3::ApplyHomogeneous(const gePoint2& p) const { return *this * gePoint3(p, 1.0); }

// The vector is treated as a position, so the last column moves it too: a translation by (5, 0)
// takes (1, 0) to (6, 0, 1).
gePoint3 geMatrix3::ApplyHomogeneous(const geVector2& v) const {
  return *this * gePoint3(v.x, v.y, 1.0);
}

// Agrees with the projective image only while the bottom row is (0, 0, 1); with (0, 0, 2) the
// projective result would be half of this one.
gePoint2 geMatrix3::ApplyAffine2D(const gePoint2& p) const {
  return {rows_[0].x * p.x + rows_[0].y * p.y + rows_[0].z,
          rows_[1].x * p.x + rows_[1].y * p.y + rows_[1].z};
}

geVector2 geMatrix3::operator*(const geVector2& v) const {
  const geVector3 image = *this * geVector3(v);
  return {image.x / image.z, image.y / image.z};
}

// Transposing puts a translation into the bottom row, where it changes the divisor: for a
// translation by (5, 0), the vector (1, 0) gives (1, 0, 6) and so (1/6, 0).
geVector2 operator*(const geVector2& v, const geMatrix3& m) { return m.transpose() * v; }

bool geMatrix3::IsValid() const {
  return rows_[0].IsValid() && rows_[1].IsValid() && rows_[2].IsValid();
}

bool geMatrix3::IsIdentity(double tolerance) const {
  return ge_detail::IsIdentity<3>(*this, tolerance);
}

bool geMatrix3::IsNear(const geMatrix3& other, double tolerance) const {
  return ge_detail::IsNear<3>(*this, other, tolerance);
}

// Purely linear, so the origin stays in place: the map (0, -1, 1, 0) takes (1, 0) to (0, 1).
geVector2 geApply2x2(const double* map, const geVector2& v) {
  return {map[0] * v.x + map[1] * v.y, map[2] * v.x + map[3] * v.y};
}

gePoint2 geApply2x2(const double* map, const gePoint2& p) {
  return {map[0] * p.x + map[1] * p.y, map[2] * p.x + map[3] * p.y};
}
