// The text of a number and Val, both by table, and independence from the locale.
#include "runtime/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(NumberText, FloatsBySevenSignificantDigits)
{
    const struct {
        float in;
        const char* out;
    } cases[] = {
        {0.5f, "0.5"},       {2.0f, "2"},          {-4096.0f, "-4096"},   {0.7f, "0.7"},
        {1.75f, "1.75"},     {-4032.0f, "-4032"},  {6144.0f, "6144"},     {17.0f, "17"},
        {0.0f, "0"},         {-0.0f, "0"},         {1e7f, "1E+07"},       {9999999.0f, "9999999"},
        {12345678.0f, "1.234568E+07"}, {0.0001f, "0.0001"}, {0.00001f, "1E-05"},
        {0.000015f, "1.5E-05"}, {1.0f / 3.0f, "0.3333333"}, {-0.25f, "-0.25"}, {123.456f, "123.456"},
        {1.4f, "1.4"},       {-1e8f, "-1E+08"},    {3.4028235e38f, "3.402823E+38"}, {100.0f, "100"},
    };
    // Seven significant digits: whole values below 10^7 print without an exponent, while 1e7 and
    // above, or magnitudes below 1e-4, switch to E notation with a sign and at least two exponent
    // digits; -0 prints as "0", and trailing zeros and a bare point are dropped.
    for (const auto& c : cases) {
        EXPECT_EQ(rt::numberText(c.in), c.out) << c.in;
    }
}

// The text the writers must give, made a second way: printf's correctly rounded scientific digits laid out
// by string operations.
std::string referenceText(double value, int digits)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Zero returns before formatting, and since -0.0 < 0 is false, negative zero also gives "0"
    // with no sign.
    if (value == 0) return "0";
    // The digit count is clamped to 1..17, and 17 significant digits are enough to tell any two
    // doubles apart.
    digits = std::min(std::max(digits, 1), 17);
    char buffer[80];
    // "%.*e" with digits-1 gives one leading digit and digits-1 after the point, correctly
    // rounded: 12345678 at 7 digits becomes 1.234568e+07.
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(value));
    std::string mantissa;
    const char* c = buffer;
    // The digits before 'e' are collected with the point skipped, so mantissa holds exactly
    // `digits` characters, and the exponent is parsed from just after the 'e'.
    for (; *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') mantissa += *c;
    const int exponent = std::atoi(c + 1);
    const auto strip = [](std::string t) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        return t;
    };
    std::string out = value < 0 ? "-" : "";
    // E notation is used when the exponent is at least the digit count or below -4: 1e7 at 7
    // digits has exponent 7 and gives "1E+07", 0.00001 has -5 and gives "1E-05", while 0.0001 at
    // -4 stays fixed.
    if (exponent >= digits || exponent < -4) {
        const std::string fraction = strip(mantissa.substr(1));
        const int magnitude = std::abs(exponent);
        return out + mantissa[0] + (fraction.empty() ? "" : "." + fraction) + (exponent < 0 ? "E-" : "E+") +
               (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    }
    // For a negative exponent, -exponent-1 zeros go between "0." and the digits: 0.0001 has
    // exponent -4, so three zeros are followed by "1000000", which is stripped to "1".
    if (exponent < 0) return out + "0." + strip(std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa);
    // Otherwise the first exponent+1 digits are the whole part: 123.456 at 7 digits has mantissa
    // "1234560" and exponent 2, which gives "123" and the fraction "4560" stripped to "456".
    const size_t whole = static_cast<size_t>(exponent) + 1;
    const std::string fraction = strip(mantissa.substr(whole));
    return out + mantissa.substr(0, whole) + (fraction.empty() ? "" : "." + fraction);
}

// numberText and appendNumberText against the reference for one value.
void expectText(double value, int digits)
{
    const std::string want = referenceText(value, digits);
    EXPECT_EQ(rt::numberText(value, digits), want) << value << " digits " << digits;
    // The append form must keep the "x" already in the string and add the text after it, and
    // putNumberText's return value is used as the length of what it wrote.
    std::string appended = "x";
    rt::appendNumberText(appended, value, digits);
    EXPECT_EQ(appended, "x" + want) << value << " digits " << digits;
    char put[rt::kNumberTextMax];
    EXPECT_EQ(std::string(put, rt::putNumberText(put, value, digits)), want) << value << " digits " << digits;
    // The reference text must stay strictly shorter than kNumberTextMax, the size of the buffer
    // handed to putNumberText.
    EXPECT_LT(want.size(), rt::kNumberTextMax);
}

// The float writers (with their own path for whole values) against the reference.
std::string floatTexts(float f)
{
    char put[rt::kNumberTextMax];
    std::string appended;
    rt::appendNumberText(appended, f);
    // The three outputs are joined with "|" so that one comparison reports all of them at once.
    return rt::numberText(f) + "|" + appended + "|" + std::string(put, rt::putNumberText(put, f));
}

