// Painted landscape textures: where strokes land, both painting modes offscreen, spread textures, BMP files.
#include "LandscapeTestSupport.h"

#include "engine/landscape/LandscapePaint.h"

#include <cstring>
#include <filesystem>

namespace landtest {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class PaintTest : public LandscapeViewTest {
protected:
    void SetUp() override
    {
        LandscapeViewTest::SetUp();
        // The viewport is set here so that each painting test can check afterwards that a stroke
        // puts back this 128 x 96 viewport.
        engineState().core.Viewport = QX_VIEWPORT{0, 0, 128, 96, 0.0f, 1.0f};
    }
    void TearDown() override
    {
        // The viewport is cleared before the base teardown so that the next test does not start
        // with this test's 128 x 96 viewport.
        engineState().core.Viewport = QX_VIEWPORT{};
        LandscapeViewTest::TearDown();
    }

    // Writes a solid 8 x 8 BMP of the colour into the test folder, then loads it as a texture
    // under the same name. Strokes use it as their brush.
    Texture8 colour(const std::string& name, uint32_t rgb)
    {
        return TextureFactory8().LoadTexture(writeBmp(name + ".bmp", 8, 8, rgb), name);
    }

    // A landscape of w x h flat chunks at the origin on an offscreen GL device.
    Landscape8& glLandscape(int w, int h)
    {
        if (!gl) gl = useGlDevice(128, 96); // textures already loaded belong to the first device
        Landscape8& l = newLandscape();
        l.CreateEmptyTerrain(QX_PRECISION_LOW, w, h, 0, 0);
        return l;
    }

    // The chunk whose origin is (x, z).
    int chunkAt(const Landscape8& l, float x, float z)
    {
        // Origins are compared exactly, because chunks start on whole multiples of 256. If nothing
        // matches, the failure is recorded and chunk 1 is returned, so the caller can still index
        // a real chunk and the test goes on to report its other checks.
        for (int i = 1; i <= l.state().ChunkCount; ++i)
            if (chunkOf(l, i).Origin.x == x && chunkOf(l, i).Origin.z == z) return i;
        ADD_FAILURE() << "no chunk at " << x << ", " << z;
        return 1;
    }

    static gfx::SurfaceData chunkPixels(const Landscape8& l, int i)
    {
        // Looks up the chunk's slot in the texture table and reads mip level 0 back from the
        // device. A slot with no texture records a failure and yields empty pixels.
        const auto& tex = engineState().scene.TextureTable.at(size_t(chunkOf(l, i).Texture)).Texture;
        if (!tex) {
            ADD_FAILURE() << "chunk " << i << " has no texture";
            return {};
        }
        return tex->ReadLevel(0);
    }

    // Compares one texel with a tolerance of 8. On a mismatch it records the coordinates and both
    // colours in hex. The result is returned, but most callers rely on the recorded failure
    // instead.
    static bool near(const gfx::SurfaceData& s, int x, int y, uint32_t rgb)
    {
        const uint32_t p = scenetest::pixel(s, x, y);
        const bool ok = scenetest::near(p, rgb, 8);
        if (!ok) ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << std::hex << p << ", not " << rgb;
        return ok;
    }

