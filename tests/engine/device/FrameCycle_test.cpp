// The frame cycle on the recording device: the order of Clear and of the frame end with fakes in the
// slots of the other areas, and what the frame end prepares for the next frame.
#include "DeviceTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/platform/text/Font.h"
#include "engine/scene/Scene8.h"

using namespace devicetest;
using namespace qx;

namespace {

// SetUp swaps in a recording device and fills the core state's frame slots with fakes that note
// where they ran. merged() then weaves those notes into the device calls, so each test can compare
// one ordered list after calling Clear or RenderToScreen.
class FrameCycle : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // rec is the recording device. Its calls() list holds one string per device call, and the
        // tests compare against it.
        rec = useRecordingDevice();
        CoreState& core = engineState().core;
        // Each fake notes its place among the device calls.
        core.Frame.DrawBackground = [this] { mark("DrawBackground"); };
        // The fake keeps only the far corner and the colour. The colour is cast to uint32_t, so an
        // ARGB with its top bit set prints as a positive number.
        core.Frame.DrawFilledBox = [this](float, float, float x2, float y2, int32_t argb) {
            mark("DrawFilledBox(" + std::to_string(static_cast<int>(x2)) + ", " + std::to_string(static_cast<int>(y2)) +
                 ", " + std::to_string(static_cast<uint32_t>(argb)) + ")");
        };
        // cursorOn is read each time the engine asks, so a test can switch the cursor on after
        // SetUp.
        core.Frame.CursorEnabled = [this] { return cursorOn; };
        core.Frame.RenderCursor = [this] { mark("RenderCursor"); };
        core.Frame.ApplyGamma = [this] { mark("ApplyGamma"); };
        clock = std::make_unique<FakeClock>();
    }

    // The note is prefixed with the number of device calls made so far. For example, a note made
    // right after the first call, Clear(...), reads "1:DrawBackground", and merged() puts it
    // before call 1.
    void mark(const std::string& what) { events.push_back(std::to_string(rec->calls().size()) + ":" + what); }

    // The device calls with the fakes' notes put in their places.
    std::vector<std::string> merged() const
    {
        std::vector<std::string> out;
        size_t e = 0;
        // The loop runs one step past the last call, so notes whose prefix equals calls().size()
        // still come out at the end. stoul reads only the digits before ':'. The notes come out in
        // order because mark appends them as the count only grows.
        for (size_t i = 0; i <= rec->calls().size(); ++i) {
            while (e < events.size() && std::stoul(events[e]) == i)
                out.push_back(events[e].substr(events[e].find(':') + 1)), ++e;
            if (i < rec->calls().size()) out.push_back(rec->calls()[i]);
        }
        return out;
    }

    std::shared_ptr<gfx::RecordingDevice> rec;
    std::vector<std::string> events;
    bool cursorOn = false;
    std::unique_ptr<FakeClock> clock;
};

TEST_F(FrameCycle, ClearOrder)
{
    // As unsigned, 0xFF102030 is 4278190080 + 1056816 = 4279246896, the number the expected Clear
    // call shows. TriangleCount starts at 99 so the test can see Clear reset it.
    engineState().core.BackgroundColor = static_cast<int32_t>(0xFF102030u);
    engineState().core.TriangleCount = 99;
    engine->Clear();
    // The device clear comes first, then the background slot, then the transform, and the scene
    // begins last.
    EXPECT_EQ(merged(), std::vector<std::string>(
                            {"Clear(3, 4279246896, 1, 0)", "DrawBackground", "SetTransform(2)", "BeginScene()"}));
    EXPECT_TRUE(engineState().core.InScene);
    EXPECT_EQ(engineState().core.TriangleCount, 0);
}

TEST_F(FrameCycle, ClearUsesTheScenesBackground)
{
    const auto scene = Scene8::create();
    scene->SetSceneBackGround(0.5f, 0.5f, 0.2f);
    // clearCalls drops the calls made while the scene was created, so front() is Clear's own call.
    rec->clearCalls();
    engine->Clear();
    // The expected colour goes through the same conversion with alpha 1, so the test checks that
    // the scene's colour is used and not how it is packed.
    const auto argb =
        static_cast<uint32_t>(QuillmarenMath::ColorValueToLong(QuillmarenMath::MakeColorValue(0.5f, 0.5f, 0.2f, 1)));
    ASSERT_FALSE(rec->calls().empty());
    EXPECT_EQ(rec->calls().front(), "Clear(3, " + std::to_string(argb) + ", 1, 0)");
}

