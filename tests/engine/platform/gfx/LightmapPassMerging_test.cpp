// A texture pass and its lightmap pass (blended DESTCOLOR x ZERO) over the same draws, drawn by the GL device
// as one multitextured pass: the pixels are those of the two passes drawn one after the other, byte for byte.
#include "GfxTestSupport.h"

#include "engine/platform/gfx/GlDevice.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace gfxtest;

namespace lightmapmerging {

GlDevice& gl(const DevicePtr& d)
{
    return dynamic_cast<GlDevice&>(*d);
}

// Pre-transformed, with a colour and two coordinate sets.
struct TwoSetVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u0, v0, u1, v1;
};
constexpr uint32_t kTwoSetFvf = FVF_XYZRHW | FVF_DIFFUSE | 0x200;

TexturePtr texture(Device& d, int32_t w, int32_t h, int32_t levels, const std::function<uint32_t(int, int)>& argb)
{
    TexturePtr t = d.CreateTexture(w, h, levels, FMT_A8R8G8B8);
    for (int32_t level = 0; level < t->LevelCount(); ++level) {
        int32_t pitch = 0;
        auto bytes = t->LockRect(level, &pitch);
        for (int32_t y = 0; y < t->Height(level); ++y)
            for (int32_t x = 0; x < t->Width(level); ++x) {
                const uint32_t c = argb(x << level, y << level) ^ uint32_t(level * 0x00102030);
                std::memcpy(bytes.data() + y * pitch + x * 4, &c, 4);
            }
        t->UnlockRect(level);
    }
    return t;
}

VertexBufferPtr buffer(Device& d, const std::vector<TwoSetVertex>& v)
{
    VertexBufferPtr vb = d.CreateVertexBuffer(int32_t(v.size() * sizeof(TwoSetVertex)), kTwoSetFvf);
    std::memcpy(vb->Lock(0, 0).data(), v.data(), v.size() * sizeof(TwoSetVertex));
    vb->Unlock();
    return vb;
}

// A quad of two triangles (a list) over the pixels [x0, x1) x [y0, y1) at depth z, its corners' colours
// given, the first coordinate set spanning [0, s0] and the second [0, s1].
std::vector<TwoSetVertex> quad(float x0, float y0, float x1, float y1, float z, const std::array<uint32_t, 4>& c,
                               float s0 = 1, float s1 = 1)
{
    const TwoSetVertex a{x0 - 0.5f, y0 - 0.5f, z, 1, c[0], 0, 0, 0, 0}, b{x1 - 0.5f, y0 - 0.5f, z, 1, c[1], s0, 0, s1, 0},
        e{x0 - 0.5f, y1 - 0.5f, z, 1, c[2], 0, s0, 0, s1}, f{x1 - 0.5f, y1 - 0.5f, z, 1, c[3], s0, s0, s1, s1};
    return {a, b, e, e, b, f};
}

// The two passes as a level draws them: the texture pass under its textures (blending off), then the
// lightmap pass over the listed draws, with the second coordinate set and the lightmap textures.
struct Pass {
    VertexBufferPtr vertices;
    int32_t first = 0, triangles = 2;
    TexturePtr base, lightmap; // no lightmap: drawn in the texture pass only
};

void drawPasses(Device& d, const std::vector<Pass>& draws, const std::vector<size_t>& lightmapOrder)
{
    d.SetVertexShader(kTwoSetFvf);
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetRenderState(RS_ALPHABLENDENABLE, 0);
    d.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
    for (const Pass& p : draws) {
        d.SetTexture(0, p.base);
        d.SetStreamSource(0, p.vertices, sizeof(TwoSetVertex));
        d.DrawPrimitive(PT_TRIANGLELIST, p.first, p.triangles);
    }
    d.SetTextureStageState(0, TSS_TEXCOORDINDEX, 1);
    d.SetRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
    d.SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    d.SetRenderState(RS_ALPHABLENDENABLE, 1);
    for (const size_t k : lightmapOrder) {
        const Pass& p = draws[k];
        d.SetTexture(0, p.lightmap);
        d.SetStreamSource(0, p.vertices, sizeof(TwoSetVertex));
        d.DrawPrimitive(PT_TRIANGLELIST, p.first, p.triangles);
    }
    d.SetRenderState(RS_ALPHABLENDENABLE, 0);
    d.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
}

// Where two pictures differ first, for the failure message.
std::string firstDifference(const SurfaceData& a, const SurfaceData& b)
{
    int count = 0;
    std::string first;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (pixel(a, x, y) != pixel(b, x, y)) {
                if (count++ < 8) first += " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + hex(pixel(a, x, y)) + " against " + hex(pixel(b, x, y));
            }
    return std::to_string(count) + " pixels differ;" + first;
}

