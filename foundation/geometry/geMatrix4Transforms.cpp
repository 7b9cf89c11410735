// The space transform builders of geMatrix4.
#include <cmath>

#include "foundation/geometry/geMatrix4.h"
#include "foundation/geometry/geNumber.h"

geMatrix4 geMatrix4::translation(const geVector3& v) {
  return {{1, 0, 0, v.x}, {0, 1, 0, v.y}, {0, 0, 1, v.z}, {0, 0, 0, 1}};
}

geMatrix4 geMatrix4::scale(const geVector3& v) {
  return {{v.x, 0, 0, 0}, {0, v.y, 0, 0}, {0, 0, v.z, 0}, {0, 0, 0, 1}};
}

geMatrix4 geMatrix4::rotation(const geVector3& axis, double degrees) {
  const double angle = geRadians(degrees);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double t = 1 - c;
  const double x = axis.x;
  const double y = axis.y;
  const double z = axis.z;
  return {{t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0},
          {t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0},
          {t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0},
          {0, 0, 0, 1}};
}

geMatrix4 geMatrix4::rotationBetween(const geVector3& a, const geVector3& b) {
  const double c = a.Dot(b);
  if (std::fabs(c + 1) < 1e-9) {
    // Opposite: a half turn about an axis perpendicular to a, made from the coordinate axis
    // farthest from a (its smallest component; ties go to the earlier axis).
    geVector3 e(0, 0, 1);
    if (std::fabs(a.x) <= std::fabs(a.y) && std::fabs(a.x) <= std::fabs(a.z)) {
      e = {1, 0, 0};
    } else if (std::fabs(a.y) <= std::fabs(a.z)) {
      e = {0, 1, 0};
    }
    // A unit axis, so that the half turn stays rigid.
    geVector3 axis = a.Cross(e);
    axis.Normalise();
    return rotation(axis, 180);
  }
  const geVector3 v = a.Cross(b);
  const geMatrix4 k({0, -v.z, v.y, 0}, {v.z, 0, -v.x, 0}, {-v.y, v.x, 0, 0}, {0, 0, 0, 0});
  return (identity() + k) + k.multiply(k) * (1 / (1 + c));
}

geMatrix4 geMatrix4::perspective(double d) {
  return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1 / d, 0}};
}

void geMatrix4::flipZ() {
  rows_[0].z = -rows_[0].z;
  rows_[1].z = -rows_[1].z;
  rows_[3].z = -rows_[3].z;
  rows_[2].x = -rows_[2].x;
  rows_[2].y = -rows_[2].y;
  rows_[2].w = -rows_[2].w;
}
