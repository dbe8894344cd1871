// Scaling a controller axis through its dead zone, saturation and range.
#include "engine/platform/input/JoystickAxis.h"

#include <gtest/gtest.h>

namespace {

TEST(JoystickAxis, TheSettingsOfAnInitialisedStick)
{
    qx::JoystickAxis axis;
    axis.DeadZone = 1000;
    axis.Saturation = 9500;
    axis.Min = 0;
    axis.Max = 10000;
    struct Case {
        int32_t raw, scaled;
    };
    const Case cases[] = {
        {0, 5000},       {3276, 5000},     {-3276, 5000},  // inside the dead zone
        {32767, 10000},  {-32768, 0},                      // the ends
        {31130, 10000},  {-31130, 0},                      // past the saturation
        {18022, 7647},   {-18022, 2353},                   // 55 %: (0.55 - 0.1) / 0.85 of the half range
    };
    for (const Case& c : cases) EXPECT_EQ(axis.Scale(c.raw), c.scaled) << c.raw;
}

TEST(JoystickAxis, WithoutDeadZoneTheRangeIsLinear)
{
    qx::JoystickAxis axis;
    axis.Min = 0;
    axis.Max = 10000;
    EXPECT_EQ(axis.Scale(0), 5000);
    EXPECT_EQ(axis.Scale(16384), 7500);
    EXPECT_EQ(axis.Scale(-16384), 2500);
    EXPECT_EQ(axis.Scale(32767), 10000);
}

TEST(JoystickAxis, OddSettingsStayInRange)
{
    qx::JoystickAxis axis;
    axis.DeadZone = 20000; // more than the whole travel
    axis.Saturation = -5;
    axis.Min = -100;
    axis.Max = 100;
    for (int32_t raw : {-40000, -32768, -1, 0, 1, 32767, 40000}) {
        const int32_t v = axis.Scale(raw);
        EXPECT_GE(v, -100);
        EXPECT_LE(v, 100);
    }
    EXPECT_EQ(axis.Scale(0), 0);
}

} // namespace
