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

// A 16-bit frame widened to 8-bit channels, mapped, and packed again in its format.
gfx::SurfaceData mapSixteenBit(const gfx::SurfaceData& frame, const std::array<std::array<uint8_t, 256>, 3>& lut)
{
    const bool r565 = frame.format == gfx::FMT_R5G6B5;
    std::vector<uint8_t> rgba(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.pitch) +
                               static_cast<size_t>(x) * 2;
            const uint32_t v = p[0] | (static_cast<uint32_t>(p[1]) << 8);
            const uint32_t r = r565 ? ((v >> 11) & 31) << 3 : ((v >> 10) & 31) << 3;
            const uint32_t g = r565 ? ((v >> 5) & 63) << 2 : ((v >> 5) & 31) << 3;
            const uint32_t b = (v & 31) << 3;
            uint8_t* o = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 4;
            o[0] = lut[0][r];
            o[1] = lut[1][g];
            o[2] = lut[2][b];
            o[3] = (v & 0x8000u) || r565 ? 255 : 0;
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
