// Rounding with halves to even and the checked integer conversions.
#include "runtime/Errors.h"
#include "runtime/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RoundCase {
    double in;
    double out;
};

TEST(Rounding, HalvesGoToEven)
{
    const RoundCase cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                               {127.5, 128}, {126.5, 126}, {2.4999, 2}, {2.5001, 3}, {-0.4, -0.0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rt::roundHalfEven(c.in), c.out) << c.in;
    }
}

TEST(Rounding, Int16RangeIsChecked)
{
    EXPECT_EQ(rt::toInt16(32767.4), 32767);
    EXPECT_EQ(rt::toInt16(-32768.0), -32768);
    EXPECT_THROW(rt::toInt16(32767.5), rt::RangeError); // rounds to 32768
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
    EXPECT_TRUE(rt::fitsInt16(-32768.4));
}

} // namespace