    gfx::DevicePtr gl;
};

// ---- where a stroke lands ----------------------------------------------------------------------------

struct RectCase {
    // X, Z and x1, z1 are the world corners of the stroke. drawn says whether texelRect yields a
    // rectangle at all. g, h, l and m are the expected X, Y, X1 and Y1 in texels.
    const char* name;
    float X, Z, x1, z1;
    bool drawn;
    float g, h, l, m;
};

class StrokeRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(StrokeRect, OnAChunkTextureOf256TexelsAtOrigin256)
{
    const RectCase& c = GetParam();
    // The chunk starts at (256, 512) and its texture is 256 texels across, so one unit is one
    // texel. Inside: x 266 maps to texel 10. Across the west border: x 250 maps to -6, and the
    // negative start is kept. A stroke ending exactly on the east edge at 512 reaches texel 256
    // and is still drawn, while one starting at 512.25 is not. The corners keep the order in which
    // they are given.
    const auto r = LandscapePaint::texelRect({256, 0, 512}, 256, 256, c.X, c.Z, c.x1, c.z1);
    ASSERT_EQ(r.has_value(), c.drawn);
    if (!r) return;
    EXPECT_FLOAT_EQ(r->X, c.g);
    EXPECT_FLOAT_EQ(r->Y, c.h);
    EXPECT_FLOAT_EQ(r->X1, c.l);
    EXPECT_FLOAT_EQ(r->Y1, c.m);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokeRect,
    ::testing::Values(RectCase{"Inside", 266, 522, 276, 532, true, 10, 10, 20, 20},
                      RectCase{"AcrossTheWestBorder", 250, 522, 262, 532, true, -6, 10, 6, 20},
                      RectCase{"CornersInEitherOrder", 276, 532, 266, 522, true, 20, 20, 10, 10},
                      RectCase{"EndingOnTheEastEdge", 512, 522, 600, 532, true, 256, 10, 344, 20},
                      RectCase{"ALittleEastOfTheEdge", 512.25f, 522, 600, 532, false, 0, 0, 0, 0},
                      RectCase{"ALittleWestOfTheEdge", 200, 522, 255.75f, 532, false, 0, 0, 0, 0},
                      RectCase{"NorthOfIt", 266, 768.5f, 276, 800, false, 0, 0, 0, 0},
                      RectCase{"SouthOfIt", 266, 400, 276, 511.5f, false, 0, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StrokeScale, TexelsFollowTheTextureWidthOnBothAxes)
{
    // Width 512 over 256 units gives two texels per unit, and rows use the same factor: z 10..20
    // becomes rows 20..40. In the second call, z 70..80 becomes rows 140..160, which lie past the
    // texture's 128 rows.
    const auto r = LandscapePaint::texelRect({0, 0, 0}, 512, 128, 10, 10, 20, 20);
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->X, 20);
    EXPECT_FLOAT_EQ(r->Y, 20);
    EXPECT_FLOAT_EQ(r->Y1, 40);
    EXPECT_FALSE(LandscapePaint::texelRect({0, 0, 0}, 512, 128, 10, 70, 20, 80).has_value())
        << "rows past the texture's height are off it";
}

// ---- painting offscreen ----------------------------------------------------------------------------

TEST_F(PaintTest, DefaultCreationGivesEveryChunkABlankTextureOfItsOwn)
{
    Landscape8& l = glLandscape(2, 1);
    l.CreateDynTextures();
    // With no arguments, the textures are 256 x 256 in the scene's default texture format.
    EXPECT_TRUE(logHas("LANDSCAPE MANAGING : Create dynamic textures 256 256 with format " +
                       std::to_string(engineState().scene.DefaultTextureFormat)));
    EXPECT_NE(chunkOf(l, 1).Texture, chunkOf(l, 2).Texture);
    for (int i = 1; i <= 2; ++i) {
        const TextureRecord& e = engineState().scene.TextureTable.at(size_t(chunkOf(l, i).Texture));
        EXPECT_EQ(e.Width, 256);
        EXPECT_EQ(e.Texture->Width(0), 256);
        EXPECT_TRUE(e.RenderToSurface != nullptr);
        // Texel (128, 128), in the middle of a fresh texture, is black: the new textures start
        // blank.
        near(chunkPixels(l, i), 128, 128, 0);
    }
    EXPECT_EQ(l.paintViewport().Width, 256);
    EXPECT_FLOAT_EQ(l.paintViewport().MaxZ, 1.0f);
    // No render target is left bound after creation, so the device draws on its back buffer again.
    EXPECT_EQ(gl->GetRenderTarget(), nullptr);
}

TEST_F(PaintTest, TwoStrokesOnOneChunkAreBothVisible)
{
    // Each pass builds a fresh landscape on the same GL device, first painting directly and then
    // through the memory-managed path.
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "memory-managed" : "direct");
        Landscape8& l = glLandscape(1, 1);
        int32_t w = 128, h = 128;
        l.CreateDynTextures(w, h, false, managed);
        EXPECT_EQ(l.state().PaintMemoryManaged, managed);
        // 128 texels on 256 units: half a texel a unit.
        l.DynDrawTexture(colour("red", kRed), 20, 20, 80, 80);
        // At half a texel per unit, red covers texels 10..40 on both axes and green covers columns
        // 70..110 and rows 50..100. Texel (25, 25) is red and (90, 75) is green, while (5, 5) and
        // (60, 110) fall outside both strokes.
        l.DynDrawTexture(colour("green", kGreen), 140, 100, 220, 200);
        const gfx::SurfaceData s = chunkPixels(l, 1);
        near(s, 25, 25, kRed);
        near(s, 90, 75, kGreen);
        near(s, 5, 5, 0);
        near(s, 60, 110, 0);
        // After the strokes the device is back on the back buffer, with the 128 x 96 viewport set
        // in SetUp.
        EXPECT_EQ(gl->GetRenderTarget(), nullptr);
        EXPECT_EQ(gl->GetViewport().Width, 128);
        EXPECT_EQ(gl->GetViewport().Height, 96);
    }
}