// The picture of scene(d) with merging on, and the same with every call going to GL as it comes; and how
// many GL draws each took.
struct Pictures {
    SurfaceData merged, asTheyCame;
    int64_t mergedDraws = 0, asTheyCameDraws = 0;
};
Pictures drawBothWays(const DevicePtr& d, const std::function<void(Device&)>& scene)
{
    Pictures p;
    for (const bool merging : {true, false}) {
        gl(d).setDrawMerging(merging);
        d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF406080u, 1.0f, 0);
        const int64_t before = gl(d).glDrawCount();
        scene(*d);
        (merging ? p.merged : p.asTheyCame) = d->ReadBackBuffer();
        (merging ? p.mergedDraws : p.asTheyCameDraws) = gl(d).glDrawCount() - before;
    }
    gl(d).setDrawMerging(true);
    return p;
}

// Every 8-bit value of the texture pass against every value of the lightmap pass, in all channels, under
// white and under interpolated vertex colours, into back buffers with and without alpha.
TEST(LightmapPassMerging, EveryPairOfValuesGivesTheTwoPassPicture)
{
    for (const int32_t format : {FMT_X8R8G8B8, FMT_A8R8G8B8}) {
        const DevicePtr d = offscreenDevice(256, 256, format);
        d->SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
        d->SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
        const TexturePtr base = texture(*d, 256, 256, 1, [](int x, int y) {
            return uint32_t((x + y) & 255) << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x * 7) & 255);
        });
        const TexturePtr light = texture(*d, 256, 256, 1, [](int x, int y) {
            return uint32_t(255 - y) << 24 | uint32_t(y) << 16 | uint32_t(x) << 8 | uint32_t((y * 3 + x) & 255);
        });
        for (const std::array<uint32_t, 4> colours :
             {std::array<uint32_t, 4>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
              std::array<uint32_t, 4>{0xFFFFFFFFu, 0xC0806040u, 0x80A0E0FFu, 0x10302010u}}) {
            const VertexBufferPtr vb = buffer(*d, quad(0, 0, 256, 256, 0.5f, colours));
            const Pictures p = drawBothWays(d, [&](Device& dev) { drawPasses(dev, {{vb, 0, 2, base, light}}, {0}); });
            EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame) << "format " << format << " colour " << hex(colours[3]);
            EXPECT_EQ(p.mergedDraws, 1);
            EXPECT_EQ(p.asTheyCameDraws, 2);
        }
    }
}

// Quads overlapping in depth, drawn far to near and near to far, under filtered and mipmapped textures of
// several sizes, some without a lightmap, one lightmap pass drawing its quads in another grouping.
TEST(LightmapPassMerging, OverlappingDrawsFilteredTexturesAndDrawsWithoutALightmap)
{
    const DevicePtr d = offscreenDevice(160, 120);
    d->SetTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    d->SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
    d->SetTextureStageState(0, TSS_MIPFILTER, TEXF_POINT);
    const auto pattern = [](uint32_t k) {
        return [k](int x, int y) { return 0xFF000000u | uint32_t((x * 37 + y * 11 + k) & 255) << 16 |
                                          uint32_t((x * 5 + y * 29 + 2 * k) & 255) << 8 | uint32_t((x ^ y) * 3 + k) % 256; };
    };
    const TexturePtr wall = texture(*d, 64, 32, 0, pattern(1)), floor = texture(*d, 16, 16, 0, pattern(90));
    const TexturePtr lightA = texture(*d, 8, 8, 1, pattern(40)), lightB = texture(*d, 4, 16, 1, pattern(200));
    const std::array<uint32_t, 4> plain{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::vector<TwoSetVertex> v;
    for (int i = 0; i < 6; ++i) {
        const auto q = quad(float(10 + 17 * i), float(5 + 9 * i), float(70 + 13 * i), float(60 + 8 * i),
                            i % 2 ? 0.3f + 0.05f * float(i) : 0.7f - 0.05f * float(i), plain, 2.5f + float(i), 0.8f);
        v.insert(v.end(), q.begin(), q.end());
    }
    const VertexBufferPtr vb = buffer(*d, v);
    const std::vector<Pass> draws = {{vb, 0, 2, wall, lightA},   {vb, 6, 2, wall, lightB},  {vb, 12, 2, wall, nullptr},
                                     {vb, 18, 2, floor, lightB}, {vb, 24, 2, floor, lightA}, {vb, 30, 2, nullptr, lightA}};
    const Pictures p = drawBothWays(d, [&](Device& dev) { drawPasses(dev, draws, {0, 1, 3, 4, 5}); });
    EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame);
    EXPECT_LT(p.mergedDraws, p.asTheyCameDraws);
}

