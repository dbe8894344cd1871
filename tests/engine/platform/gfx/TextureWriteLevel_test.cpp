// A whole level written from the caller's rows: the same texels as through a lock, on the GL device (which
// takes the rows without a copy of its own) and on the recording device, rows of any pitch.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cstring>
#include <vector>

using namespace gfxtest;

namespace {

// 7 x 3 texels of distinct colours in rows of 9 texels, the last two of each row not the level's.
constexpr int32_t kWidth = 7, kHeight = 3, kRowTexels = 9;

std::vector<uint8_t> rows()
{
    std::vector<uint8_t> b;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kRowTexels; ++x) {
            const uint32_t v = x < kWidth ? 0x80000000u | uint32_t(x * 0x23) << 16 | uint32_t(y * 0x51) << 8 | 0x17u
                                          : 0xDEADBEEFu;
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        }
    return b;
}

TEST(TextureWriteLevel, TheLevelHoldsTheCallersRowsOnEitherDevice)
{
    const std::vector<uint8_t> b = rows();
    for (const bool gl : {true, false}) {
        SCOPED_TRACE(gl ? "GL" : "recording");
        DevicePtr dev = gl ? offscreenDevice(16, 16) : DevicePtr(std::make_shared<RecordingDevice>());
        TexturePtr t = dev->CreateTexture(kWidth, kHeight, 1, FMT_A8R8G8B8);
        t->WriteLevel(0, b, kRowTexels * 4);
        const SurfaceData s = t->ReadLevel(0);
        ASSERT_EQ(s.width, kWidth);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t want = 0;
                std::memcpy(&want, b.data() + size_t(y * kRowTexels + x) * 4, 4);
                EXPECT_EQ(pixel(s, x, y), want) << x << ", " << y;
            }
    }
}

TEST(TextureWriteLevel, RowsShortOfTheLevelAreRefusedOnTheGlDevice)
{
    std::vector<uint8_t> b = rows();
    DevicePtr dev = offscreenDevice(16, 16);
    TexturePtr t = dev->CreateTexture(kWidth, kHeight, 1, FMT_A8R8G8B8);
    const size_t need = size_t(kRowTexels * 4 * (kHeight - 1) + kWidth * 4);
    b.resize(need);
    EXPECT_NO_THROW(t->WriteLevel(0, b, kRowTexels * 4)) << "the last row ends at the level's last texel";
    b.resize(need - 1);
    EXPECT_THROW(t->WriteLevel(0, b, kRowTexels * 4), qx::Error);
    EXPECT_THROW(t->WriteLevel(0, rows(), kWidth * 4 - 4), qx::Error) << "a pitch shorter than a row";
    EXPECT_THROW(t->WriteLevel(1, rows(), kRowTexels * 4), qx::Error) << "no such level";
}

} // namespace
