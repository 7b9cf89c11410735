#pragma once
// Single-number helpers shared by the geometry value types.

#include <cfloat>
#include <cmath>

// The largest finite double marks a component that holds no value.
constexpr double geUnsetValue = DBL_MAX;
// Segment parameters within this of [0, 1] count as on the segment.
constexpr double geParameterTolerance = 1e-8;
// Squared lengths whose magnitude lies below this (2^-104, machine epsilon squared) count as zero.
constexpr double geZeroLengthSquared = 4.930380657631324e-32;

// NaN and the infinities count as set: only the marker itself is unset.
inline bool geIsSet(double value) { return value != geUnsetValue; }
inline void geUnset(double& value) { value = geUnsetValue; }
// Degrees to radians: multiplied by pi, then divided by 180.
inline double geRadians(double degrees) { return degrees * 3.141592653589793 / 180.0; }
inline double geReciprocalSqrt(double value) { return 1.0 / std::sqrt(value); }
