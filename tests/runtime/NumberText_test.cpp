// The text of a number and Val, both by table, and independence from the locale.
#include "runtime/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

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
    for (const auto& c : cases) {
        EXPECT_EQ(rt::numberText(c.in), c.out) << c.in;
    }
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
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(rt::val(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(NumberText, FloatTextReadsBackExactly)
{
    for (float f : {0.7f, 1.75f, 1.4f, -4032.0f, 0.333333f, 1e-5f, 12345.67f, 0.001f}) {
        EXPECT_EQ(static_cast<float>(rt::val(rt::numberText(f))), f) << f;
    }
}

TEST(NumberText, IgnoresTheLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr)
        << "no comma-decimal locale installed: scripts/setup generates de_DE.UTF-8";
    // The locale really puts a comma where the C locale puts a point.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(rt::numberText(0.5f), "0.5");
    EXPECT_DOUBLE_EQ(rt::val("1.25"), 1.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