// Drawn from above, the chunk shows both halves of its painting.
TEST_F(PaintTest, APaintedChunkIsDrawnWithItsPainting)
{
    Landscape8& l = glLandscape(1, 1);
    l.CreateDynTextures();
    // Both strokes overrun the chunk edges, so each one covers a full half of the chunk, split at
    // x = 128.
    l.DynDrawTexture(colour("red", kRed), -10, -10, 128, 266);
    l.DynDrawTexture(colour("green", kGreen), 128, -10, 266, 266);
    MaterialFactory8 materials;
    const int16_t mat = materials.CreateMaterial("Lit");
    // An emissive white material shows the texture colours whatever the lighting.
    materials.SetEmissive(mat, 1, 1, 1, 1);
    l.SetMaterial(mat);
    const gfx::SurfaceData frame = frameFromAbove(gl, l);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
    const uint32_t left = scenetest::pixel(frame, 44, 48), right = scenetest::pixel(frame, 84, 48);
    // Either order of red and green is accepted, so the check holds whichever way the view maps
    // texture columns to screen columns.
    const bool redGreen = scenetest::near(left, kRed, 10) && scenetest::near(right, kGreen, 10);
    const bool greenRed = scenetest::near(left, kGreen, 10) && scenetest::near(right, kRed, 10);
    EXPECT_TRUE(redGreen || greenRed) << std::hex << left << " " << right;
    // The corner pixel lies off the chunk and keeps the cleared black.
    EXPECT_EQ(scenetest::pixel(frame, 2, 2), 0u);
}

TEST_F(PaintTest, AStrokeAcrossABorderLandsOnBothChunksAtTheirOwnOffsets)
{
    Landscape8& l = glLandscape(2, 1);
    l.CreateDynTextures();
    // The stroke spans x 240..272 across the border at 256. The west chunk gets texels 240..256
    // and the east chunk gets 0..16, both on rows 100..120.
    l.DynDrawTexture(colour("blue", kBlue), 240, 100, 272, 120);
    const gfx::SurfaceData west = chunkPixels(l, chunkAt(l, 0, 0)), east = chunkPixels(l, chunkAt(l, 256, 0));
    near(west, 250, 110, kBlue);
    near(west, 230, 110, 0);
    near(east, 10, 110, kBlue);
    near(east, 20, 110, 0);
}

TEST_F(PaintTest, MemoryManagedPaintingKeepsEachChunksOwnPainting)
{
    Landscape8& l = glLandscape(2, 1);
    int32_t w = 64, h = 64;
    // At 64 texels over 256 units, a texel is four units. Red at 20..60 covers texels 5..15 of
    // chunk a. Green at 160..200 inside chunk b covers texels 40..50.
    l.CreateDynTextures(w, h, false, true);
    const int a = chunkAt(l, 0, 0), b = chunkAt(l, 256, 0);
    near(chunkPixels(l, a), 10, 10, 0);
    l.DynDrawTexture(colour("red", kRed), 20, 20, 60, 60);
    l.DynDrawTexture(colour("green", kGreen), 256 + 160, 160, 256 + 200, 200);
    const gfx::SurfaceData sa = chunkPixels(l, a), sb = chunkPixels(l, b);
    near(sa, 10, 10, kRed);
    near(sa, 45, 45, 0);
    near(sb, 45, 45, kGreen);
    near(sb, 10, 10, 0); // A's stroke stays on A
    // The shared paint target takes the size requested for the dynamic textures.
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(l.state().PaintTargetSlot)).Width, 64);
}

