// Lens flare: the thread's flare elements, the chain toward the sun, its states and its pixels.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/landscape/LensFlareTable.h"

namespace landtest {
namespace {

class LensFlareTest : public LandscapeViewTest {
protected:
    void SetUp() override
    {
        LandscapeViewTest::SetUp();
        // The camera at the origin looking along +z.
        engineState().core.ViewMatrix = Math3D::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    }
    void TearDown() override
    {
        // The flare table is shared by every landscape of the thread, so it is emptied here, or
        // one test's elements would carry into the next.
        lensFlareTable() = LensFlareTable{};
        LandscapeViewTest::TearDown();
    }

    std::vector<std::string> flareCalls(Landscape8& l)
    {
        // Clearing first leaves only the calls made by RenderLensFlare.
        recorder->clearCalls();
        l.RenderLensFlare();
        return recorder->calls();
    }

    // Only calls whose text starts with DrawPrimitiveUP count as draws.
    static size_t drawsIn(const std::vector<std::string>& calls)
    {
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("DrawPrimitiveUP", 0) == 0; }));
    }
};

TEST_F(LensFlareTest, InitMakesGreyElementsSteppingTwentyMoreEachTime)
{
    // Entries run from 1 to the count, so three elements need a table of four; element i sits at
    // 20 i, and size 10 puts its corners from -10 to 10.
    newLandscape().InitLensFlare(3);
    const LensFlareTable& t = lensFlareTable();
    ASSERT_EQ(t.Count, 3);
    ASSERT_EQ(t.Elements.size(), 4u);
    const int32_t grey = QuillmarenMath::MakeRGBA(0.8f, 0.8f, 0.8f, 1);
    for (int i = 1; i <= 3; ++i) {
        const LensFlareElement& e = t.Elements[size_t(i)];
        EXPECT_FLOAT_EQ(e.FlarePosition, 20.0f * i);
        EXPECT_FLOAT_EQ(e.FlareSize, 10);
        EXPECT_EQ(e.FlareTexture, 0);
        EXPECT_FLOAT_EQ(e.FlareCorners[0].x, -10);
        EXPECT_FLOAT_EQ(e.FlareCorners[3].y, 10);
        EXPECT_FLOAT_EQ(e.FlareCorners[1].u, 1);
        EXPECT_EQ(e.FlareCorners[2].Color, grey);
        EXPECT_EQ(e.FlareCorners[2].Specular, grey);
    }
}

TEST_F(LensFlareTest, SetLensFlareResizesRetintsAndMovesOneElement)
{
    Landscape8& l = newLandscape();
    l.InitLensFlare(2);
    // Only element 2 changes: size 5 moves its far corner to 5, its position becomes 0, and its
    // corners take the given colour.
    l.SetLensFlare(2, 5, Texture8{4}, 0, 0x11223344, 0x55667788);
    const LensFlareElement& e = lensFlareTable().Elements[2];
    EXPECT_FLOAT_EQ(e.FlareSize, 5);
    EXPECT_FLOAT_EQ(e.FlarePosition, 0);
    EXPECT_EQ(e.FlareTexture, 4);
    EXPECT_FLOAT_EQ(e.FlareCorners[3].x, 5);
    EXPECT_EQ(e.FlareCorners[0].Color, 0x11223344);
    // An index past the count (3 of 2) or a negative one throws, as does a negative count.
    EXPECT_THROW(l.SetLensFlare(3, 5, Texture8{}, 0, 0, 0), qx::Error);
    EXPECT_THROW(l.SetLensFlare(-1, 5, Texture8{}, 0, 0, 0), qx::Error);
    EXPECT_THROW(l.InitLensFlare(-1), qx::Error);
}

TEST_F(LensFlareTest, TheLargestChainIsBuiltToItsLastElement)
{
    Landscape8& l = newLandscape();
    // At 32767 elements the table holds 32768 entries, and the last one still sits at 20 * 32767
    // with corners at 10.
    l.InitLensFlare(32767);
    const LensFlareTable& t = lensFlareTable();
    ASSERT_EQ(t.Elements.size(), 32768u);
    EXPECT_FLOAT_EQ(t.Elements[32767].FlarePosition, 20.0f * 32767);
    EXPECT_FLOAT_EQ(t.Elements[32767].FlareCorners[3].x, 10);
}

