// Charging a load by items: their size and their own heap bytes, counted before they are made.
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(LoadBudgetItems, AnItemCostsItsSizeAndItsHeapBytes)
{
    rt::LoadBudget budget("items", 20, {2, 20});
    rt::chargeLoadOf<std::array<char, 24>>(2, 5);
    EXPECT_EQ(budget.used(), 58u);
    EXPECT_THROW((rt::chargeLoadOf<std::array<char, 3>>(1)), rt::FormatError);
    rt::chargeLoadOf<std::array<char, 2>>(1);
    EXPECT_EQ(budget.used(), 60u);
}

} // namespace
