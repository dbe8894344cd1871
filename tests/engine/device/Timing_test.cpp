// Frame timing with an injected clock, and the fade and flash advanced by it.
#include "DeviceTestSupport.h"

#include "engine/core/QuillmarenMath.h"

#include <cmath>

using namespace devicetest;
using namespace qx;

namespace {

// Fixture whose frames run on a fake clock starting at 5000 ms and record the colour of each
// filled box drawn, so tests can read the fade and flash overlays of a single frame.
class Timing : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        rec = useRecordingDevice(640, 480);
        // Replacing the box drawer keeps only the 32-bit ARGB colour; position and size are
        // dropped because these tests only check colours and drawing order.
        engineState().core.Frame.DrawFilledBox = [this](float, float, float, float, int32_t argb) {
            overlays.push_back(static_cast<uint32_t>(argb));
        };
    }
    void frame()
    {
        // Cleared before each frame so that overlays holds only what this frame drew.
        overlays.clear();
        engine->Clear();
        engine->RenderToScreen();
    }

    std::shared_ptr<gfx::RecordingDevice> rec;
    FakeClock clock{5000};
    std::vector<uint32_t> overlays;
};

// With no earlier frame to measure from, the first frame counts as 50 ms and the frame rate starts
// at 1.
TEST_F(Timing, FirstFrameCountsFiftyAndOneFramePerSecond)
{
    frame();
    EXPECT_EQ(engine->TimeElapsed(), 50);
    EXPECT_FLOAT_EQ(engine->GetFPS(), 1.0f);
}

TEST_F(Timing, GapsAboveTwoHundredCountAsFifty)
{
    struct Case {
        uint32_t gap;
        int32_t elapsed;
    };
    frame();
    // Gaps up to and including 200 ms count as they are. 201 and 250 are replaced by 50. A gap of
    // 0 gives 0.
    for (const Case c : {Case{250, 50}, Case{200, 200}, Case{201, 50}, Case{16, 16}, Case{0, 0}}) {
        clock.advance(c.gap);
        frame();
        EXPECT_EQ(engine->TimeElapsed(), c.elapsed) << "gap " << c.gap;
    }
}

TEST_F(Timing, TickCountWrapsWithoutALongGap)
{
    // Moves the clock to 0xFFFFFFFF - 5. Adding 10 wraps it to 4, and the unsigned difference is
    // still 10.
    clock.advance(0xFFFFFFFFu - clock.now() - 5); // 6 ms before the wrap
    frame();
    clock.advance(10);
    frame();
    EXPECT_EQ(engine->TimeElapsed(), 10);
}

TEST_F(Timing, FramesPerSecondCountsTheFramesOfTheLastSecond)
{
    frame(); // sets the second's start
    for (int i = 0; i < 40; ++i) {
        clock.advance(25);
        // 40 × 25 ms lands exactly on 1000 ms. The count updates only after more than a second, so
        // the frame rate stays at 1.
        frame(); // 40 frames: 1000 ms, not more than a second yet
    }
    EXPECT_FLOAT_EQ(engine->GetFPS(), 1.0f);
    clock.advance(1);
    frame(); // the 41st frame, 1001 ms after the start, updates the count including itself
    EXPECT_FLOAT_EQ(engine->GetFPS(), 41.0f);
}

TEST_F(Timing, FadeOutEndsInTheFrameItReachesOne)
{
    ScreenEffectRecord& fx = engineState().core.ScreenEffectState;
    fx.FadeActive = true;
    // Mode 2 draws black with alpha equal to progress, which is elapsed time over duration: 50 /
    // 100 = 0.5.
    fx.FadeMode = 2;
    fx.FadeDuration = 100;
    frame(); // 50 ms: half
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0], static_cast<uint32_t>(QuillmarenMath::MakeRGBA(0, 0, 0, 0.5f)));
    clock.advance(60);
    frame(); // progress 1.1: ends, drawn fully black
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0], 0xFF000000u);
    EXPECT_FALSE(fx.FadeActive);
    // Progress reached 1.1 but is stored as 1 once the fade ends.
    EXPECT_FLOAT_EQ(fx.FadeProgress, 1.0f);
    clock.advance(16);
    frame();
    EXPECT_TRUE(overlays.empty());
}

TEST_F(Timing, FadeInDrawsOneMinusProgress)
{
    ScreenEffectRecord& fx = engineState().core.ScreenEffectState;
    fx.FadeActive = true;
    // Mode 1 draws alpha 1 - progress. After 50 ms of 200, progress is 0.25 and alpha is 0.75.
    fx.FadeMode = 1;
    fx.FadeDuration = 200;
    frame(); // 50 ms: a quarter in, alpha 0.75
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0], static_cast<uint32_t>(QuillmarenMath::MakeRGBA(0, 0, 0, 0.75f)));
}

TEST_F(Timing, FadeWithoutDurationEndsInItsFirstFrame)
{
    for (const float duration : {0.0f, -5.0f}) {
        ScreenEffectRecord& fx = engineState().core.ScreenEffectState;
        // Resets the record so the fade ended in the previous pass does not carry into this one.
        fx = {};
        fx.FadeActive = true;
        fx.FadeMode = 2;
        fx.FadeDuration = duration;
        frame();
        EXPECT_FALSE(fx.FadeActive) << duration;
        ASSERT_EQ(overlays.size(), 1u);
        EXPECT_EQ(overlays[0], 0xFF000000u);
        // A zero or negative duration must not leave an infinite or NaN progress.
        EXPECT_TRUE(std::isfinite(fx.FadeProgress));
    }
}

TEST_F(Timing, FlashLastsFiveHundredMilliseconds)
{
    ScreenEffectRecord& fx = engineState().core.ScreenEffectState;
    fx.FlashActive = true;
    fx.FlashColor = {1, 1, 1, 1};
    int frames = 0;
    uint32_t last = 0;
    frame(); // 50 ms
    ++frames;
    last = overlays.at(0);
    // The 100-frame bound stops the loop if the flash never ends.
    while (fx.FlashActive && frames < 100) {
        clock.advance(50);
        frame();
        ++frames;
        ASSERT_EQ(overlays.size(), 1u);
        last = overlays[0];
    }
    EXPECT_EQ(frames, 10) << "10 frames of 50 ms";
    // Alpha is the top byte. It reaches 0 on the flash's last frame, while the colour bytes stay
    // white.
    EXPECT_EQ(last >> 24, 0u) << "the last flash frame is fully transparent";
    EXPECT_EQ(last & 0xFFFFFFu, 0xFFFFFFu);
    clock.advance(50);
    frame();
    EXPECT_TRUE(overlays.empty());
}

TEST_F(Timing, FadeIsDrawnBeforeFlash)
{
    ScreenEffectRecord& fx = engineState().core.ScreenEffectState;
    fx.FadeActive = true;
    fx.FadeMode = 2;
    fx.FadeDuration = 1000;
    fx.FlashActive = true;
    fx.FlashColor = {1, 0, 0, 1};
    frame();
    ASSERT_EQ(overlays.size(), 2u);
    // The black fade comes first and the red flash second, so the flash is drawn over the fade.
    EXPECT_EQ(overlays[0] & 0xFFFFFFu, 0u);
    EXPECT_EQ(overlays[1] & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(Timing, TickCountFollowsTheInjectedClock)
{
    EXPECT_EQ(engine->TickCount(), 5000);
    clock.advance(7);
    EXPECT_EQ(engine->TickCount(), 5007);
}

} // namespace