TEST(NumberText, EdgeValuesMatchTheReference)
{
    // The edges cover the 10^7 and 10^-4 switch points, rounding ties such as 9999999.5 and
    // 99999995, integers beyond 2^53, powers of two, and the float and double extremes including
    // subnormals, infinities and NaN.
    const double edges[] = {
        0.0, -0.0, 1, -1, 9, 10, 99, 100, 9999999, 10000000, 9999999.5, 9999999.4, 99999995, 12345675,
        12345685, 0.5, 0.05, 0.0001, 0.00009999999, 0.000099999995, 1e-5, 1.5e-5, 0.3333333, 2.5, 1e15, 1e15 - 1,
        1e16, 123456789012345.0, 9007199254740993.0, 4294967296.0, 18446744073709551616.0, 1e300, 1e-300,
        FLT_MIN, FLT_MAX, FLT_TRUE_MIN, -FLT_MAX, DBL_MIN, DBL_MAX, DBL_TRUE_MIN, -4096, 4095.9999, 0.7f, 1.4f,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 65535.5, 1048576.25, -0.000123456789};
    for (double v : edges) {
        // The digit counts -3, 0 and 40 lie outside 1..17 and check that the writers clamp them
        // the same way the reference does.
        for (int digits : {-3, 0, 1, 2, 6, 7, 8, 15, 16, 17, 40}) {
            expectText(v, digits);
            expectText(-v, digits);
        }
        expectText(static_cast<float>(v), 7);
        // nextafter toward 0 and toward 1e30 also tests the float one step on each side of every
        // edge value.
        for (float f : {static_cast<float>(v), -static_cast<float>(v), std::nextafter(static_cast<float>(v), 0.0f),
                        std::nextafter(static_cast<float>(v), 1e30f)}) {
            const std::string want = referenceText(f, 7);
            EXPECT_EQ(floatTexts(f), want + "|" + want + "|" + want) << f;
        }
    }
}

TEST(NumberText, AMillionRandomFloatsMatchTheReference)
{
    // The fixed seed makes the same million values come up on every run, so a failure can be
    // repeated.
    std::mt19937 random(41);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_int_distribution<int32_t> steps(-4096 * 16, 4096 * 16);
    std::uniform_int_distribution<int32_t> wholes(-20'000'000, 20'000'000);
    std::string failures;
    int failed = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        // Every bit pattern (NaNs, infinities, subnormals), heights on a 1/16 grid as the terrain has them, and
        // whole values up to and past 10^7.
        const float f = (i % 3 == 0)   ? std::bit_cast<float>(bits(random))
                        : (i % 3 == 1) ? static_cast<float>(steps(random)) / 16.0f
                                       : static_cast<float>(wholes(random));
        const std::string want = referenceText(f, 7);
        const std::string got = floatTexts(f);
        if (got != want + "|" + want + "|" + want) {
            // Every mismatch is counted, but only the first five are kept as text so the failure
            // message stays short.
            if (++failed <= 5) failures += std::to_string(f) + " -> " + got + " want " + want + "\n";
        }
    }
    EXPECT_EQ(failed, 0) << failures;
}

TEST(NumberText, ValByTable)
{
    const struct {
        const char* in;
        double out;
    } cases[] = {
        {"12abc", 12},    {"abc", 0},       {"0,7", 0},        {"1E3", 1000},     {"  17", 17},
        {"-4.5", -4.5},   {"+3", 3},        {".5", 0.5},       {"-.5", -0.5},     {"1 2 3", 123},
        {"1d2", 100},     {"2e-2", 0.02},   {"&HFF", 255},     {"&hffff", -1},    {"&O17", 15},
        {"&H10000", 65536}, {"", 0},        {"   ", 0},        {"-", 0},          {"3.5.1", 3.5},
        {"1E", 1},        {"\t42", 42},     {"4 . 5", 4.5},    {"2.5e+1x", 25},   {"&", 0},
        {"0.7", 0.7},     {"1.75", 1.75},   {"- 3", -3},
    };
    // val reads leading number text and stops at the first character it cannot use: spaces are
    // skipped even inside a number ("1 2 3" gives 123), "d" works as an exponent like "E", a comma
    // ends the number, and "&H" and "&O" read hex and octal, where "&hffff" gives -1 but "&H10000"
    // gives 65536.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(rt::val(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(NumberText, FloatTextReadsBackExactly)
{
    for (float f : {0.7f, 1.75f, 1.4f, -4032.0f, 0.333333f, 1e-5f, 12345.67f, 0.001f}) {
        // For these values, the seven-digit text read back through val gives exactly the same
        // float.
        EXPECT_EQ(static_cast<float>(rt::val(rt::numberText(f))), f) << f;
    }
}

TEST(NumberText, IgnoresTheLocale)
{
    // The current LC_NUMERIC name is copied so it can be restored after the test switches locales.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Either comma-decimal locale will do, and the next assert confirms its decimal point really
    // is a comma, so any locale-dependent formatting or parsing below would show up.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr)
        << "no comma-decimal locale installed: scripts/setup generates de_DE.UTF-8";
    // The locale really puts a comma where the C locale puts a point.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(rt::numberText(0.5f), "0.5");
    EXPECT_DOUBLE_EQ(rt::val("1.25"), 1.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
