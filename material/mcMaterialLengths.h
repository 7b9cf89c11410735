#pragma once
// Comparing and converting the lengths of a material block.

// True when a == b, or when |a - b| <= 7e-7 * (|a| + 1); when that scale is infinite, when
// |a - b| <= 7e-7. The tolerance is relative to the first value; NaN never equals.
bool mcApproxEqual(double a, double b);

// An inch length in millimetres (times 25.4), or, without toMillimetres, a millimetre length in
// inches (divided by 25.4).
double mcConvertLength(double length, bool toMillimetres);
