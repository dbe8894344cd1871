// Point sprites scaled by distance as particles draw them: the sprite's side in pixels for a size and a distance.
#include "GfxTestSupport.h"

#include <algorithm>
#include <limits>

using namespace gfxtest;

namespace spritesize {

constexpr int kWidth = 272, kHeight = 600; // the scaling follows the viewport's height

// A particle's vertex: position, diffuse colour, one coordinate pair.
struct PointVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kPointFvf = FVF_XYZ | FVF_DIFFUSE | (1u << FVF_TEXCOUNT_SHIFT);

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Lit pixels' extent across and down, in pixels.
struct Extent {
    int across = 0, down = 0;
};

Extent litExtent(const SurfaceData& s)
{
    int left = s.width, right = -1, top = s.height, bottom = -1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            if ((pixel(s, x, y) & 0xFFFFFFu) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return {right - left + 1, bottom - top + 1};
}

// One white point sprite straight ahead at `distance`, with the states a particle system draws under:
// size `size` scaled by 1 / distance (scale factors 0, 0, 1), no smaller than 0, no larger than `largest`.
Extent spriteAt(float size, float distance, float largest = 64.0f)
{
    DevicePtr dev = offscreenDevice(kWidth, kHeight);
    dev->SetTransform(TS_PROJECTION, perspectiveFovLH(1.0f, float(kWidth) / float(kHeight), 1.0f, 10000.0f));
    dev->SetRenderState(RS_LIGHTING, 0);
    dev->SetRenderState(RS_POINTSPRITEENABLE, 1);
    dev->SetRenderState(RS_POINTSCALEENABLE, 1);
    dev->SetRenderState(RS_POINTSIZE, bits(size));
    dev->SetRenderState(RS_POINTSIZE_MIN, bits(0.0f));
    dev->SetRenderState(RS_POINTSIZE_MAX, bits(largest));
    dev->SetRenderState(RS_POINTSCALE_A, bits(0.0f));
    dev->SetRenderState(RS_POINTSCALE_B, bits(0.0f));
    dev->SetRenderState(RS_POINTSCALE_C, bits(1.0f));
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    dev->BeginScene();
    const PointVertex point{0, 0, distance, 0xFFFFFFFFu, 0, 0};
    VertexBufferPtr vb = dev->CreateVertexBuffer(sizeof point, kPointFvf);
    std::memcpy(vb->Lock(0, 0).data(), &point, sizeof point);
    vb->Unlock();
    dev->SetStreamSource(0, vb, sizeof point);
    dev->SetVertexShader(kPointFvf);
    dev->DrawPrimitive(PT_POINTLIST, 0, 1);
    dev->EndScene();
    return litExtent(dev->ReadBackBuffer());
}

struct SizeCase {
    float size, distance, largest;
    double pixels; // size x viewport height / distance, within [0, largest]
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << "size " << c.size << " at " << c.distance << " (largest " << c.largest << ")";
}

class SpriteSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SpriteSize, IsTheSizeScaledByTheViewportHeightOverTheDistance)
{
    const SizeCase c = GetParam();
    const Extent e = spriteAt(c.size, c.distance, c.largest);
    EXPECT_NEAR(e.across, c.pixels, 1.0);
    EXPECT_NEAR(e.down, c.pixels, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SpriteSize,
                         ::testing::Values(SizeCase{0.25f, 20, 64, 7.5}, SizeCase{0.25f, 40, 64, 3.75},
                                           SizeCase{0.3f, 20, 64, 9.0}, SizeCase{0.3f, 50, 64, 3.6},
                                           SizeCase{0.5f, 20, 64, 15.0}, SizeCase{0.5f, 40, 64, 7.5},
                                           SizeCase{0.75f, 20, 64, 22.5}, SizeCase{0.75f, 40, 64, 11.25},
                                           SizeCase{1.0f, 20, 64, 30.0}, SizeCase{1.0f, 40, 64, 15.0},
                                           SizeCase{1.5f, 20, 64, 45.0}, SizeCase{1.5f, 40, 64, 22.5},
                                           SizeCase{2.0f, 20, 64, 60.0}, SizeCase{2.0f, 40, 64, 30.0},
                                           // Larger than the largest sprite before scaling, within it after.
                                           SizeCase{80.0f, 1600, 64, 30.0}, SizeCase{400.0f, 8000, 64, 30.0},
                                           // The largest size bounds the scaled size.
                                           SizeCase{2.0f, 10, 64, 64.0}, SizeCase{0.5f, 10, 20, 20.0}));

} // namespace spritesize
