// Rounding with halves to even, and checked conversions to the 16- and 32-bit integers.
#pragma once

#include <math.h> // roundeven, a C library extension <cmath> does not bring into std

#include <cstdint>

namespace rt {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), whatever rounding
// mode the process is in; the sign of a zero result is the value's (-0.4 -> -0). Inline, as the generation
// stages round every point of the grid.
inline double roundHalfEven(double value)
{
    // The C library's roundeven, which does not look at the rounding mode. The compiler's own form becomes
    // one instruction in code compiled for processors that have it.
#if defined(__GNUC__) && !defined(__clang__)
    return __builtin_roundeven(value);
#else
    return ::roundeven(value);
#endif
}

// Rounds halves to even, then converts; a result outside the type (or NaN) throws RangeError.
int16_t toInt16(double value);
int32_t toInt32(double value);

// True when the rounded value fits the type.
bool fitsInt16(double value);
bool fitsInt32(double value);

} // namespace rt
