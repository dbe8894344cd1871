// The text of a number and the number at the start of a text, both independent of the locale.
#include "runtime/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace rt {

namespace {

// Largest whole value written without rounding for each digit count (10^digits), up to 10^15.
constexpr double kWholeLimit[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Writes no terminator and returns the end, so callers build strings from [start, end).
char* copyText(char* out, const char* text)
{
    while (*text != '\0') *out++ = *text++;
    return out;
}

// The digits of a whole number below 10^15, with no rounding involved.
char* wholeText(char* out, double magnitude)
{
    // Callers pass only magnitudes below 10^15, which a uint64_t and a double both hold exactly,
    // so at most 15 digits are written.
    return std::to_chars(out, out + 20, static_cast<uint64_t>(magnitude)).ptr;
}

// Digits without trailing zeros; at least the first is kept.
size_t significantLength(const char* digits, size_t count)
{
    while (count > 1 && digits[count - 1] == '0') --count;
    return count;
}

char* exponentText(char* out, int exponent)
{
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    // The exponent has at least two digits: 5 gives "E+05", -12 gives "E-12" and 308 gives
    // "E+308".
    if (magnitude < 10) *out++ = '0';
    const auto r = std::to_chars(out, out + 4, magnitude);
    return r.ptr;
}

// Lays out `count` significant digits (rounded, the first not 0) of decimal exponent `exponent`.
char* layOut(char* out, const char* digits, int count, int exponent)
{
    // The scientific form is used when the whole part would need more digits than are significant,
    // or when the value is below 1e-4: 123456789 at 5 digits gives "12346", exponent 8, so
    // "1.2346E+08".
    if (exponent >= count || exponent < -4) {
        *out++ = digits[0];
        const size_t kept = significantLength(digits, static_cast<size_t>(count));
        if (kept > 1) {
            *out++ = '.';
            for (size_t k = 1; k < kept; ++k) *out++ = digits[k];
        }
        return exponentText(out, exponent);
    }
    const size_t kept = significantLength(digits, static_cast<size_t>(count));
    // Exponents -1 to -4 get "0." and -exponent-1 zeros: 0.0125 at 6 digits gives "125000",
    // exponent -2, so "0.0" followed by "125" makes "0.0125".
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int k = 0; k < -exponent - 1; ++k) *out++ = '0';
        for (size_t k = 0; k < kept; ++k) *out++ = digits[k];
        return out;
    }
    // The first exponent+1 digits form the whole part, and a point follows only when kept digits
    // remain: 120.4 at 3 digits gives "120", exponent 2, so "120" with no point.
    const auto whole = static_cast<size_t>(exponent) + 1;
    for (size_t k = 0; k < whole; ++k) *out++ = digits[k];
    if (kept > whole) {
        *out++ = '.';
        for (size_t k = whole; k < kept; ++k) *out++ = digits[k];
    }
    return out;
}

} // namespace

char* putNumberText(char* out, double value, int digits)
{
    if (std::isnan(value)) return copyText(out, "NaN");
    if (std::isinf(value)) return copyText(out, value < 0 ? "-Infinity" : "Infinity");
    // -0.0 compares equal to 0.0, so negative zero gives "0".
    if (value == 0.0) return copyText(out, "0");
    digits = std::clamp(digits, 1, 17);
    // The sign is written before the magnitude is formatted.
    if (value < 0) *out++ = '-';
    const double magnitude = std::fabs(value);
    // A whole number of at most `digits` digits is its own rounding: no scientific text is needed.
    if (digits <= 15 && magnitude < kWholeLimit[digits] && std::trunc(magnitude) == magnitude) {
        // 42 at 7 digits gives "42"; 1e15 at 15 digits is not below the limit and becomes "1E+15".
        return wholeText(out, magnitude);
    }
    // Scientific text rounds to the significant digits; the digits and exponent are then laid out.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, digits - 1);
    // On failure, the '-' already written is stepped back over and "0" is written in its place.
    if (result.ec != std::errc()) return copyText(out - (value < 0 ? 1 : 0), "0");
    char significant[20];
    int count = 0;
    const char* c = buffer;
    // The mantissa's digits, without the point, are copied up to 'e'; there are at most 17, which
    // fit in 20.
    for (; c != result.ptr && *c != 'e'; ++c) {
        if (*c != '.') significant[count++] = *c;
    }
    int exponent = 0;
    if (c != result.ptr) {
        const char* e = c + 1;
        // from_chars accepts a leading '-' but not a '+'.
        if (*e == '+') ++e;
        std::from_chars(e, result.ptr, exponent);
    }
    return layOut(out, significant, count, exponent);
}