TEST_F(FrameCycle, ClearWithEmptySlotsSkipsTheBackground)
{
    // With every slot empty, Clear skips the background step and does not fail. The colour 0 comes
    // from a core state where BackgroundColor was never set.
    engineState().core.Frame = {};
    engine->Clear();
    EXPECT_EQ(rec->calls(), std::vector<std::string>({"Clear(3, 0, 1, 0)", "SetTransform(2)", "BeginScene()"}));
}

TEST_F(FrameCycle, FrameEndOrderWithFogFadeAndCursor)
{
    CoreState& core = engineState().core;
    core.FogEnabled = true;
    core.ScreenEffectState.FadeActive = true;
    core.ScreenEffectState.FadeMode = 2;
    core.ScreenEffectState.FadeDuration = 1000;
    cursorOn = true;
    engine->Clear();
    // Both lists are emptied together. The notes' prefixes count from the start of rec's list, so
    // old notes would land in the wrong places once the calls are cleared.
    rec->clearCalls();
    events.clear();
    // The fade box's colour is 13 × 2^24 = 218103808: alpha 13 on black. Fog is switched off
    // before the 2D drawing and back on after Present.
    engine->RenderToScreen();
    // The first frame end counts 50 ms: a fade-out of 1000 ms is at 0.05, alpha 0.05 x 255 rounds to 13.
    EXPECT_EQ(merged(),
              std::vector<std::string>({"SetRenderState(28, 0)", "DrawFilledBox(800, 600, 218103808)", "RenderCursor",
                                        "ApplyGamma", "EndScene()", "Present(0)", "SetRenderState(28, 1)"}));
    EXPECT_FALSE(core.InScene);
}

TEST_F(FrameCycle, FrameEndWithoutFogOrEffects)
{
    engine->Clear();
    rec->clearCalls();
    engine->RenderToScreen();
    // With fog off and no effect, no render-state pair wraps the frame end.
    EXPECT_EQ(rec->calls(), std::vector<std::string>({"EndScene()", "Present(0)"}));
}

