// A load's budget: the bound from the file's size, the boundary byte, overflowing products and nesting.
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(LoadBudget, TheLimitIsTheFileTimesItsFactorPlusTheAllowance)
{
    rt::LoadBudget budget("model", 1000, {7, 300});
    EXPECT_EQ(budget.limit(), 7300u);
    budget.charge(7, 1000);
    budget.charge(3, 100);
    EXPECT_EQ(budget.used(), 7300u);
    // One byte past the limit is refused, and counts nothing.
    EXPECT_THROW(budget.charge(1, 1), rt::FormatError);
    EXPECT_EQ(budget.used(), 7300u);
    budget.charge(0, 1u << 30);
}

TEST(LoadBudget, TheRefusalNamesTheFormatAndTheFilesSize)
{
    rt::LoadBudget budget("MD3", 2048, {2, 0});
    try {
        budget.charge(4097, 1);
        FAIL() << "charge passed the bound";
    } catch (const rt::FormatError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("MD3"), std::string::npos) << what;
        EXPECT_NE(what.find("2048"), std::string::npos) << what;
        EXPECT_NE(what.find("4096"), std::string::npos) << what;
    }
}

TEST(LoadBudget, ProductsThatOverflowAreRefusedNotWrapped)
{
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    rt::LoadBudget budget("level", 100, {1, 100});
    // 2^33 * 2^31 wraps to 0 in 64 bits.
    EXPECT_THROW(budget.charge(uint64_t(1) << 33, uint64_t(1) << 31), rt::FormatError);
    EXPECT_THROW(budget.charge(max, 2), rt::FormatError);
    EXPECT_EQ(budget.used(), 0u);
    // A bound that overflows saturates instead of becoming small.
    rt::LoadBudget huge("huge", max / 2, {4, 1});
    EXPECT_EQ(huge.limit(), max);
}

TEST(LoadBudget, ChargesGoToTheInnermostLoadAndNothingOutsideALoad)
{
    EXPECT_EQ(rt::LoadBudget::current(), nullptr);
    rt::chargeLoad(uint64_t(1) << 40, 1);
    {
        rt::LoadBudget level("level", 10, {1, 10});
        rt::chargeLoad(5, 1);
        {
            rt::LoadBudget texture("texture", 100, {1, 0});
            EXPECT_EQ(rt::LoadBudget::current(), &texture);
            rt::chargeLoad(100, 1);
            EXPECT_THROW(rt::chargeLoad(1, 1), rt::FormatError);
        }
        EXPECT_EQ(rt::LoadBudget::current(), &level);
        EXPECT_EQ(level.used(), 5u);
        EXPECT_THROW(rt::chargeLoad(16, 1), rt::FormatError);
    }
    EXPECT_EQ(rt::LoadBudget::current(), nullptr);
}

} // namespace
