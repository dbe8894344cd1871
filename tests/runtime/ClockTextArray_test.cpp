// The debug log's date and time text, and the 1-based array.
#include "runtime/Array1.h"
#include "runtime/ClockText.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(ClockText, MonthDayYearAnd24HourTime)
{
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 3;
    when.tm_hour = 17;
    when.tm_min = 5;
    when.tm_sec = 9;
    EXPECT_EQ(rt::logDateTime(when), "12-03-2026 17:05:09");
    EXPECT_TRUE(std::regex_match(rt::logDateTimeNow(), std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)")));
}

TEST(Array1, IndexesFromOneAndChecksEveryAccess)
{
    rt::Array1<int> a(3);
    a[1] = 10;
    a[3] = 30;
    EXPECT_EQ(a[1] + a[3], 40);
    EXPECT_THROW(a[0], rt::RangeError);
    EXPECT_THROW(a[4], rt::RangeError);
    a.redimPreserve(4);
    EXPECT_EQ(a[3], 30);
    EXPECT_EQ(a[4], 0);
    a.redim(2);
    EXPECT_EQ(a[1], 0);
    EXPECT_FALSE(a.valid(3));
}

} // namespace