TEST_F(PaintTest, KeepingTheOldTextureDrawsItUnderTheNewOne)
{
    Landscape8& l = glLandscape(1, 1);
    l.SetTexture(colour("green", kGreen));
    int32_t w = 128, h = 128;
    // Passing true copies the chunk's current green texture into the new 128-texel one, so even
    // the corner texels are green.
    l.CreateDynTextures(w, h, true);
    const gfx::SurfaceData s = chunkPixels(l, 1);
    near(s, 1, 1, kGreen);
    near(s, 126, 126, kGreen);
    // The old picture covers a larger texture whole.
    l.SetTexture(colour("blue", kBlue));
    w = h = 512;
    // Asking for 512 leaves w at 512, and the 128-texel blue picture is stretched over the whole
    // new texture.
    l.CreateDynTextures(w, h, true);
    ASSERT_EQ(w, 512);
    near(chunkPixels(l, 1), 500, 500, kBlue);
}

TEST_F(PaintTest, SavedTexturesAreBmpFilesThatLoadBack)
{
    Landscape8& l = glLandscape(2, 1);
    int32_t w = 64, h = 64;
    l.CreateDynTextures(w, h);
    const int a = chunkAt(l, 0, 0);
    // At four units a texel, x 0..64 and z 0..32 cover texels 0..16 and 0..8.
    l.DynDrawTexture(colour("red", kRed), 0, 0, 64, 32); // texels (0, 0)-(16, 8)
    const std::string base = folder() + "/land";
    l.SaveDynTexture(base);
    // Files are named base plus chunk number, so the two chunks give land1.bmp and land2.bmp, and
    // there is no land3.bmp.
    EXPECT_FALSE(std::filesystem::exists(base + "3.bmp"));
    const std::vector<uint8_t> bytes = readBytes(base + std::to_string(a) + ".bmp");
    // A 54-byte header is followed by 64 x 64 texels at three bytes each. Rows need no padding,
    // because 192 bytes is a multiple of 4.
    ASSERT_EQ(bytes.size(), 54u + 64u * 64u * 3u);
    const auto texel = [&](int x, int y) { // rows are stored bottom up
        // Texel row y sits at file row 63 - y; for example, y = 4 is file row 59. Each texel is
        // stored as blue, green, red.
        const size_t at = 54 + size_t(63 - y) * 64 * 3 + size_t(x) * 3;
        return (uint32_t(bytes.at(at + 2)) << 16) | (uint32_t(bytes.at(at + 1)) << 8) | bytes.at(at);
    };
    EXPECT_EQ(texel(4, 4), kRed);
    EXPECT_EQ(texel(4, 20), 0u);
    EXPECT_EQ(texel(30, 4), 0u);

    // New blank textures are created first, so the red texel seen afterwards can only come from
    // the loaded file.
    l.CreateDynTextures(w, h);
    near(chunkPixels(l, a), 4, 4, 0);
    l.LoadDynTexture(base, true);
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(engineState().scene.TextureTable.at(size_t(chunkOf(l, n).Texture)).Name, "DynTex" + std::to_string(n));
    near(chunkPixels(l, a), 4, 4, kRed);
    // Kept dynamic, the loaded textures take more paint.
    l.DynDrawTexture(colour("green", kGreen), 128, 128, 192, 192);
    near(chunkPixels(l, a), 40, 40, kGreen);
    near(chunkPixels(l, a), 4, 4, kRed);
}

// ---- spreading one texture -------------------------------------------------------------------------