// The other order, as Half-Life levels draw: the lightmaps first (second coordinate set, clamped), then the
// textures (first set, repeated) multiplied in as ZERO x SRCCOLOR; the two passes address differently.
TEST(LightmapPassMerging, LightmapsFirstAndTexturesMultipliedInWithOtherAddressing)
{
    const DevicePtr d = offscreenDevice(120, 90);
    d->SetTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    d->SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
    const TexturePtr light = texture(*d, 8, 4, 1, [](int x, int y) { return 0xFF000000u | uint32_t(60 + x * 25) << 16 | uint32_t(200 - y * 40) << 8 | 0x90u; });
    const TexturePtr wall = texture(*d, 16, 16, 0, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 15) << 8 | uint32_t((x ^ y) * 16); });
    const std::array<uint32_t, 4> plain{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::vector<TwoSetVertex> v = quad(3, 2, 80, 70, 0.4f, plain, 2.7f, 1.4f);
    const auto q2 = quad(40, 20, 117, 88, 0.6f, plain, 3.3f, 1.2f);
    v.insert(v.end(), q2.begin(), q2.end());
    const VertexBufferPtr vb = buffer(*d, v);
    const auto passes = [&](Device& dev) {
        dev.SetVertexShader(kTwoSetFvf);
        dev.SetRenderState(RS_LIGHTING, 0);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 0);
        dev.SetStreamSource(0, vb, sizeof(TwoSetVertex));
        dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 1);
        dev.SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
        dev.SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_CLAMP);
        dev.SetTexture(0, light);
        dev.DrawPrimitive(PT_TRIANGLELIST, 0, 2);
        dev.DrawPrimitive(PT_TRIANGLELIST, 6, 2);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
        dev.SetRenderState(RS_SRCBLEND, BLEND_ZERO);
        dev.SetRenderState(RS_DESTBLEND, BLEND_SRCCOLOR);
        dev.SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_WRAP);
        dev.SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_WRAP);
        dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        dev.SetTexture(0, wall);
        dev.DrawPrimitive(PT_TRIANGLELIST, 0, 2);
        dev.DrawPrimitive(PT_TRIANGLELIST, 6, 2);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 0);
    };
    const Pictures p = drawBothWays(d, passes);
    EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame);
    EXPECT_EQ(p.mergedDraws, 1);
    EXPECT_EQ(p.asTheyCameDraws, 4);
}

// A lightmap pass that draws in another order than the texture pass, or draws other vertices, is not the
// second pass of the same draws: both passes are drawn as they came.
TEST(LightmapPassMerging, ALightmapPassOverOtherDrawsIsDrawnAsItCame)
{
    const DevicePtr d = offscreenDevice(96, 64);
    const TexturePtr base = texture(*d, 8, 8, 1, [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30); });
    const TexturePtr light = texture(*d, 8, 8, 1, [](int x, int y) { return 0xFF808080u + uint32_t(x + y); });
    const std::array<uint32_t, 4> plain{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::vector<TwoSetVertex> v = quad(0, 0, 60, 50, 0.5f, plain);
    const auto q2 = quad(30, 10, 96, 64, 0.5f, plain); // the same depth: the order of the passes shows
    v.insert(v.end(), q2.begin(), q2.end());
    const VertexBufferPtr vb = buffer(*d, v);
    const std::vector<Pass> draws = {{vb, 0, 2, base, light}, {vb, 6, 2, base, light}};
    for (const std::vector<size_t>& order : {std::vector<size_t>{1, 0}, std::vector<size_t>{0, 0}}) {
        const Pictures p = drawBothWays(d, [&](Device& dev) { drawPasses(dev, draws, order); });
        EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame);
    }
    // The vertices of the lightmap pass differ from the texture pass's (one triangle less).
    const Pictures p = drawBothWays(d, [&](Device& dev) {
        drawPasses(dev, {{vb, 0, 2, base, nullptr}}, {});
        dev.SetRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
        dev.SetRenderState(RS_DESTBLEND, BLEND_ZERO);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
        dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 1);
        dev.SetTexture(0, light);
        dev.DrawPrimitive(PT_TRIANGLELIST, 0, 1);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 0);
    });
    EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame);
}

