// The text of a number and the number at the start of a text, both independent of the locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// General decimal text with at most `digits` significant digits: no decimal point for whole
// values, no trailing zeros, a 0 before the point below 1, "-" only before negatives, and the
// exponent form (1E+07, 1.5E-05) for magnitudes of 10^digits and more or below 10^-4.
std::string numberText(double value, int digits = 7);

// numberText of a 32-bit float with seven significant digits.
inline std::string numberText(float value) { return numberText(static_cast<double>(value), 7); }

// The longest text numberText gives, with room to spare.
inline constexpr size_t kNumberTextMax = 48;

// Writes numberText(value, digits) at out, which has room for kNumberTextMax bytes, and returns the end of
// the text (for writers that lay out whole lines themselves).
char* putNumberText(char* out, double value, int digits = 7);
inline char* putNumberText(char* out, float value)
{
    // Whole values from 1 to below 10^7 (most coordinates of a map) are their own digits, written here
    // without a call.
    const float magnitude = value < 0 ? -value : value;
    if (magnitude >= 1 && magnitude < 1e7f) {
        const auto whole = static_cast<uint32_t>(magnitude);
        if (static_cast<float>(whole) == magnitude) {
            if (value < 0) *out++ = '-';
            return std::to_chars(out, out + 8, whole).ptr;
        }
    }
    return putNumberText(out, static_cast<double>(value), 7);
}

// Appends numberText(value, digits) to out without making a string of its own (for writers of long texts).
void appendNumberText(std::string& out, double value, int digits = 7);
inline void appendNumberText(std::string& out, float value)
{
    char text[kNumberTextMax];
    out.append(text, putNumberText(text, value));
}

// The number at the start of a text: leading blanks skipped, optional sign, digits with ".",
// an exponent with E or D in either case, the &H and &O prefixes, blanks between digits
// skipped; the scan stops at the first other character; 0 when there is no number.
double val(std::string_view text);

// "True" or "False".
inline const char* booleanText(bool value) { return value ? "True" : "False"; }

} // namespace rt