TEST_F(PaintTest, ExpandTextureSpreadsOverExactlyItsCells)
{
    Landscape8& l = newLandscape();
    // Spreading texture 7 over cells 0..2 on both axes gives each chunk a third of it. The chunk
    // at origin (256, 0) is column 1, so its u runs from 1/3 to 2/3 and its v from 0 to 1/3.
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 3, 3, 0, 0);
    l.SetTexture(Texture8{2});
    l.ExpandTexture(Texture8{7}, 0, 0, 2, 2);
    const float third = 1.0f / 3.0f;
    for (int i = 1; i <= 9; ++i) {
        const LandscapeChunk& c = chunkOf(l, i);
        const float col = c.Origin.x / 256, row = c.Origin.z / 256;
        EXPECT_EQ(c.Texture, 7);
        const NormalVertex& first = c.Vertices.front();
        const NormalVertex& last = c.Vertices.at(size_t(c.VertsX * c.VertsZ - 1));
        EXPECT_NEAR(first.u, col * third, 1e-6);
        EXPECT_NEAR(last.u, (col + 1) * third, 1e-6);
        EXPECT_NEAR(first.v, row * third, 1e-6);
        EXPECT_NEAR(last.v, (row + 1) * third, 1e-6);
        // The vertex buffer holds the new coordinates.
        std::span<uint8_t> vb = c.VertexBuffer->Lock(0, 0);
        NormalVertex stored;
        ASSERT_GE(vb.size(), sizeof(NormalVertex) * size_t(c.VertexCount));
        std::memcpy(&stored, vb.data() + sizeof(NormalVertex) * size_t(c.VertexCount - 1), sizeof stored);
        c.VertexBuffer->Unlock();
        EXPECT_FLOAT_EQ(stored.u, last.u);
    }

    // One cell takes the whole texture; the others keep theirs.
    l.ExpandTexture(Texture8{8}, 1, 1, 1, 1);
    const LandscapeChunk& centre = chunkOf(l, chunkAt(l, 256, 256));
    EXPECT_EQ(centre.Texture, 8);
    EXPECT_FLOAT_EQ(centre.Vertices.front().u, 0);
    EXPECT_FLOAT_EQ(centre.Vertices.at(size_t(centre.VertsX - 1)).u, 1);
    EXPECT_EQ(chunkOf(l, chunkAt(l, 0, 0)).Texture, 7);
}

// ---- bad arguments and failures --------------------------------------------------------------------

