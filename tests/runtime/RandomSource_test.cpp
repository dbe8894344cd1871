// The random source: range, reseeds within one tick, scripted draws.
#include "runtime/Errors.h"
#include "runtime/RandomSource.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RandomSource, DrawsStayInTheHalfOpenUnitRange)
{
    // The fixed seed makes every run draw the same 200000 values, and for draws spread evenly over
    // [0, 1) their mean lies near 0.5, so a mean more than 0.01 away shows the draws lean to one
    // side.
    rt::ClockRandomSource source(12345);
    double sum = 0;
    for (int i = 0; i < 200000; ++i) {
        const float f = source.next();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        sum += f;
    }
    EXPECT_NEAR(sum / 200000, 0.5, 0.01);
}

TEST(RandomSource, ReseedsWithTheSameClockValueDoNotRepeatDraws)
{
    rt::ClockRandomSource source(7);
    std::set<float> seen;
    for (int i = 0; i < 1000; ++i) {
        // Mixing the same value 1000 times must still move the state each time, or every draw
        // after the first would repeat.
        source.mix(42); // the same tick every time
        seen.insert(source.next());
    }
    // The bound allows up to 10 repeated floats out of 1000, so the rare chance collision of two
    // 32-bit floats does not fail the test.
    EXPECT_GT(seen.size(), 990u);
}

TEST(RandomSource, ClockReseedsInATightLoopDoNotRepeat)
{
    rt::ClockRandomSource source;
    std::set<float> seen;
    for (int i = 0; i < 1000; ++i) {
        // Reseeds from the clock in a tight loop may read the same clock value many times over,
        // and the draws must still differ.
        source.reseed();
        seen.insert(source.next());
    }
    EXPECT_GT(seen.size(), 990u);
}

TEST(RandomSource, ScriptedDrawsComeInOrderAndRunOut)
{
    auto scripted = std::make_shared<rt::ScriptedRandomSource>(std::vector<float>{0.25f, 0.75f});
    rt::setRandomSource(scripted);
    // randomize() is counted as a reseed, yet the scripted values still come out from the start
    // and in order.
    rt::randomize();
    EXPECT_EQ(rt::rnd(), 0.25f);
    EXPECT_EQ(rt::rnd(), 0.75f);
    EXPECT_EQ(scripted->reseeds(), 1);
    // After its two values, the script has nothing left, so a third draw throws instead of
    // wrapping around.
    EXPECT_THROW(rt::rnd(), rt::RangeError);
    // With nullptr set, rnd() draws from a source that is not scripted, and its draws stay in [0,
    // 1).
    rt::setRandomSource(nullptr);
    const float f = rt::rnd();
    EXPECT_TRUE(f >= 0.0f && f < 1.0f);
}

} // namespace
