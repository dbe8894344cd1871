// The bump-environment stage pair: V8U8 textures, the bump matrix offsetting the next stage, the fixed path after it.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/GlBumpStage.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cstring>
#include <vector>

using namespace gfxtest;

namespace bumptest {
namespace {

// Checks the bump-environment stage pair on the offscreen device. Signed V8U8 textures must lock,
// read back and relock intact, and the bump matrix states must record and read back like any other
// stage state. GlBumpStage::findPair must choose which stage bumps, and the pair must produce the
// right pixels. The pixel tests share the BumpStage fixture: SetUp opens a scene and frame()
// closes it and reads it back. Between the two, each test sets up its stages, often through
// bumpPair, and then draws the full-screen quad from drawQuad. Stage 1 samples a gradient whose
// colour encodes the texel it came from, so a shift in the lookup shows directly as a change in
// red or green.
constexpr uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;

// Stage and render states take a uint32_t, so float states such as the bump matrix and the fog
// range pass their raw IEEE bit pattern; memcpy copies the bits without an aliasing cast, and
// bits(0.5f) is exactly what GetTextureStageState later returns.
uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// 64 x 64, cleared black, lighting off; the whole target covered by one screen quad with coordinates 0..1.
class BumpStage : public ::testing::Test {
protected:
    // Culling is off, so the strip's winding does not matter. The scene is left open: each test
    // must end it through frame() before reading, and must call BeginScene again before any
    // further draw.
    void SetUp() override
    {
        dev = offscreenDevice(64, 64);
        dev->SetRenderState(RS_LIGHTING, 0);
        dev->SetRenderState(RS_CULLMODE, CULL_NONE);
        dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, black, 1.0f, 0);
        dev->BeginScene();
    }

    // Ends the scene that SetUp began; EndScene with no open scene throws qx::Error, so this can
    // run only once per BeginScene.
    SurfaceData frame()
    {
        dev->EndScene();
        return dev->ReadBackBuffer();
    }

    // Texture coordinates run 0..1 across the 64 pixels, so pixel x samples near texel x of the
    // 64-wide gradient; colour is the vertex diffuse colour that the stages modulate.
    void drawQuad(uint32_t colour = white)
    {
        const ScreenVertex q[4] = {{0, 0, 0, 0.5f, colour, white, 0, 0},
                                   {64, 0, 0, 0.5f, colour, white, 1, 0},
                                   {0, 64, 0, 0.5f, colour, white, 0, 1},
                                   {64, 64, 0, 0.5f, colour, white, 1, 1}};
        dev->SetVertexShader(FVF_SCREENVERTEX);
        dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
    }

    // 64 x 64 texels whose red is 4 x column and green 4 x row.
    TexturePtr gradient()
    {
        TexturePtr t = dev->CreateTexture(64, 64, 1, FMT_X8R8G8B8);
        auto b = t->LockRect(0, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Alpha is forced opaque, and x * 4 peaks at 252, so each channel stays within its
                // byte; texel (16, 20), for example, is 0xFF405000.
                const uint32_t c = 0xFF000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 4) << 8);
                std::memcpy(b.data() + (y * 64 + x) * 4, &c, 4);
            }
        t->UnlockRect(0);
        return t;
    }

    // A bump map of one (du, dv) everywhere.
    TexturePtr flatBump(int8_t du, int8_t dv)
    {
        TexturePtr t = dev->CreateTexture(4, 4, 1, FMT_V8U8);
        int32_t pitch = 0;
        auto b = t->LockRect(0, &pitch);
        // Four texels of two bytes each with no padding, so the loop below can walk the whole
        // buffer as consecutive (du, dv) pairs.
        EXPECT_EQ(pitch, 8);
        for (size_t i = 0; i < b.size(); i += 2) {
            // Even bytes hold du and odd bytes hold dv, each a signed byte stored as its
            // two's-complement bit pattern.
            b[i] = static_cast<uint8_t>(du);
            b[i + 1] = static_cast<uint8_t>(dv);
        }
        t->UnlockRect(0);
        return t;
    }

    // Stage 0 bumps with the matrix, stage 1 modulates the gradient with the diffuse colour; both stages
    // read coordinate set 0.
    void bumpPair(TexturePtr bump, float m00, float m01, float m10, float m11)
    {
        dev->SetTexture(0, std::move(bump));
        dev->SetTextureStageState(0, TSS_BUMPENVMAT00, bits(m00));
        dev->SetTextureStageState(0, TSS_BUMPENVMAT01, bits(m01));
        dev->SetTextureStageState(0, TSS_BUMPENVMAT10, bits(m10));
        dev->SetTextureStageState(0, TSS_BUMPENVMAT11, bits(m11));
        // COLORARG1 names the bump texture, and COLORARG2 passes the current colour, which at
        // stage 0 is the diffuse colour, on to stage 1.
        dev->SetTextureStageState(0, TSS_COLOROP, TOP_BUMPENVMAP);
        dev->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        dev->SetTextureStageState(0, TSS_COLORARG2, TA_CURRENT);
        dev->SetTexture(1, gradient());
        dev->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
        dev->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
        dev->SetTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
        dev->SetTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
    }

    DevicePtr dev;
};

