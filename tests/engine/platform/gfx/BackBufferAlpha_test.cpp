// A back buffer without alpha (X8R8G8B8) reads as opaque whatever was drawn or copied into it: blending by the
// destination's alpha sees 1, and its pixels read back with alpha 255; texture targets keep their own alpha, and
// an X8R8G8B8 texture reads as opaque whatever its padding bytes hold: sampled, drawn into and read back.
#include "GfxTestSupport.h"

#include <cstring>
#include <span>
#include <vector>

using namespace gfxtest;

namespace backbufferalpha {

// A quad over the whole 32 x 32 target in one colour, its texture coordinates over the whole texture.
void fill(Device& d, uint32_t argb)
{
    const float e = 32 - 0.5f, o = -0.5f;
    const std::vector<ScreenVertex> v = {{o, o, 0.5f, 1, argb, 0, 0, 0}, {e, o, 0.5f, 1, argb, 0, 1, 0},
                                         {o, e, 0.5f, 1, argb, 0, 0, 1}, {e, e, 0.5f, 1, argb, 0, 1, 1}};
    d.SetVertexShader(FVF_SCREENVERTEX);
    d.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(ScreenVertex));
}

// Draws `first` unblended, then `second` blended as src x DESTALPHA + dest x INVDESTALPHA: with an opaque
// destination the second colour replaces the first.
uint32_t blendOverDestinationAlpha(Device& d, uint32_t first, uint32_t second)
{
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetRenderState(RS_ZENABLE, 0);
    d.SetRenderState(RS_ALPHABLENDENABLE, 0);
    fill(d, first);
    d.SetRenderState(RS_ALPHABLENDENABLE, 1);
    d.SetRenderState(RS_SRCBLEND, BLEND_DESTALPHA);
    d.SetRenderState(RS_DESTBLEND, BLEND_INVDESTALPHA);
    fill(d, second);
    d.SetRenderState(RS_ALPHABLENDENABLE, 0);
    return pixel(d.ReadBackBuffer(), 16, 16);
}

TEST(BackBufferAlpha, DrawnClearedAndCopiedAlphaNeverReachesTheBackBuffer)
{
    const DevicePtr d = offscreenDevice(32, 32, FMT_X8R8G8B8);
    d->Clear(CLEAR_TARGET, 0x00102030u, 1.0f, 0);
    EXPECT_EQ(pixel(d->ReadBackBuffer(), 3, 5), 0xFF102030u);
    EXPECT_EQ(d->ReadBackBuffer().bytes[3], 0xFF);
    EXPECT_EQ(blendOverDestinationAlpha(*d, 0x20406080u, 0xFFC08040u), 0xFFC08040u);
    // Pixels copied in with alpha 0 read back opaque and blend as opaque.
    SurfaceData s;
    s.width = s.height = 32;
    s.format = FMT_X8R8G8B8;
    s.pitch = 128;
    s.bytes.assign(32 * 128, 0);
    for (size_t i = 0; i < s.bytes.size(); i += 4) s.bytes[i + 1] = 0x70; // green, alpha 0
    d->CopyToBackBuffer(s, 0, 0);
    EXPECT_EQ(pixel(d->ReadBackBuffer(), 16, 16), 0xFF007000u);
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(RS_SRCBLEND, BLEND_DESTALPHA);
    d->SetRenderState(RS_DESTBLEND, BLEND_INVDESTALPHA);
    fill(*d, 0xFF0000C0u);
    EXPECT_EQ(pixel(d->ReadBackBuffer(), 16, 16), 0xFF0000C0u);
}

TEST(BackBufferAlpha, ABackBufferWithAlphaAndATextureTargetKeepTheirs)
{
    const DevicePtr d = offscreenDevice(32, 32, FMT_A8R8G8B8);
    d->Clear(CLEAR_TARGET, 0x00000000u, 1.0f, 0);
    // Destination alpha 0x80 after the first fill: the second colour goes half over the first.
    const uint32_t mixed = blendOverDestinationAlpha(*d, 0x80000000u, 0xFFFE0000u);
    EXPECT_TRUE(near(mixed, 0xFF7F0000u, 2)) << hex(mixed);

    const DevicePtr x = offscreenDevice(32, 32, FMT_X8R8G8B8);
    TexturePtr target = x->CreateTexture(32, 32, 1, FMT_A8R8G8B8);
    x->SetRenderTarget(target);
    x->Clear(CLEAR_TARGET, 0x00000000u, 1.0f, 0);
    x->SetRenderState(RS_LIGHTING, 0);
    x->SetRenderState(RS_ZENABLE, 0);
    fill(*x, 0x40336699u);
    x->SetRenderTarget(nullptr);
    const SurfaceData level = target->ReadLevel(0);
    EXPECT_EQ(pixel(level, 16, 16), 0x40336699u);
}

// 32 x 32 texels of one colour whose fourth byte (the padding of X8R8G8B8) is 0.
void writePaddingZero(Texture& t, uint32_t rgb)
{
    int32_t pitch = 0;
    const std::span<uint8_t> bytes = t.LockRect(0, &pitch);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const uint32_t v = rgb & 0xFFFFFFu;
        std::memcpy(bytes.data() + i, &v, 4);
    }
    t.UnlockRect(0);
}

TEST(BackBufferAlpha, AnX8R8G8B8TextureReadsAsOpaqueWhateverItsPaddingHolds)
{
    const DevicePtr d = offscreenDevice(32, 32, FMT_A8R8G8B8);
    TexturePtr t = d->CreateTexture(32, 32, 1, FMT_X8R8G8B8);
    writePaddingZero(*t, 0x336699u);
    EXPECT_EQ(t->ReadLevel(0).bytes[3], 0xFF) << "read back";

    // Sampled: its alpha is 1, so blending by the source's alpha puts its colour over the background.
    d->Clear(CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_ZENABLE, 0);
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    d->SetTexture(0, t);
    d->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    fill(*d, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(d->ReadBackBuffer(), 16, 16) & 0xFFFFFFu, 0x336699u) << "sampled";
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);

    // Drawn into, after a client wrote its padding and when never written: the destination's alpha is 1.
    TexturePtr unwritten = d->CreateTexture(32, 32, 1, FMT_X8R8G8B8);
    for (const TexturePtr& target : {t, unwritten}) {
        d->SetRenderTarget(target);
        blendOverDestinationAlpha(*d, 0x20406080u, 0xFFC08040u);
        d->SetRenderTarget(nullptr);
        const SurfaceData level = target->ReadLevel(0);
        EXPECT_EQ(pixel(level, 16, 16) & 0xFFFFFFu, 0xC08040u) << "drawn into";
        EXPECT_EQ(level.bytes[3], 0xFF);
    }
}

} // namespace backbufferalpha