TEST_F(PaintTest, BadArgumentsAreRefusedBeforeAnythingChanges)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
    l.SetTexture(Texture8{2});
    int32_t w = -1, h = 64;
    // A negative width is refused. So are a missing texture, and an ExpandTexture start cell past
    // its end cell on either axis. Each of these calls fails with a code.
    EXPECT_EQ(errorCode([&] { l.CreateDynTextures(w, h); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(errorCode([&] { l.DynDrawTexture(Texture8{}, 0, 0, 10, 10); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(errorCode([&] { l.ExpandTexture(Texture8{}, 0, 0, 1, 0); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(errorCode([&] { l.ExpandTexture(Texture8{3}, 1, 0, 0, 0); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(errorCode([&] { l.ExpandTexture(Texture8{3}, 0, 1, 0, 0); }), QX_ERR_INVALID_CALL);
    // Both chunks keep texture 2, and no texture was created, so the refusals changed nothing.
    EXPECT_EQ(chunkOf(l, 1).Texture, 2);
    EXPECT_EQ(chunkOf(l, 2).Texture, 2);
    EXPECT_TRUE(recorder->calls().empty() || recorder->callsStartingWith("CreateTexture").empty());

    // Even with a valid size, creation without a 3D device reports a missing object.
    engineState().device.Device3D.reset();
    w = 64;
    EXPECT_EQ(errorCode([&] { l.CreateDynTextures(w, h); }), QX_ERR_OBJECT_MISSING);
}

TEST_F(PaintTest, DirectPaintingOnATextureThatCannotTakeItFailsAndPutsTheDeviceBack)
{
    Landscape8& l = glLandscape(1, 1);
    const Texture8 plain = colour("green", kGreen);
    l.SetTexture(plain);
    // A plain loaded texture has no render surface, so direct painting fails, the render target
    // stays unbound and the green texels are untouched.
    EXPECT_EQ(errorCode([&] { l.DynDrawTexture(colour("red", kRed), 0, 0, 100, 100); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(gl->GetRenderTarget(), nullptr);
    near(chunkPixels(l, 1), 4, 4, kGreen);

    // Painting inside an open scene is the device's error; the device draws on the back buffer again.
    l.CreateDynTextures();
    // With a scene already open, the stroke throws, but the render target and the 128 x 96
    // viewport are still put back.
    gl->BeginScene();
    EXPECT_THROW(l.DynDrawTexture(colour("red", kRed), 0, 0, 100, 100), qx::Error);
    EXPECT_EQ(gl->GetRenderTarget(), nullptr);
    EXPECT_EQ(gl->GetViewport().Width, 128);
    gl->EndScene();
}

TEST_F(PaintTest, MissingFilesAndTexturesAreErrors)
{
    Landscape8& l = glLandscape(2, 1);
    int32_t w = 32, h = 32;
    l.CreateDynTextures(w, h);
    const std::string base = folder() + "/part";
    l.SaveDynTexture(base);
    // Removing chunk 2's file makes the load fail partway through, after chunk 1 has been loaded.
    std::filesystem::remove(base + "2.bmp");
    EXPECT_EQ(errorCode([&] { l.LoadDynTexture(base); }), QX_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(chunkOf(l, 1).Texture)).Name, "DynTex1")
        << "chunks loaded before the failure keep their textures";

    // A folder that does not exist fails the save, and the folder is not created.
    EXPECT_NE(errorCode([&] { l.SaveDynTexture(folder() + "/no/such/folder/x"); }), 0);
    EXPECT_FALSE(std::filesystem::exists(folder() + "/no"));
    // Slot 0 as chunk 2's texture also makes saving fail.
    l.state().Chunks[2].Texture = 0;
    EXPECT_NE(errorCode([&] { l.SaveDynTexture(base); }), 0);
}

TEST_F(PaintTest, WithoutChunksTheTargetIsStillMadeAndTheStatesStillReset)
{
    Landscape8& l = newLandscape();
    int32_t w = 64, h = 32;
    // With no terrain, the shared 64 x 32 target is still created and the memory-managed flag is
    // set.
    l.CreateDynTextures(w, h, false, true);
    EXPECT_TRUE(logHas("LANDSCAPE MANAGING : Create dynamic textures 64 32 with format"));
    EXPECT_TRUE(l.state().PaintMemoryManaged);
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(l.state().PaintTargetSlot)).Height, 32);
    recorder->clearCalls();
    l.DynDrawTexture(Texture8{3}, 0, 0, 10, 10, -1, true);
    const std::vector<std::string> expected = {"SetRenderState(15, 1)", "SetRenderState(7, 1)", "SetRenderState(14, 1)"};
    const auto& calls = recorder->calls();
    // Without chunks nothing is drawn. Exactly three render states are reset, and then the SetUp
    // viewport is put back.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), expected);
    EXPECT_EQ(calls[3].rfind("SetViewport(0, 0, 128, 96", 0), 0u) << calls[3];
}

TEST_F(PaintTest, MemoryManagedStrokeDrawsOnTheSharedTargetAndCopiesItBack)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    int32_t w = 64, h = 64;
    l.CreateDynTextures(w, h, false, true);
    recorder->clearCalls();
    l.DynDrawTexture(Texture8{3}, 0, 0, 10, 10);
    const auto& calls = recorder->calls();
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto draw = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
                          return c.rfind("DrawPrimitiveUP", 0) == 0;
                      }) - calls.begin();
    // On the shared target, the stroke runs in this order: bind the 64 x 64 target, open the
    // scene, draw, close the scene, unbind, then reset render state 14.
    EXPECT_LT(at("SetRenderTarget(64, 64)"), at("BeginScene()"));
    EXPECT_LT(at("BeginScene()"), draw);
    EXPECT_LT(draw, at("EndScene()"));
    EXPECT_LT(at("EndScene()"), at("SetRenderTarget(0)"));
    EXPECT_LT(at("SetRenderTarget(0)"), at("SetRenderState(14, 1)"));
}

} // namespace
} // namespace landtest
