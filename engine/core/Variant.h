// The any-value argument some engine calls take, and its conversions to numbers.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qx {

// A number of one of the public widths, a Boolean (True counts as -1) or a text holding a number.
using Variant = std::variant<int16_t, int32_t, float, double, bool, std::string>;

// The value as a number. A text must hold one decimal number, blanks around it allowed; anything
// else throws qx::Error with QX_ERR_TYPE_MISMATCH.
double variantToDouble(const Variant& value);

// The value as a 32-bit float.
float variantToSingle(const Variant& value);

// The value rounded (halves to even) to a 32-bit integer; outside the range throws QX_ERR_OVERFLOW.
int32_t variantToLong(const Variant& value);

} // namespace qx
