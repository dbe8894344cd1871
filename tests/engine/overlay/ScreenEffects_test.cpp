// Screen effects: fade and flash state and overlay, gamma ramp on our own frame, fog states.
#include "OverlayTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/overlay/GraphicEffect8.h"
#include "engine/overlay/ScreenEffects.h"

#include <bit>

using namespace overlaytest;
using qx::GraphicEffect8;

namespace {

class Effects : public OverlayTest {
protected:
    GraphicEffect8 fx;
    qx::ScreenEffectRecord& state() { return qx::engineState().core.ScreenEffectState; }
    // The frame end's effect step after a frame of ms milliseconds, drawing through the linked 2D layer.
    void frame(int32_t ms)
    {
        qx::linkAreas();
        qx::engineState().core.TimeElapsed = ms;
        qx::QuillmarenSurface::DrawScreenEffects();
    }
};

TEST_F(Effects, FadeTakesItsDurationInFrameTimes)
{
    useRecording();
    // At 16 ms a frame, the 1024 ms fade needs 1024 / 16 = 64 frames; the cap of 100 ends the loop
    // if the fade never reports finished.
    fx.FadeIn(1024);
    int frames = 0;
    while (!fx.FadeFinished() && frames < 100) {
        frame(16);
        ++frames;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_FLOAT_EQ(state().FadeProgress, 1.0f);
}

TEST_F(Effects, FadeOfNoDurationEndsInItsFirstFrame)
{
    useRecording();
    // Both a zero and a negative duration finish within a frame of 0 ms, and progress is clamped
    // to 1 rather than left at a division result.
    for (float speed : {0.0f, -5.0f}) {
        fx.FadeOut(speed);
        frame(0);
        EXPECT_TRUE(fx.FadeFinished()) << speed;
        EXPECT_FLOAT_EQ(state().FadeProgress, 1.0f);
    }
}

TEST_F(Effects, FlashLastsHalfASecondAndStopsAFade)
{
    useRecording();
    fx.FadeIn(1000);
    frame(100);
    // After 100 of 1000 ms the fade stands at 0.1; the flash marks the fade finished but leaves
    // its progress where it was.
    fx.Flash(1, 0, 0);
    EXPECT_TRUE(fx.FadeFinished());
    EXPECT_FLOAT_EQ(state().FadeProgress, 0.1f);
    EXPECT_FALSE(fx.FlashFinished());
    // The flash lasts 500 ms in all. Here that is a 0 ms frame, then four frames of 100 ms (400
    // ms, still running), then a fifth that reaches 500.
    frame(0); // a frame of no time does not end it
    EXPECT_FALSE(fx.FlashFinished());
    for (int i = 0; i < 4; ++i) frame(100);
    EXPECT_FALSE(fx.FlashFinished());
    frame(100);
    EXPECT_TRUE(fx.FlashFinished());
    fx.Flash(0, 1, 0);
    // StopFlash ends a running flash at once, with no frame in between.
    fx.StopFlash();
    EXPECT_TRUE(fx.FlashFinished());
}

TEST_F(Effects, FadeOutAtHalfTimeDimsTheFrameByHalf)
{
    useGl(32, 32);
    // The frame starts white. Half of the 400 ms fade-out leaves 0xFF × 0.5, about 0x80, in each
    // channel, within a tolerance of 3.
    clear(0xFFFFFFFFu);
    device->BeginScene();
    fx.FadeOut(400);
    frame(200);
    device->EndScene();
    EXPECT_FALSE(fx.FadeFinished());
    // Drawn once: twice would leave a quarter of the white.
    const uint32_t c = rgb(device->ReadBackBuffer(), 16, 16);
    EXPECT_TRUE(near(c, 0x808080u, 3)) << hex(c);
}

TEST_F(Effects, FadeAtHalfTimeIsOneBoxAmongTheDeviceCalls)
{
    auto rec = useRecording();
    fx.FadeOut(400);
    // The calls made by FadeOut itself are dropped, so only the frame's draws are counted.
    rec->clearCalls();
    frame(200);
    EXPECT_EQ(rec->callsStartingWith("DrawPrimitiveUP").size(), 1u);
    EXPECT_FLOAT_EQ(state().FadeProgress, 0.5f);
}

TEST_F(Effects, GammaRampEntriesAreClampedToTheUnsignedRange)
{
    // The worked values behind these entries are as follows. At gamma 1, entry 255 is 255 × 255 =
    // 65025. At gamma 2, entry 128 is 128 × 255 × 2 = 65280. Entry 129 would be 65790, so it is
    // clamped to 65535. At gamma −1 the negative entries clamp to 0.
    fx.ChangeGamma(1);
    const auto& ramp = qx::engineState().overlay.GammaRamp;
    EXPECT_EQ(ramp[0][255], 65025);
    fx.ChangeGamma(2);
    EXPECT_EQ(ramp[1][128], 65280);
    EXPECT_EQ(ramp[2][129], 65535);
    fx.ChangeGamma(-1);
    EXPECT_EQ(ramp[0][200], 0);
}

TEST_F(Effects, GammaAppliesToOurFrameOnly)
{
    useGl(16, 16);
    clear(0xFF808080u);
    qx::ScreenEffects::ApplyGamma(); // no ramp set: untouched
    EXPECT_EQ(rgb(device->ReadBackBuffer(), 3, 3), 0x808080u);
    // At gamma 0.5, entry 128 becomes 16320 of 65535, about 63 of 255, which is why the grey 0x80
    // reads as 0x3F.
    fx.ChangeGamma(0.5f);
    qx::ScreenEffects::ApplyGamma();
    EXPECT_TRUE(near(rgb(device->ReadBackBuffer(), 3, 3), 0x3F3F3Fu, 1)) << hex(rgb(device->ReadBackBuffer(), 3, 3));
}

TEST_F(Effects, FogWritesItsStatesEvenWhenOff)
{
    auto rec = useRecording();
    fx.SetFog(true, 0.5f, 0.5f, 0.5f, 0);
    EXPECT_TRUE(qx::engineState().core.FogEnabled);
    EXPECT_EQ(rec->GetRenderState(RS_FOGTABLEMODE), static_cast<uint32_t>(FOG_LINEAR));
    // Render states hold floats as their bit pattern in a uint32, so the expected values are
    // bit-cast the same way.
    EXPECT_EQ(rec->GetRenderState(RS_FOGSTART), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(rec->GetRenderState(RS_FOGEND), std::bit_cast<uint32_t>(1000.0f));
    // The 0.5 grey with full alpha packs to 0xFF808080. The range written is 1 to 1000, though no
    // range is passed in.
    EXPECT_EQ(rec->GetRenderState(RS_FOGCOLOR), 0xFF808080u);
    // Turning volumetric fog off still writes every fog state: fog disabled, no table mode, linear
    // vertex mode, and the end of 50 taken from the last argument.
    fx.SetVolumetricFog(false, 0, 0, 1, 0.1f, 5, 50);
    EXPECT_FALSE(qx::engineState().core.FogEnabled);
    EXPECT_EQ(rec->GetRenderState(RS_FOGENABLE), 0u);
    EXPECT_EQ(rec->GetRenderState(RS_FOGTABLEMODE), static_cast<uint32_t>(FOG_NONE));
    EXPECT_EQ(rec->GetRenderState(RS_FOGVERTEXMODE), static_cast<uint32_t>(FOG_LINEAR));
    EXPECT_EQ(rec->GetRenderState(RS_FOGEND), std::bit_cast<uint32_t>(50.0f));
}

} // namespace
