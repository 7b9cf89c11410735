#pragma once
// The rules that both matrix sizes apply the same way; used by their sources only. A matrix of
// size N has N rows reached through Row(i), each with N components reached by index.

#include <cmath>

#include "foundation/applog/utReportError.h"

namespace ge_detail {

// Row i is elements N*i .. N*i+N-1 of the array, or, column-major, elements i, i+N, i+2N, ...
template <int N, class Matrix, class Element>
void FillFromArray(Matrix& m, const Element* elements, bool columnMajor) {
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      m.Row(i)[j] = static_cast<double>(columnMajor ? elements[j * N + i] : elements[i * N + j]);
    }
  }
}

template <int N, class Matrix>
Matrix Transpose(const Matrix& m) {
  Matrix t;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) t.Row(i)[j] = m.Row(j)[i];
  }
  return t;
}

template <int N, class Matrix>
Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix p;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += a.Row(i)[k] * b.Row(k)[j];
      p.Row(i)[j] = sum;
    }
  }
  return p;
}

// A difference of magnitude at most the tolerance passes.
inline bool WithinTolerance(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance;
}

template <int N, class Matrix>
bool IsIdentity(const Matrix& m, double tolerance) {
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      if (!WithinTolerance(m.Row(i)[j], i == j ? 1.0 : 0.0, tolerance)) return false;
    }
  }
  return true;
}

template <int N, class Matrix>
bool IsNear(const Matrix& a, const Matrix& b, double tolerance) {
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      if (!WithinTolerance(a.Row(i)[j], b.Row(i)[j], tolerance)) return false;
    }
  }
  return true;
}

// Gauss-Jordan elimination with partial pivoting, from the identity. A pivot that is exactly 0
// is reported on "Geometry" and the elimination goes on with it.
template <int N, class Matrix>
Matrix Inverse(const Matrix& source, const Matrix& identity, const char* singularMessage) {
  Matrix w = source;
  Matrix r = identity;
  for (int i = 0; i < N; ++i) {
    // Of rows with equal magnitude the first wins.
    int pivot = i;
    for (int row = i + 1; row < N; ++row) {
      if (std::fabs(w.Row(row)[i]) > std::fabs(w.Row(pivot)[i])) pivot = row;
    }
    w.Row(pivot).Swap(w.Row(i));
    r.Row(pivot).Swap(r.Row(i));
    const double v = w.Row(i)[i];
    if (v == 0.0) utReportError("Geometry", singularMessage);
    const double reciprocal = 1.0 / v;
    r.Row(i) *= reciprocal;
    w.Row(i) *= reciprocal;
    for (int row = 0; row < N; ++row) {
      if (row == i) continue;
      const double f = w.Row(row)[i];
      r.Row(row) -= r.Row(i) * f;
      w.Row(row) -= w.Row(i) * f;
    }
  }
  return r;
}

}  // namespace ge_detail
