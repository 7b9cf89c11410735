/*
 * Carries out the general arithmetic of 4x4 matrices and applies them to vectors and points. Array
 * filling, transposition, products and inversion go to the size-independent templates with N = 4,
 * while sums and vector products work row by row. Products with the vector on the left go through
 * the transpose, and those with three-component vectors go through the four-component product. The
 * shared identity is also the starting matrix of the inversion.
 */
#include "foundation/geometry/geMatrix4.h"

#include <utility>

#include "foundation/geometry/geMatrixOps.h"

geMatrix4::geMatrix4(const float* elements, bool columnMajor) {
  ge_detail::FillFromArray<4>(*this, elements, columnMajor);
}

geMatrix4::geMatrix4(const double* elements, bool columnMajor) {
  ge_detail::FillFromArray<4>(*this, elements, columnMajor);
}

const geMatrix4& geMatrix4::identity() {
  // Built on the first call, and that initialisation is thread-safe; the reference stays usable
  // afterwards. The inversion works on a copy of it.
  static const geMatrix4 identity({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
  return identity;
}

void geMatrix4::ToArray(double* elements) const {
  for (int i = 0; i < 4; ++i) {
    // Column order, so reading the array back takes columnMajor = true; false would give the
    // transpose. The x translation, element (0, 3), lands in entry 12.
    for (int j = 0; j < 4; ++j) elements[4 * j + i] = rows_[i][j];
  }
}

void geMatrix4::Swap(geMatrix4& other) { std::swap(*this, other); }

geMatrix4 geMatrix4::transpose() const { return ge_detail::Transpose<4>(*this); }

geMatrix4 geMatrix4::inverse() const {
  // Only a pivot of exactly 0 is reported; a nearly singular matrix gives very large elements
  // without a message.
  return ge_detail::Inverse<4>(*this, identity(),
                               "geMatrix4::inverse: singular matrix; can't invert\n");
}

geMatrix4 geMatrix4::operator+(const geMatrix4& b) const {
  return {rows_[0] + b.rows_[0], rows_[1] + b.rows_[1], rows_[2] + b.rows_[2],
          rows_[3] + b.rows_[3]};
}

geMatrix4 geMatrix4::operator-(const geMatrix4& b) const {
  return {rows_[0] - b.rows_[0], rows_[1] - b.rows_[1], rows_[2] - b.rows_[2],
          rows_[3] - b.rows_[3]};
}

geMatrix4 geMatrix4::operator-() const { return {-rows_[0], -rows_[1], -rows_[2], -rows_[3]}; }

geMatrix4 geMatrix4::operator*(double s) const {
  return {rows_[0] * s, rows_[1] * s, rows_[2] * s, rows_[3] * s};
}

bool geMatrix4::operator==(const geMatrix4& b) const {
  return rows_[0] == b.rows_[0] && rows_[1] == b.rows_[1] && rows_[2] == b.rows_[2] &&
         rows_[3] == b.rows_[3];
}

geMatrix4 geMatrix4::multiply(const geMatrix4& right) const {
  return ge_detail::Product<4>(*this, right);
}

geVector4 geMatrix4::operator*(const geVector4& v) const {
  return {rows_[0].Dot(v), rows_[1].Dot(v), rows_[2].Dot(v), rows_[3].Dot(v)};
}

geVector4 operator*(const geVector4& v, const geMatrix4& m) { return m.transpose() * v; }

geVector3 geMatrix4::operator*(const geVector3& v) const {
  // The division makes perspective take effect: perspective(2) turns (4, 6, 4) into (4, 6, 4, 2)
  // and then (2, 3, 2).
  return (*this * geVector4(v)).ProjectHomogeneous();
}

geVector3 operator*(const geVector3& v, const geMatrix4& m) { return m.transpose() * v; }

gePoint3 geMatrix4::operator*(const gePoint3& p) const {
  const geVector4 image = *this * geVector4(p.x, p.y, p.z, 1.0);
  // The fourth component is dropped, so the result is the true image only when it is 1, as with a
  // bottom row of (0, 0, 0, 1).
  return {image.x, image.y, image.z};
}

gePoint2 geMatrix4::operator*(const gePoint2& p) const {
  const geVector4 image = *this * geVector4(p.x, p.y, 0.0, 1.0);
  return {image.x, image.y};
}

bool geMatrix4::IsIdentity(double tolerance) const {
  return ge_detail::IsIdentity<4>(*this, tolerance);
}