TEST(BumpFormat, V8U8TexturesHoldSignedPairsOnBothDevices)
{
    // V8U8 takes two bytes per texel and is refused as a back-buffer format. The loop repeats the
    // texture checks on both the GL device and the RecordingDevice, so both must keep the same
    // layout.
    EXPECT_EQ(formatBytes(FMT_V8U8), 2);
    EXPECT_FALSE(isBackBufferFormat(FMT_V8U8));
    const DevicePtr gl = offscreenDevice(16, 16);
    const auto recording = std::make_shared<RecordingDevice>();
    for (const DevicePtr& d : {gl, DevicePtr(recording)}) {
        TexturePtr t = d->CreateTexture(8, 2, 1, FMT_V8U8);
        EXPECT_EQ(t->Format(), FMT_V8U8);
        int32_t pitch = 0;
        auto b = t->LockRect(0, &pitch);
        ASSERT_EQ(pitch, 16);
        ASSERT_EQ(b.size(), 32u);
        // The values i * 8 - 127 run from -127 at i 0 to 121 at i 31, covering negative and
        // positive bytes, so a sign or offset error in either device would show.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(int8_t(int(i) * 8 - 127));
        t->UnlockRect(0);
        const SurfaceData back = t->ReadLevel(0);
        ASSERT_EQ(back.bytes.size(), 32u);
        for (size_t i = 0; i < back.bytes.size(); ++i) EXPECT_EQ(int8_t(back.bytes[i]), int(i) * 8 - 127) << i;
        // Read back and written again: a second lock sees the first one's bytes.
        auto again = t->LockRect(0, nullptr);
        EXPECT_EQ(int8_t(again[31]), 121);
        t->UnlockRect(0);
    }
    // A bump texture cannot become a render target: SetRenderTarget throws qx::Error.
    EXPECT_THROW(gl->SetRenderTarget(gl->CreateTexture(8, 8, 1, FMT_V8U8)), qx::Error);
}

TEST(BumpFormat, TheBumpStatesAreRecordedAndKeptLikeOtherStageStates)
{
    RecordingDevice rec;
    rec.SetTextureStageState(0, TSS_BUMPENVMAT01, bits(-0.04f));
    rec.SetTextureStageState(0, TSS_COLOROP, TOP_BUMPENVMAP);
    // The recorder logs state ids and values as plain numbers, so the matrix value appears as the
    // integer form of the float's bits.
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{"SetTextureStageState(0, 8, " + std::to_string(bits(-0.04f)) + ")",
                                                     "SetTextureStageState(0, 1, 22)"}));
    EXPECT_EQ(rec.GetTextureStageState(0, TSS_BUMPENVMAT01), bits(-0.04f));
    // States never set read back as 0, both on another stage of the recorder and on stage 2 of the
    // GL device.
    EXPECT_EQ(rec.GetTextureStageState(1, TSS_BUMPENVMAT00), 0u);
    const DevicePtr gl = offscreenDevice(16, 16);
    EXPECT_EQ(gl->GetTextureStageState(2, TSS_BUMPENVMAT11), 0u);
    gl->SetTextureStageState(2, TSS_BUMPENVMAT11, bits(0.5f));
    EXPECT_EQ(gl->GetTextureStageState(2, TSS_BUMPENVMAT11), bits(0.5f));
}

TEST(BumpFormat, APairIsTheFirstEnabledBumpStageWithAStageAfterIt)
{
    // StageStates holds one state array per stage; value-initialising it with {} zeroes every
    // state before COLOROP is set below.
    GlBumpStage::StageStates tss{};
    for (auto& s : tss) s[TSS_COLOROP] = TOP_DISABLE;
    tss[0][TSS_COLOROP] = TOP_MODULATE;
    // Stage 0 modulates, but with no bump stage anywhere there is no pair.
    EXPECT_EQ(GlBumpStage::findPair(tss, 8), -1);
    tss[1][TSS_COLOROP] = TOP_BUMPENVMAP;
    tss[2][TSS_COLOROP] = TOP_MODULATE;
    // Stage 1 bumps and stage 2 runs after it, so the pair starts at 1. The second argument is the
    // number of stages considered: with 2, stage 1 is the last and the result is -1.
    EXPECT_EQ(GlBumpStage::findPair(tss, 8), 1);
    EXPECT_EQ(GlBumpStage::findPair(tss, 2), -1) << "the last stage has nothing to perturb";
    tss[0][TSS_COLOROP] = TOP_DISABLE;
    EXPECT_EQ(GlBumpStage::findPair(tss, 8), -1) << "stages after a disabled one do not run";
}

