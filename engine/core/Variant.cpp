// Conversions of the any-value argument to numbers.
#include "engine/core/Variant.h"

#include "engine/core/Error.h"
#include "runtime/Rounding.h"

#include <charconv>
#include <cmath>

namespace qx {

namespace {

double textToDouble(const std::string& text)
{
    // Only spaces and tabs are trimmed; a text that is empty or all blanks throws.
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) throw Error(QX_ERR_TYPE_MISMATCH, "Variant", "Type mismatch");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // std::from_chars takes no leading plus, so one is skipped; a minus is left for from_chars.
    if (*begin == '+') ++begin;
    double out = 0;
    const auto result = std::from_chars(begin, end, out);
    // The whole trimmed text must parse as a double, so "12x" throws.
    if (result.ec != std::errc() || result.ptr != end) {
        throw Error(QX_ERR_TYPE_MISMATCH, "Variant", "Type mismatch");
    }
    return out;
}

} // namespace

double variantToDouble(const Variant& value)
{
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return textToDouble(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? -1.0 : 0.0;
            } else {
                return static_cast<double>(v);
            }
        },
        value);
}

float variantToSingle(const Variant& value)
{
    const double d = variantToDouble(value);
    // Only finite values beyond the float maximum overflow, so 1e39 throws while infinities and
    // NaN pass to the cast.
    if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) {
        throw Error(QX_ERR_OVERFLOW, "Variant", "Overflow");
    }
    return static_cast<float>(d);
}

int32_t variantToLong(const Variant& value)
{
    const double d = variantToDouble(value);
    // The range is checked on the unrounded value; the rounding then sends halves to even, 2.5 to
    // 2 and 3.5 to 4.
    if (!rt::fitsInt32(d)) throw Error(QX_ERR_OVERFLOW, "Variant", "Overflow");
    return static_cast<int32_t>(rt::roundHalfEven(d));
}

} // namespace qx
