// Textures and buffers outliving their device: drawn by a later device of the same platform or of another
// one (a new start after a display server was lost), with the texels and vertices they held, every mip level
// of a texture included.
#include "GfxTestSupport.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace gfxtest;

namespace adoptiontest {
namespace {

constexpr uint32_t black = 0xFF000000u, red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;

// What a client made on its first device: a 4 x 2 texture (left half red, right half green; bottom row blue
// at the last texel) and a quad over the left 48 x 32 pixels in a vertex and an index buffer.
struct Made {
    TexturePtr texture;
    VertexBufferPtr vertices;
    IndexBufferPtr indices;
};

// The 8 texels go in with one copy over both rows, which holds only while the level's pitch is 16
// bytes (4 texels of 4 bytes). The index buffer holds six 16-bit indices, 12 bytes, which make
// triangles 0, 1, 2 and 2, 1, 3 over the quad's corners.
Made makeOn(Device& dev)
{
    Made m;
    m.texture = dev.CreateTexture(4, 2, 1, FMT_A8R8G8B8);
    const uint32_t texels[8] = {red, red, green, green, red, red, green, blue};
    int32_t pitch = 0;
    std::memcpy(m.texture->LockRect(0, &pitch).data(), texels, sizeof texels);
    m.texture->UnlockRect(0);
    const std::vector<ScreenVertex> quad = {{0, 0, 0, 0.5f, 0xFFFFFFFFu, 0, 0, 0},
                                            {48, 0, 0, 0.5f, 0xFFFFFFFFu, 0, 1, 0},
                                            {0, 32, 0, 0.5f, 0xFFFFFFFFu, 0, 0, 1},
                                            {48, 32, 0, 0.5f, 0xFFFFFFFFu, 0, 1, 1}};
    m.vertices = dev.CreateVertexBuffer(static_cast<int32_t>(quad.size() * sizeof(ScreenVertex)), FVF_SCREENVERTEX);
    std::memcpy(m.vertices->Lock(0, 0).data(), quad.data(), quad.size() * sizeof(ScreenVertex));
    m.vertices->Unlock();
    m.indices = dev.CreateIndexBuffer(6 * 2, FMT_INDEX16);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(m.indices->Lock(0, 0).data(), idx, sizeof idx);
    m.indices->Unlock();
    return m;
}

// Culling is off so the two triangles are drawn whatever their winding. Point filtering keeps each
// texel a solid 12 x 16 pixel block (48 / 4 across, 32 / 2 down) with no blending between
// neighbours.
SurfaceData drawOn(Device& dev, const Made& m)
{
    dev.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, black, 1.0f, 0);
    dev.BeginScene();
    dev.SetRenderState(RS_LIGHTING, 0);
    dev.SetRenderState(RS_CULLMODE, CULL_NONE);
    dev.SetTexture(0, m.texture);
    dev.SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
    dev.SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
    dev.SetVertexShader(FVF_SCREENVERTEX);
    dev.SetStreamSource(0, m.vertices, sizeof(ScreenVertex));
    dev.SetIndices(m.indices, 0);
    dev.DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2);
    dev.EndScene();
    return dev.ReadBackBuffer();
}

// (6, 8) lies in texel column 0, row 0, red. (30, 8) lies in column 2 since 30 / 12 is 2.5, green.
// (42, 24) is column 3 of row 1, the blue texel. (52, 8) is right of x 48 and (20, 36) below y 32,
// both outside the quad and black.
void expectTheQuad(const SurfaceData& s)
{
    EXPECT_TRUE(near(pixel(s, 6, 8), red)) << hex(pixel(s, 6, 8));
    EXPECT_TRUE(near(pixel(s, 30, 8), green)) << hex(pixel(s, 30, 8));
    EXPECT_TRUE(near(pixel(s, 42, 24), blue)) << hex(pixel(s, 42, 24));
    EXPECT_TRUE(near(pixel(s, 52, 8), black)) << hex(pixel(s, 52, 8));
    EXPECT_TRUE(near(pixel(s, 20, 36), black)) << hex(pixel(s, 20, 36));
}

// The name becomes the test's suffix through the instantiation's name generator. samePlatform
// picks whether the later device comes from the first platform or a new one.
struct Later {
    const char* name;
    bool samePlatform;
};

class ResourceAdoption : public ::testing::TestWithParam<Later> {};

