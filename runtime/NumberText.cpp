// The text of a number and the number at the start of a text, both independent of the locale.
#include "runtime/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace rt {

namespace {

std::string stripZeros(std::string digits)
{
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    return digits;
}

std::string exponentText(int exponent)
{
    std::string text = exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) {
        text += '0';
    }
    return text + std::to_string(magnitude);
}

} // namespace

std::string numberText(double value, int digits)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    if (value == 0.0) {
        return "0";
    }
    if (digits < 1) {
        digits = 1;
    }
    if (digits > 17) {
        digits = 17;
    }

    // Scientific text rounds to the significant digits; the digits and exponent are then laid out.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, digits - 1);
    if (result.ec != std::errc()) {
        return "0";
    }
    const std::string text(buffer, result.ptr);
    const auto ePos = text.find('e');
    std::string mantissa = text.substr(0, ePos);
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string allDigits;
    for (char c : mantissa) {
        if (c != '.') {
            allDigits += c;
        }
    }

    std::string out = value < 0 ? "-" : "";
    if (exponent >= digits || exponent < -4) {
        const std::string fraction = stripZeros(allDigits.substr(1));
        out += allDigits[0];
        if (!fraction.empty()) {
            out += '.' + fraction;
        }
        return out + exponentText(exponent);
    }
    if (exponent < 0) {
        const std::string fraction = stripZeros(std::string(static_cast<size_t>(-exponent - 1), '0') + allDigits);
        return out + "0." + fraction;
    }
    const size_t wholeCount = static_cast<size_t>(exponent) + 1;
    out += allDigits.substr(0, wholeCount);
    const std::string fraction = stripZeros(allDigits.substr(wholeCount));
    if (!fraction.empty()) {
        out += '.' + fraction;
    }
    return out;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
        value = (value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d)) & 0xFFFFFFFFull;
        ++count;
    }
    // Short literals are 16-bit and longer ones 32-bit, both with the sign in their top bit.
    const bool shortLiteral = radix == 16 ? count <= 4 : count <= 6;
    if (shortLiteral && value <= 0xFFFF) {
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
        return 0.0;
    }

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
        return 0.0;
    }
    const char e = scan.peek();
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
        if (expDigit) {
            number += exponent;
        }
    }
    double value = 0.0;
    const char* begin = number.data();
    if (*begin == '+') {
        ++begin;
    }
    const auto result = std::from_chars(begin, number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return number.find("e-") != std::string::npos ? 0.0 : (number[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    }
    return value;
}

} // namespace rt
