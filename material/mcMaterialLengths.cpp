/*
 * Compares lengths with a tolerance and converts them between inches and millimetres, keeping no
 * state.
 */
#include "material/mcMaterialLengths.h"

#include <cmath>

namespace {

constexpr double kMillimetresPerInch = 25.4;

}  // namespace

bool mcApproxEqual(double a, double b) {
  if (a == b) return true;
  constexpr double kTolerance = 7e-7;
  const double difference = std::fabs(a - b);
  const double scale = std::fabs(a) + 1.0;
  // An infinite scale would accept even an infinite difference, so the bare tolerance replaces it.
  return difference <= (std::isinf(scale) ? kTolerance : kTolerance * scale);
}

double mcConvertLength(double length, bool toMillimetres) {
  return toMillimetres ? length * kMillimetresPerInch : length / kMillimetresPerInch;
}