std::string numberText(double value, int digits)
{
    char text[kNumberTextMax];
    return std::string(text, putNumberText(text, value, digits));
}

void appendNumberText(std::string& out, double value, int digits)
{
    char text[kNumberTextMax];
    out.append(text, putNumberText(text, value, digits));
}

namespace {

// Blanks are skipped before every character, even between digits, so val("1 2 3") gives 123.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// peek() moves past blanks and take() steps over one character, so take must follow a peek that
// did not return '\0'.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Next character that is not a blank, without taking it; '\0' at the end.
    char peek()
    {
        while (pos_ < text_.size() && isBlank(text_[pos_])) {
            ++pos_;
        }
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void take() { ++pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

double radixValue(Scanner& scan, int radix)
{
    uint64_t value = 0;
    int count = 0;
    for (;;) {
        const char c = scan.peek();
        int d = -1;
        // The digits 0 to 7 count in both radixes; 8, 9 and letters count only in hex, and any
        // other character ends the number.
        if (c >= '0' && c <= '7') {
            d = c - '0';
        } else if (radix == 16 && c >= '8' && c <= '9') {
            d = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            break;
        }
        scan.take();
        // Only the low 32 bits are kept, so extra digits wrap.
        value = (value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d)) & 0xFFFFFFFFull;
        ++count;
    }
    // Short literals are 16-bit and longer ones 32-bit, both with the sign in their top bit.
    const bool shortLiteral = radix == 16 ? count <= 4 : count <= 6;
    if (shortLiteral && value <= 0xFFFF) {
        // "&HFFFF" has 4 digits with value 65535, which gives -1; "&H8000" gives -32768; "&H0FFFF"
        // has 5 digits and gives 65535; "&HFFFFFFFF" gives -1; "&O177777" gives -1.
        return value > 0x7FFF ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
    }
    return value > 0x7FFFFFFF ? static_cast<double>(value) - 4294967296.0 : static_cast<double>(value);
}

} // namespace

double val(std::string_view text)
{
    Scanner scan(text);
    if (scan.peek() == '&') {
        scan.take();
        const char kind = scan.peek();
        if (kind == 'h' || kind == 'H') {
            scan.take();
            return radixValue(scan, 16);
        }
        if (kind == 'o' || kind == 'O') {
            scan.take();
            return radixValue(scan, 8);
        }
        // A '&' not followed by H or O gives 0; "&H" with no digits gives 0 through radixValue.
        return 0.0;
    }

    // The number is gathered without blanks so that from_chars sees it whole.
    std::string number;
    const char sign = scan.peek();
    if (sign == '-' || sign == '+') {
        number += sign;
        scan.take();
    }
    bool anyDigit = false;
    bool point = false;
    for (;;) {
        const char c = scan.peek();
        if (c >= '0' && c <= '9') {
            number += c;
            anyDigit = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
        scan.take();
    }
    if (!anyDigit) {
        // A sign or point with no digit, or text that opens with no number, gives 0.
        return 0.0;
    }
    const char e = scan.peek();
    // 'D' and 'd' mark an exponent just as 'E' and 'e' do: "1.5D3" gives 1500.
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
        scan.take();
        std::string exponent = "e";
        const char es = scan.peek();
        if (es == '-' || es == '+') {
            exponent += es;
            scan.take();
        }
        bool expDigit = false;
        while (scan.peek() >= '0' && scan.peek() <= '9') {
            exponent += scan.peek();
            scan.take();
            expDigit = true;
        }
        // An exponent marker with no digits is dropped, so "2e" and "2e+" both give 2.
        if (expDigit) {
            number += exponent;
        }
    }
    double value = 0.0;
    const char* begin = number.data();
    // The '+' is skipped because from_chars does not accept it.
    if (*begin == '+') {
        ++begin;
    }
    const auto result = std::from_chars(begin, number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // "1e400" gives HUGE_VAL and "-1e400" gives -HUGE_VAL, while "1e-400" and "-1e-400" both
        // give 0.
        return number.find("e-") != std::string::npos ? 0.0 : (number[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    }
    return value;
}

} // namespace rt
