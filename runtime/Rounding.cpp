// Rounding with halves to even, and checked conversions to the 16- and 32-bit integers.
#include "runtime/Rounding.h"

#include "runtime/Errors.h"

#include <cmath>
#include <string>

namespace rt {

bool fitsInt16(double value)
{
    // Rounds before comparing, so 32767.4 fits, 32767.5 rounds to the even 32768 and does not, and
    // NaN fails both comparisons.
    const double r = roundHalfEven(value);
    return r >= -32768.0 && r <= 32767.0;
}

bool fitsInt32(double value)
{
    const double r = roundHalfEven(value);
    return r >= -2147483648.0 && r <= 2147483647.0;
}

int16_t toInt16(double value)
{
    if (!fitsInt16(value)) {
        throw RangeError("value " + std::to_string(value) + " does not fit a 16-bit integer");
    }
    // fitsInt16 has shown the rounded value in range, so the cast is exact.
    return static_cast<int16_t>(roundHalfEven(value));
}

int32_t toInt32(double value)
{
    if (!fitsInt32(value)) {
        throw RangeError("value " + std::to_string(value) + " does not fit a 32-bit integer");
    }
    return static_cast<int32_t>(roundHalfEven(value));
}

} // namespace rt