// One parameter row holds the flat bump texel, the four matrix elements in the order M00, M01,
// M10, M11 that bumpPair takes, and the texel shift expected in stage 1's gradient lookup.
struct BumpCase {
    int8_t du, dv;
    float m00, m01, m10, m11;
    int shiftU, shiftV; // texels the lookup of stage 1 moves
};

class BumpOffsets : public BumpStage, public ::testing::WithParamInterface<BumpCase> {};

// du' = M00 du + M10 dv, dv' = M01 du + M11 dv; 127 is 1.0 and 0.125 of the 64-texel gradient is 8 texels.
TEST_P(BumpOffsets, TheMatrixTurnsTheTexelIntoTheNextStagesOffset)
{
    const BumpCase c = GetParam();
    bumpPair(flatBump(c.du, c.dv), c.m00, c.m01, c.m10, c.m11);
    drawQuad();
    const SurfaceData s = frame();
    // Every shift of up to 12 texels from these points still lands inside the 64-texel gradient,
    // e.g. 16 - 8 = 8 and 30 + 12 = 42.
    for (const auto& [x, y] : {std::pair{16, 20}, std::pair{30, 40}, std::pair{20, 24}}) {
        // For the last row, du = dv = 127, which is 1.0. Then du' = 0.125 + 0.0625 = 0.1875, or 12
        // of 64 texels, and dv' = -0.0625 + 0.125 = 0.0625, or 4 texels. The expected colour
        // applies the gradient's own formula at the shifted texel.
        const uint32_t expected = 0xFF000000u | (uint32_t((x + c.shiftU) * 4) << 16) | (uint32_t((y + c.shiftV) * 4) << 8);
        EXPECT_TRUE(near(pixel(s, x, y), expected, 2)) << x << "," << y << ": " << hex(pixel(s, x, y)) << " not "
                                                       << hex(expected);
    }
}

// The first row shows that a zero matrix discards even a full-scale texel. The -127 row checks
// negative offsets, and the rows with only dv set show that dv reaches u only through M10 and v
// only through M11.
INSTANTIATE_TEST_SUITE_P(Matrices, BumpOffsets,
                         ::testing::Values(BumpCase{127, 0, 0, 0, 0, 0, 0, 0}, BumpCase{127, 0, 0.125f, 0, 0, 0, 8, 0},
                                           BumpCase{-127, 0, 0.125f, 0, 0, 0, -8, 0},
                                           BumpCase{127, 0, 0, 0.125f, 0, 0, 0, 8},
                                           BumpCase{0, 127, 0.125f, 0, 0.0625f, 0, 4, 0},
                                           BumpCase{0, 127, 0, 0, 0, -0.125f, 0, -8},
                                           BumpCase{127, 127, 0.125f, -0.0625f, 0.0625f, 0.125f, 12, 4}));

TEST_F(BumpStage, TheBumpStageKeepsTheDiffuseColourForTheNextStage)
{
    // A zero bump and a zero matrix leave the lookup unmoved, so any change in the pixel comes
    // from what stage 0 passes on to stage 1.
    bumpPair(flatBump(0, 0), 0, 0, 0, 0);
    drawQuad(0xFF808080u);
    const SurfaceData s = frame();
    // Gradient (64, 80) at (16, 20), halved by the grey diffuse colour.
    EXPECT_TRUE(near(pixel(s, 16, 20), 0xFF202800u, 2)) << hex(pixel(s, 16, 20));
}

