// The gamma ramp on back buffers of every format: 16-bit channels are read as the display shows them.
#include "OverlayTestSupport.h"

#include "engine/overlay/GraphicEffect8.h"
#include "engine/overlay/ScreenEffects.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace overlaytest;

namespace {

// Bits of red, green and blue in a back-buffer format, and where they sit in a 16-bit pixel.
struct ChannelBits {
    std::array<int, 3> bits;
    std::array<int, 3> shift;
};

ChannelBits channelsOf(int32_t format)
{
    switch (format) {
    case FMT_R5G6B5: return {{5, 6, 5}, {11, 5, 0}};
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: return {{5, 5, 5}, {10, 5, 0}};
    case FMT_A4R4G4B4: return {{4, 4, 4}, {8, 4, 0}};
    default: return {{8, 8, 8}, {16, 8, 0}};
    }
}

// The stored red, green and blue of pixel (x, y).
std::array<uint32_t, 3> stored(const SurfaceData& s, int x, int y)
{
    const uint8_t* p = qxtest::pixelBytes(s, x, y);
    if (p == nullptr) return {};
    const uint32_t v = formatBytes(s.format) == 2 ? p[0] | (uint32_t(p[1]) << 8)
                                                  : p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    const ChannelBits c = channelsOf(s.format);
    std::array<uint32_t, 3> out{};
    for (size_t i = 0; i < 3; ++i) out[i] = (v >> c.shift[i]) & ((1u << c.bits[i]) - 1);
    return out;
}

// What the display shows for a stored channel value, from 0 to 255.
double shown(uint32_t value, int bits)
{
    return value * 255.0 / double((1u << bits) - 1);
}

// Greys, then colours whose channels differ.
constexpr uint32_t kColours[] = {0x202020, 0x404040, 0x808080, 0xC0C0C0, 0xF8FCF8, 0xFFFFFF, 0x40C080, 0xFF2060, 0x0890E0};

// The display value a channel takes through the ramp of ChangeGamma(gamma), as a real number.
double throughRamp(float gamma, double value)
{
    return std::min(255.0, double(gamma) * value * 255.0 / 256.0);
}

class GammaBackBuffer : public OverlayTest {
protected:
    // The frame cleared to a colour, then mapped through the ramp of ChangeGamma(gamma); each channel
    // checked against the ramp at what the display showed before.
    void checkRamp(int32_t format, float gamma, uint32_t colour)
    {
        clear(0xFF000000u | colour);
        const SurfaceData before = device->ReadBackBuffer();
        qx::GraphicEffect8().ChangeGamma(gamma);
        qx::ScreenEffects::ApplyGamma();
        const SurfaceData after = device->ReadBackBuffer();
        ASSERT_EQ(after.format, format);
        const ChannelBits bits = channelsOf(format);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{9, 5}, std::pair{4, 3}}) {
            const auto was = stored(before, x, y), is = stored(after, x, y);
            for (size_t i = 0; i < 3; ++i) {
                const int b = bits.bits[i];
                const double want = throughRamp(gamma, shown(was[i], b));
                const double got = shown(is[i], b);
                // Within one step of the channel (255 / (2^bits - 1)) of the curve.
                EXPECT_LT(std::abs(got - want), 255.0 / double((1u << b) - 1))
                    << "channel " << i << " at " << x << "," << y;
                // Gamma 1 takes one from an 8-bit value: less than a step of 4, 5 or 6 bits, so a value the
                // display shows at 64 or more stays as it was.
                if (gamma == 1.0f && b < 8 && shown(was[i], b) >= 64) {
                    EXPECT_EQ(is[i], was[i]) << "channel " << i;
                }
                if (gamma == 1.0f && b == 8) {
                    EXPECT_EQ(is[i], was[i] == 0 ? 0u : was[i] - 1) << "channel " << i;
                }
            }
        }
    }
};

TEST_F(GammaBackBuffer, EveryChannelFollowsTheRampOfWhatTheDisplayShows)
{
    for (int32_t format : {FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_X8R8G8B8}) {
        useGl(10, 6, format);
        for (float gamma : {1.0f, 0.5f, 1.7f})
            for (uint32_t colour : kColours) {
                SCOPED_TRACE("format " + std::to_string(format) + ", gamma " + std::to_string(gamma) + ", " + hex(colour));
                checkRamp(format, gamma, colour);
            }
    }
}

} // namespace
