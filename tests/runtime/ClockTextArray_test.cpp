// The debug log's date and time text, and the 1-based array.
#include "runtime/Array1.h"
#include "runtime/ClockText.h"

#include <gtest/gtest.h>

#include <cctype>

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
    // tm_year counts from 1900 and tm_mon from 0, so the month text is one more than tm_mon, and
    // the single-digit fields are padded to two places.
    EXPECT_EQ(rt::logDateTime(when), "12-03-2026 17:05:09");
    // "mm-dd-yyyy hh:mm:ss": digits everywhere but the separators.
    const std::string now = rt::logDateTimeNow();
    // Each '0' marks a place that must hold a digit, and every other character must match exactly,
    // because only the layout of the current time can be known.
    const std::string shape = "00-00-0000 00:00:00";
    ASSERT_EQ(now.size(), shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(now[i]))) << now;
        } else {
            EXPECT_EQ(now[i], shape[i]) << now;
        }
    }
}

TEST(Array1, IndexesFromOneAndChecksEveryAccess)
{
    rt::Array1<int> a(3);
    a[1] = 10;
    a[3] = 30;
    EXPECT_EQ(a[1] + a[3], 40);
    // Both index 0 and index size+1 throw, so the valid indexes run from 1 to size.
    EXPECT_THROW(a[0], rt::RangeError);
    EXPECT_THROW(a[4], rt::RangeError);
    // redimPreserve keeps the existing elements and zero-fills the new one, while redim drops
    // them, so after redim(2) a[1] is 0 again and 3 is out of range.
    a.redimPreserve(4);
    EXPECT_EQ(a[3], 30);
    EXPECT_EQ(a[4], 0);
    a.redim(2);
    EXPECT_EQ(a[1], 0);
    EXPECT_FALSE(a.valid(3));
}

} // namespace