TEST_F(LensFlareTest, TheChainWalksTowardTheSunWithItsStates)
{
    Landscape8& l = newLandscape();
    l.InitSun(Texture8{}, {0, 0, 1000});
    l.InitLensFlare(3);
    const std::vector<std::string> calls = flareCalls(l);
    const std::vector<std::string> head = {"SetRenderState(14, 0)", "SetRenderState(23, 8)", "SetRenderState(137, 0)",
                                           "SetRenderState(27, 1)", "SetRenderState(19, 3)", "SetRenderState(20, 2)",
                                           "SetTextureStageState(1, 1, 1)", "SetVertexShader(450)",
                                           "SetTexture(0, none)", "SetTransform(256)", "DrawPrimitiveUP(5, 2, 28)"};
    ASSERT_GE(calls.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(head.size())), head);
    EXPECT_EQ(drawsIn(calls), 3u);
    // After the three draws, the last two calls put states 23 and 14 back.
    EXPECT_EQ(calls[calls.size() - 2], "SetRenderState(23, 4)");
    EXPECT_EQ(calls.back(), "SetRenderState(14, 1)");
    // 15 before the camera, then 20, 40 and 60 further toward the sun.
    const QX_MATRIX last = recorder->GetTransform(gfx::TS_WORLD);
    // 15 + 20 + 40 + 60 = 135 along z, and x stays 0 because the sun lies on the view axis.
    EXPECT_NEAR(last.m[3][2], 135, 1e-3f);
    EXPECT_NEAR(last.m[3][0], 0, 1e-4f);
}

TEST_F(LensFlareTest, ItShowsOnlyWhileTheCameraLooksTowardTheSun)
{
    const struct {
        QX_VECTOR3 sun;
        size_t draws;
    } cases[] = {{{0, 0, 1000}, 2}, {{4, 0, 3}, 2}, {{0.954f, 0, 0.3f}, 0}, {{1, 0, 0}, 0}, {{0, 0, -5}, 0}};
    for (const auto& c : cases) {
        Landscape8& l = newLandscape();
        l.InitSun(Texture8{}, c.sun);
        l.InitLensFlare(2);
        const std::vector<std::string> calls = flareCalls(l);
        EXPECT_EQ(drawsIn(calls), c.draws) << c.sun.x << "," << c.sun.z;
        EXPECT_EQ(calls.back(), "SetRenderState(14, 1)");
    }
}

TEST_F(LensFlareTest, WithoutSunOrElementsOnlyTheDepthStatesAreRestored)
{
    Landscape8& noSun = newLandscape();
    noSun.InitLensFlare(2);
    // Without a sun nothing is set up or drawn, and only the two restoring calls remain.
    EXPECT_EQ(flareCalls(noSun), (std::vector<std::string>{"SetRenderState(23, 4)", "SetRenderState(14, 1)"}));
    Landscape8& empty = newLandscape();
    empty.InitSun(Texture8{}, {0, 0, 100});
    empty.InitLensFlare(0);
    const std::vector<std::string> calls = flareCalls(empty);
    EXPECT_EQ(drawsIn(calls), 0u);
    // With a sun but no elements the states are still set and restored, ten calls in all, with no
    // draw.
    EXPECT_EQ(calls.size(), 10u);
}

TEST_F(LensFlareTest, TheTableIsSharedByTheThreadsLandscapes)
{
    // This landscape is dropped when newLandscape replaces it, yet its four elements stay in the
    // table and are drawn for the other one.
    newLandscape().InitLensFlare(4);
    Landscape8& other = newLandscape();
    other.InitSun(Texture8{}, {0, 0, 100});
    EXPECT_EQ(drawsIn(flareCalls(other)), 4u);
}

// Offscreen: over a black frame the grey flare adds its colour squared (source colour times itself).
TEST_F(LensFlareTest, PixelsOfTheFlareAheadOfTheCamera)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    Landscape8& l = newLandscape();
    l.InitSun(Texture8{}, {0, 0, 1000});
    l.InitLensFlare(1);
    dev->SetTransform(gfx::TS_VIEW, engineState().core.ViewMatrix);
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 128.0f / 96.0f, 1, 1000));
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->BeginScene();
    // The flare is drawn with culling off, so the quad shows whichever way it winds.
    dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE); // as Render leaves it, after which the flare comes
    l.RenderLensFlare();
    dev->EndScene();
    const gfx::SurfaceData frame = dev->ReadBackBuffer();
    // Grey 0.8 times itself is 0.64, and 0.64 * 255 is about 163, which is 0xA3 in each channel.
    EXPECT_TRUE(scenetest::near(scenetest::pixel(frame, 64, 48), 0xA3A3A3, 6)) << std::hex << scenetest::pixel(frame, 64, 48);
    // The quad of half-size 10 at distance 35 spans about 52 of the 96 rows: the corners stay black.
    EXPECT_EQ(scenetest::pixel(frame, 2, 2), 0u);
}

} // namespace
} // namespace landtest
