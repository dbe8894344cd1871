// Rounding with halves to even and the checked integer conversions.
#include "runtime/Errors.h"
#include "runtime/Rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// One expected result, given by the value it should round to.
struct RoundCase {
    double in;
    double out;
};

TEST(Rounding, HalvesGoToEven)
{
    // Only exact halves go to the even neighbour: 2.4999 gives 2 and 2.5001 gives 3. EXPECT_EQ
    // treats -0.0 as equal to 0, so the sign of the -0.4 case is checked only in the next test.
    const RoundCase cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                               {127.5, 128}, {126.5, 126}, {2.4999, 2}, {2.5001, 3}, {-0.4, -0.0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rt::roundHalfEven(c.in), c.out) << c.in;
    }
}

// The same as the hardware's round-to-nearest-even for every kind of value, also while the process rounds
// another way.
TEST(Rounding, AgreesWithNearestEvenInAnyRoundingMode)
{
    // 4503599627370495.5 lies just below 2^52, the last range where a double can hold a half.
    // 9007199254740993.0 cannot be stored exactly and becomes 2^53. 0.49999999999999994 is the
    // largest double below 0.5, where adding 0.5 and taking the floor would wrongly give 1.
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1e300, -1e300, 4503599627370495.5, -4503599627370495.5,
                                  9007199254740993.0, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(), 0.49999999999999994,
                                  -0.49999999999999994, 1.5, -1.5, 4503599627370496.0, -4503599627370497.0,
                                  4503599627370494.5, -4503599627370494.5, 9223372036854775808.0};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> wide(-70000.0, 70000.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = wide(random);
        values.push_back(v);
        // floor(v) + 0.5 is an exact tie next to each random value, so halves are tested as often
        // as general values.
        values.push_back(std::floor(v) + 0.5);
    }
    std::vector<double> expected;
    // The expected results are computed once, in the rounding mode the test starts in, before any
    // mode is changed.
    for (double v : values) expected.push_back(std::nearbyint(v));
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // fesetround returns 0 only when the mode was set.
        ASSERT_EQ(std::fesetround(mode), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            const double got = rt::roundHalfEven(values[i]);
            // The signs are compared too, because -0.0 == 0.0: -0.4 and -0.5 must give -0.0, not
            // +0.0.
            if (got != expected[i] || std::signbit(got) != std::signbit(expected[i])) {
                // The mode is set back to nearest before FAIL() returns, so that later tests do
                // not run under another rounding mode.
                std::fesetround(FE_TONEAREST);
                FAIL() << "mode " << mode << ": " << values[i] << " gave " << got << ", not " << expected[i];
            }
        }
    }
    std::fesetround(FE_TONEAREST);
    // NaN never compares equal, not even to itself, so it is checked with isnan apart from the
    // table.
    EXPECT_TRUE(std::isnan(rt::roundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Rounding, Int16RangeIsChecked)
{
    EXPECT_EQ(rt::toInt16(32767.4), 32767);
    EXPECT_EQ(rt::toInt16(-32768.0), -32768);
    // The check is made on the rounded value, so 32767.5 fails even though the value before
    // rounding is below 32768.
    EXPECT_THROW(rt::toInt16(32767.5), rt::RangeError); // rounds to 32768
    // -32768.5 is a tie whose even neighbour is -32768, which fits, while -32768.6 rounds to
    // -32769 and throws.
    EXPECT_EQ(rt::toInt16(-32768.5), -32768);          // rounds to the even -32768
}

TEST(Rounding, OutOfRangeThrowsInsteadOfWrapping)
{
    EXPECT_THROW(rt::toInt16(32768.0), rt::RangeError);
    EXPECT_THROW(rt::toInt16(-32768.6), rt::RangeError);
    EXPECT_THROW(rt::toInt16(std::nan("")), rt::RangeError);
    EXPECT_THROW(rt::toInt32(2147483648.0), rt::RangeError);
    EXPECT_THROW(rt::toInt32(std::numeric_limits<double>::infinity()), rt::RangeError);
    EXPECT_EQ(rt::toInt32(-2147483648.0), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(rt::fitsInt16(40000));
    // fitsInt16 also judges the rounded value: -32768.4 rounds to -32768, which fits.
    EXPECT_TRUE(rt::fitsInt16(-32768.4));
}

} // namespace
