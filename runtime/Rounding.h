// Rounding with halves to even, and checked conversions to the 16- and 32-bit integers.
#pragma once

#include <cstdint>

namespace rt {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double value);

// Rounds halves to even, then converts; a result outside the type (or NaN) throws RangeError.
int16_t toInt16(double value);
int32_t toInt32(double value);

// True when the rounded value fits the type.
bool fitsInt16(double value);
bool fitsInt32(double value);

} // namespace rt