TEST_P(ResourceAdoption, WhatTheFirstDeviceMadeDrawsOnALaterOne)
{
    PlatformPtr first = Platform::create(true);
    Made made;
    {
        DevicePtr dev = first->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, params(64, 48, FMT_X8R8G8B8));
        made = makeOn(*dev);
        expectTheQuad(drawOn(*dev, made));
    }
    // The first device has already been destroyed with its scope, and the first platform handle is
    // dropped next. So the texture and buffers must stay drawable without either, though in the
    // same-platform case `later` still holds that platform.
    PlatformPtr later = GetParam().samePlatform ? first : Platform::create(true);
    first.reset();
    DevicePtr dev = later->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, params(64, 48, FMT_X8R8G8B8));
    expectTheQuad(drawOn(*dev, made));

    // Changed after the move, they show the change.
    const uint32_t texels[8] = {blue, blue, blue, blue, blue, blue, blue, blue};
    // The row pitch is passed explicitly, 16 bytes for 4 texels of 4 bytes. The next draw must
    // show the new texels, and ReadLevel must return the whole 32-byte level.
    made.texture->WriteLevel(0, {reinterpret_cast<const uint8_t*>(texels), sizeof texels}, 16);
    const SurfaceData s = drawOn(*dev, made);
    EXPECT_TRUE(near(pixel(s, 6, 8), blue)) << hex(pixel(s, 6, 8));
    EXPECT_EQ(made.texture->ReadLevel(0).bytes.size(), sizeof texels);
}

// A texel of a 64 x 32 texture's level: distinct along x, y and from level to level, in 16 or 32 bits.
uint32_t levelTexel(int32_t level, int32_t x, int32_t y, int32_t bytes)
{
    // For level 1 at (2, 3): red (14 + 59) & 255 = 73, green (39 + 5) = 44, blue (6 + 29) = 35,
    // giving 0x492C23. In 32 bits alpha is forced to 0xFF, so X8 and A8 formats compare alike. In
    // 16 bits, v ^ (v >> 8) masked to 16 bits gives 0x650F.
    const uint32_t v = uint32_t((x * 7 + level * 59) & 255) << 16 | uint32_t((y * 13 + level * 5) & 255) << 8 |
                       uint32_t((x * y + level * 29) & 255);
    return bytes == 2 ? (v ^ (v >> 8)) & 0xFFFFu : 0xFF000000u | v;
}

TEST_P(ResourceAdoption, EveryMipLevelKeepsItsOwnTexelsOnALaterDevice)
{
    for (const int32_t format : {FMT_X8R8G8B8, FMT_A8R8G8B8, FMT_R5G6B5}) {
        SCOPED_TRACE("format " + std::to_string(format));
        PlatformPtr first = Platform::create(true);
        TexturePtr t;
        {
            DevicePtr dev = first->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, params(64, 48, FMT_X8R8G8B8));
            // A level count of 0 asks for the full chain: widths 64 down to 1 give seven levels,
            // with heights 32 down to 1 staying at 1 for the last level.
            t = dev->CreateTexture(64, 32, 0, format);
            ASSERT_EQ(t->LevelCount(), 7);
            const int32_t bytes = formatBytes(format);
            for (int32_t l = 0; l < t->LevelCount(); ++l) {
                int32_t pitch = 0;
                const std::span<uint8_t> data = t->LockRect(l, &pitch);
                for (int32_t y = 0; y < t->Height(l); ++y)
                    for (int32_t x = 0; x < t->Width(l); ++x) {
                        const uint32_t v = levelTexel(l, x, y, bytes);
                        // Rows are placed at the pitch the lock returns, which may exceed width
                        // times bytes, and only `bytes` bytes of each value are written.
                        std::memcpy(data.data() + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytes), &v, size_t(bytes));
                    }
                t->UnlockRect(l);
            }
        }
        PlatformPtr later = GetParam().samePlatform ? first : Platform::create(true);
        first.reset();
        DevicePtr dev = later->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, params(64, 48, FMT_X8R8G8B8));
        dev->SetTexture(0, t);
        for (int32_t l = 0; l < t->LevelCount(); ++l) {
            const SurfaceData s = t->ReadLevel(l);
            ASSERT_EQ(s.width, std::max(1, 64 >> l));
            ASSERT_EQ(s.height, std::max(1, 32 >> l));
            int wrong = 0;
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t x = 0; x < s.width; ++x) {
                    const int32_t bytes = formatBytes(format);
                    uint32_t got = 0;
                    std::memcpy(&got, s.bytes.data() + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bytes),
                                size_t(bytes));
                    // Mismatches are counted rather than checked per texel, so a bad level fails
                    // once, with its number.
                    wrong += got != levelTexel(l, x, y, bytes) ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0) << "texels of level " << l << " not as written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, ResourceAdoption,
                         ::testing::Values(Later{"SamePlatform", true}, Later{"AnotherPlatform", false}),
                         [](const ::testing::TestParamInfo<Later>& p) { return std::string(p.param.name); });

} // namespace
} // namespace adoptiontest
