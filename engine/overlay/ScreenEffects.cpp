// The frame end's gamma step: the gamma ramp applied to our own frame.
#include "engine/overlay/ScreenEffects.h"

#include "engine/core/EngineState.h"
#include "engine/overlay/BackgroundImage.h"
#include "engine/overlay/OverlayAccess.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qx::ScreenEffects {

namespace {

// Where one channel sits in a 16-bit pixel; no bits for a channel the format does not store.
struct Channel {
    int shift = 0;
    int bits = 0;
};

struct Layout {
    Channel r, g, b, a;
};

Layout layoutOf(int32_t format)
{
    switch (format) {
    case gfx::FMT_R5G6B5: return {{11, 5}, {5, 6}, {0, 5}, {}};
    case gfx::FMT_A1R5G5B5: return {{10, 5}, {5, 5}, {0, 5}, {15, 1}};
    case gfx::FMT_A4R4G4B4: return {{8, 4}, {4, 4}, {0, 4}, {12, 4}};
    default: return {{10, 5}, {5, 5}, {0, 5}, {}}; // X1R5G5B5
    }
}

// A channel widened to eight bits as a display shows it: its bits repeated below themselves, so that
// its largest value is 255 and every value lands where the ramp expects it.
uint8_t widen(uint32_t pixel, Channel c)
{
    if (c.bits == 0) return 255;
    const uint32_t v = (pixel >> c.shift) & ((1u << c.bits) - 1);
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += c.bits) out |= (v << 8) >> filled;
    return static_cast<uint8_t>(out >> c.bits);
}

// A 16-bit frame widened to 8-bit channels, mapped, and packed again in its format.
gfx::SurfaceData mapSixteenBit(const gfx::SurfaceData& frame, const std::array<std::array<uint8_t, 256>, 3>& lut)
{
    const Layout layout = layoutOf(frame.format);
    std::vector<uint8_t> rgba(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.pitch) +
                               static_cast<size_t>(x) * 2;
            const uint32_t v = p[0] | (static_cast<uint32_t>(p[1]) << 8);
            uint8_t* o = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 4;
            o[0] = lut[0][widen(v, layout.r)];
            o[1] = lut[1][widen(v, layout.g)];
            o[2] = lut[2][widen(v, layout.b)];
            o[3] = widen(v, layout.a);
        }
    return BackgroundImage::fromRgba(rgba.data(), frame.width, frame.height, frame.format);
}

} // namespace

uint8_t rampValue(int channel, uint8_t value)
{
    return static_cast<uint8_t>(engineState().overlay.GammaRamp[static_cast<size_t>(channel)][value] >> 8);
}

void ResetGammaRamp()
{
    auto& overlay = engineState().overlay;
    overlay.GammaRamp = OverlayState::identityRamp();
    overlay.GammaActive = false;
}

void ApplyGamma()
{
    auto& overlay = engineState().overlay;
    if (!overlay.GammaActive) return;
    gfx::Device& d = OverlayAccess::device("ScreenEffects.ApplyGamma");
    gfx::SurfaceData frame = d.ReadBackBuffer();
    std::array<std::array<uint8_t, 256>, 3> lut{};
    for (int ch = 0; ch < 3; ++ch)
        for (int v = 0; v < 256; ++v) lut[static_cast<size_t>(ch)][static_cast<size_t>(v)] = rampValue(ch, static_cast<uint8_t>(v));
    if (frame.format == gfx::FMT_X8R8G8B8 || frame.format == gfx::FMT_A8R8G8B8) {
        for (size_t i = 0; i + 3 < frame.bytes.size(); i += 4) {
            frame.bytes[i] = lut[2][frame.bytes[i]];         // blue
            frame.bytes[i + 1] = lut[1][frame.bytes[i + 1]]; // green
            frame.bytes[i + 2] = lut[0][frame.bytes[i + 2]]; // red
        }
    } else {
        frame = mapSixteenBit(frame, lut);
    }
    d.CopyToBackBuffer(frame, 0, 0);
}

} // namespace qx::ScreenEffects