TEST_F(FrameCycle, OtherWindowPresentsThereAndKeepsTheBillboardAboutY)
{
    CoreState& core = engineState().core;
    QX_MATRIX marker = Math3D::MatrixTranslation(7, 8, 9);
    engineState().device.BillboardMatrixY = marker;
    // Looking along (1, 0, 1): heading 45.
    engineState().device.CameraPosition = {3, 2, -5};
    // LookAt − position = (2, −1, 2). Leaving out y, x equals z, so the heading is 45 degrees.
    engineState().device.CameraLookAt = {5, 1, -3};
    engine->Clear();
    rec->clearCalls();
    // Presenting to another window gives that handle to Present and leaves BillboardMatrixY
    // exactly as it was. Only the later RenderToScreen rebuilds it as the world matrix turned 45
    // degrees about Y.
    engine->RenderToOtherHwnd(1234);
    EXPECT_EQ(rec->calls(), std::vector<std::string>({"EndScene()", "Present(1234)"}));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(engineState().device.BillboardMatrixY.m[r][c], marker.m[r][c]) << r << ", " << c;
    engine->RenderToScreen();
    const QX_MATRIX want = QuillmarenMath::RotateMatrixDegrees(core.WorldMatrix, 0, 45, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(engineState().device.BillboardMatrixY.m[r][c], want.m[r][c], 1e-5f) << r << ", " << c;
}

TEST_F(FrameCycle, BillboardIsTheInverseViewWithoutTranslation)
{
    CoreState& core = engineState().core;
    core.ViewMatrix = Math3D::MatrixLookAtLH({10, 5, -20}, {0, 0, 0}, {0, 1, 0});
    engine->Clear();
    engine->RenderToScreen();
    const QX_MATRIX b = engineState().device.BillboardMatrix;
    // Row 3 holds the translation, and it must be zero.
    EXPECT_FLOAT_EQ(b.m[3][0], 0);
    EXPECT_FLOAT_EQ(b.m[3][1], 0);
    EXPECT_FLOAT_EQ(b.m[3][2], 0);
    // The rotation part undoes the view's rotation.
    const QX_MATRIX product = Math3D::MatrixMultiply(core.ViewMatrix, b);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
}

TEST_F(FrameCycle, FrustumPlanesAndDrawnFlagsAreReadyForTheNextFrame)
{
    CoreState& core = engineState().core;
    core.ViewMatrix = Math3D::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    // The angle is about π/2 for the field of view, with a 4:3 aspect and planes at 1 and 1000.
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(1.57075f, 4.0f / 3.0f, 1, 1000);
    // The planes are zeroed first, so a nonzero result shows the frame end recomputed them.
    core.FrustumPlanes = {};
    MeshState& ms = engineState().mesh;
    // The table has four slots and MeshCount is 3. Slots 1 to 3 must be cleared, and slot 0 must
    // keep its 1.
    ms.MeshTable.resize(4);
    ms.MeshCount = 3;
    for (auto& m : ms.MeshTable)
        m.DrawnThisFrame = 1;
    engine->Clear();
    engine->RenderToScreen();
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(ms.MeshTable[static_cast<size_t>(i)].DrawnThisFrame, 0) << i;
    EXPECT_EQ(ms.MeshTable[0].DrawnThisFrame, 1) << "slot 0 is not a table slot";
    // The near plane faces +Z.
    EXPECT_GT(core.FrustumPlanes[4].c, 0.5f);
    // The table goes back to one slot and a count of 0 before the test ends.
    ms.MeshTable.resize(1);
    ms.MeshCount = 0;
}

TEST_F(FrameCycle, MeshCountPastTheTableDoesNotReachPastIt)
{
    MeshState& ms = engineState().mesh;
    // The frame end's reset of DrawnThisFrame has to stop at the table's size, not at MeshCount.
    ms.MeshCount = 50; // more than the table holds
    engine->Clear();
    EXPECT_NO_THROW(engine->RenderToScreen());
    ms.MeshCount = 0;
}

TEST_F(FrameCycle, FrameCounterTextWithTheSystemFont)
{
    // The font is built on rec, so its glyph draws show up as DrawPrimitiveUP(4, ...) calls.
    // Present must still be the last call.
    engineState().device.SystemFont = std::make_shared<text::Font>(rec, text::FontDesc{});
    engine->DisplayFPS(true);
    engine->Clear();
    rec->clearCalls();
    engine->RenderToScreen();
    const auto& calls = rec->calls();
    const auto draws = rec->callsStartingWith("DrawPrimitiveUP(4, ");
    EXPECT_FALSE(draws.empty()) << "the text \"1 FPS\" is drawn";
    EXPECT_EQ(calls.back(), "Present(0)");
    // The counter is switched off again so it does not stay on in the engine state.
    engine->DisplayFPS(false);
}

TEST_F(FrameCycle, Start2DSwitchesFogOffOnlyWhenOn)
{
    // With fog off, Start2D issues no device call. With fog on, it issues only the same
    // SetRenderState the frame end uses to turn fog off.
    engine->Start2D();
    EXPECT_TRUE(rec->calls().empty());
    engineState().core.FogEnabled = true;
    engine->Start2D();
    EXPECT_EQ(rec->calls(), std::vector<std::string>({"SetRenderState(28, 0)"}));
}

TEST_F(FrameCycle, PauseRunsTheClientsPump)
{
    int passes = 0;
    // Each pass of the pump advances the fake clock by 1 ms. Pause(0) returns after one pass,
    // since 1 > 0. Pause(10) needs more than 10 ms, which takes 11 passes.
    engineState().core.MessagePump = [&] {
        ++passes;
        clock->advance(1);
    };
    engine->Pause(0);
    EXPECT_EQ(passes, 1) << "Pause(0) yields once and returns once a millisecond has passed";
    passes = 0;
    engine->Pause(10);
    EXPECT_EQ(passes, 11) << "the wait ends when more than 10 ms have passed";
}

} // namespace