TEST_F(BumpStage, APairAfterAnOrdinaryStageBumpsTheStageAfterIt)
{
    // Stage 0 halves the diffuse colour with a grey texture; stages 1 and 2 are the pair.
    TexturePtr grey = dev->CreateTexture(1, 1, 1, FMT_X8R8G8B8);
    const uint32_t half = 0xFF808080u;
    std::memcpy(grey->LockRect(0, nullptr).data(), &half, 4);
    grey->UnlockRect(0);
    // Only the texture is set on stage 0, so its operation and arguments stay at the device
    // defaults, and the pair begins at stage 1.
    dev->SetTexture(0, grey);
    dev->SetTexture(1, flatBump(127, 0));
    dev->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
    // Only M00 is set and the other elements stay 0, so du 127 gives 0.125 x 64 = 8 texels along u
    // and none along v.
    dev->SetTextureStageState(1, TSS_BUMPENVMAT00, bits(0.125f));
    dev->SetTextureStageState(1, TSS_COLOROP, TOP_BUMPENVMAP);
    dev->SetTexture(2, gradient());
    dev->SetTextureStageState(2, TSS_TEXCOORDINDEX, 0);
    dev->SetTextureStageState(2, TSS_COLOROP, TOP_MODULATE);
    dev->SetTextureStageState(2, TSS_COLORARG1, TA_TEXTURE);
    dev->SetTextureStageState(2, TSS_COLORARG2, TA_CURRENT);
    drawQuad();
    const SurfaceData s = frame();
    // Gradient texel (24, 20) = (96, 80), halved.
    EXPECT_TRUE(near(pixel(s, 16, 20), 0xFF302800u, 2)) << hex(pixel(s, 16, 20));
}

TEST_F(BumpStage, DrawsAfterTheBumpPairAreFixedFunctionAgain)
{
    // The first draw shifts the lookup by 8 texels along u over the whole target. The state
    // changes after it must return the next draw to plain fixed-function texturing.
    bumpPair(flatBump(127, 0), 0.125f, 0, 0, 0);
    drawQuad();
    dev->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    dev->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    dev->SetTexture(0, gradient());
    // This 8 x 8 corner quad maps gradient texels 0..8, and the vertex format set by drawQuad
    // still holds. Pixel (4, 4) must therefore sample texel (4, 4), 4 x 4 = 16 or 0x10 in red and
    // green, with no bump shift left over.
    const ScreenVertex corner[4] = {{0, 0, 0, 0.5f, white, white, 0, 0},
                                    {8, 0, 0, 0.5f, white, white, 0.125f, 0},
                                    {0, 8, 0, 0.5f, white, white, 0, 0.125f},
                                    {8, 8, 0, 0.5f, white, white, 0.125f, 0.125f}};
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, corner, sizeof(ScreenVertex));
    // A raw copy ignores every stage.
    SurfaceData patch{2, 2, FMT_X8R8G8B8, 8, std::vector<uint8_t>(16, 0xFF)};
    dev->CopyToBackBuffer(patch, 60, 60);
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 4, 4), 0xFF101000u, 2)) << hex(pixel(s, 4, 4)); // unshifted texel (4, 4)
    // Pixel (30, 40) of the first draw reads texel (38, 40), i.e. 152 and 160 or 0x98 and 0xA0, so
    // the later corner draw left it untouched.
    EXPECT_TRUE(near(pixel(s, 30, 40), 0xFF98A000u, 2)) << hex(pixel(s, 30, 40)); // the bumped quad, 8 texels on
    EXPECT_TRUE(near(pixel(s, 61, 61), white, 0)) << hex(pixel(s, 61, 61));
}

TEST_F(BumpStage, FogStillAppliesToTheBumpedDraw)
{
    bumpPair(flatBump(0, 0), 0, 0, 0, 0);
    // Fog is enabled after bumpPair, so the bump pair and fog are both active in one draw. The
    // expected pure blue can only come from fog, because the gradient's blue is always 0.
    dev->SetRenderState(RS_FOGENABLE, 1);
    dev->SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
    dev->SetRenderState(RS_FOGCOLOR, 0xFF0000FFu);
    dev->SetRenderState(RS_FOGSTART, bits(0.0f));
    dev->SetRenderState(RS_FOGEND, bits(0.5f));
    dev->SetTransform(TS_PROJECTION, perspectiveFovLH(1.57075f, 1.0f, 1.0f, 100.0f));
    // A quad at depth 4, past the fog's end: all fog colour.
    const ColorVertex q[4] = {{-10, 10, 4, white, white, 0, 0, 0, 0},
                              {10, 10, 4, white, white, 1, 0, 0, 0},
                              {-10, -10, 4, white, white, 0, 1, 0, 0},
                              {10, -10, 4, white, white, 1, 1, 0, 0}};
    dev->SetVertexShader(FVF_COLORVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q, sizeof(ColorVertex));
    // frame() has already ended the scene, so the failure message reads the back buffer directly
    // rather than calling frame() again.
    EXPECT_TRUE(near(pixel(frame(), 32, 32), 0xFF0000FFu, 2)) << hex(pixel(dev->ReadBackBuffer(), 32, 32));
}

} // namespace
} // namespace bumptest