// States under which one pass cannot give the two passes' picture leave the passes as they came: fog, alpha
// test, a depth test that refuses equal depths, no depth writes. Each change on a device of its own, so that
// one change does not keep the passes apart for the next.
TEST(LightmapPassMerging, StatesThatChangeThePictureKeepTwoPasses)
{
    const std::vector<std::function<void(Device&)>> changes = {
        [](Device& dev) {
            dev.SetRenderState(RS_FOGENABLE, 1);
            dev.SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
            dev.SetRenderState(RS_FOGCOLOR, 0xFF00FF00u);
        },
        [](Device& dev) {
            dev.SetRenderState(RS_ALPHATESTENABLE, 1);
            dev.SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
            dev.SetRenderState(RS_ALPHAREF, 0x80);
        },
        [](Device& dev) { dev.SetRenderState(RS_ZFUNC, CMP_LESS); },
        [](Device& dev) { dev.SetRenderState(RS_ZWRITEENABLE, 0); }};
    for (size_t k = 0; k < changes.size(); ++k) {
        const DevicePtr d = offscreenDevice(64, 64);
        const TexturePtr base = texture(*d, 8, 8, 1, [](int x, int y) { return uint32_t(x * 32) << 24 | 0xC08040u | uint32_t(y * 20) << 8; });
        const TexturePtr light = texture(*d, 8, 8, 1, [](int x, int y) { return 0xFF6090C0u ^ uint32_t(x * 8 + y); });
        const std::array<uint32_t, 4> colours{0xFFFFFFFFu, 0xFF80C0FFu, 0xFFFF8040u, 0xFF404040u};
        const VertexBufferPtr vb = buffer(*d, quad(4, 4, 60, 60, 0.4f, colours));
        const Pictures p = drawBothWays(d, [&](Device& dev) {
            changes[k](dev);
            drawPasses(dev, {{vb, 0, 2, base, light}}, {0});
        });
        EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame) << "change " << k;
        EXPECT_EQ(p.mergedDraws, 2) << "change " << k;
    }
}

// Draws of one texture pass under one texture but their own addressing (repeated, then clamped) keep it in the
// merged pass; and a second pair of passes after the first, over draws the first covers in part.
TEST(LightmapPassMerging, EachDrawKeepsItsAddressingAndASecondPairFollowsTheFirst)
{
    const DevicePtr d = offscreenDevice(128, 72);
    const TexturePtr base = texture(*d, 8, 4, 1, [](int x, int y) { return 0xFF000000u | uint32_t(x * 31) << 16 | uint32_t(y * 60) << 8 | uint32_t(x ^ y) * 20; });
    const TexturePtr other = texture(*d, 4, 8, 1, [](int x, int y) { return 0xFF102030u + (uint32_t(x * 50) << 8) + uint32_t(y * 25); });
    const TexturePtr light = texture(*d, 4, 4, 1, [](int x, int y) { return 0xFF80A0C0u ^ uint32_t(x * 9 + y * 33); });
    const std::array<uint32_t, 4> plain{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::vector<TwoSetVertex> v = quad(2, 2, 62, 50, 0.5f, plain, 2.5f, 1.0f);
    for (const auto& q : {quad(66, 2, 126, 50, 0.5f, plain, 2.5f, 1.0f), quad(30, 20, 100, 70, 0.3f, plain, 1.5f, 2.0f)})
        v.insert(v.end(), q.begin(), q.end());
    const VertexBufferPtr vb = buffer(*d, v);
    const auto passes = [&](Device& dev) {
        dev.SetVertexShader(kTwoSetFvf);
        dev.SetRenderState(RS_LIGHTING, 0);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 0);
        dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        dev.SetStreamSource(0, vb, sizeof(TwoSetVertex));
        dev.SetTexture(0, base);
        for (const uint32_t address : {TADDRESS_WRAP, TADDRESS_CLAMP}) {
            dev.SetTextureStageState(0, TSS_ADDRESSU, address);
            dev.SetTextureStageState(0, TSS_ADDRESSV, address);
            dev.DrawPrimitive(PT_TRIANGLELIST, address == TADDRESS_WRAP ? 0 : 6, 2);
        }
        dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 1);
        dev.SetRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
        dev.SetRenderState(RS_DESTBLEND, BLEND_ZERO);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
        dev.SetTexture(0, light);
        dev.DrawPrimitive(PT_TRIANGLELIST, 0, 2);
        dev.DrawPrimitive(PT_TRIANGLELIST, 6, 2);
        dev.SetRenderState(RS_ALPHABLENDENABLE, 0);
        dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        dev.SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_WRAP);
        dev.SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_WRAP);
        drawPasses(dev, {{vb, 12, 2, other, light}}, {0});
    };
    const Pictures p = drawBothWays(d, passes);
    EXPECT_TRUE(p.merged.bytes == p.asTheyCame.bytes) << firstDifference(p.merged, p.asTheyCame);
    EXPECT_LT(p.mergedDraws, p.asTheyCameDraws);
}

} // namespace lightmapmerging
