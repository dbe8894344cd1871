// GraphicEffect8: whole-screen effects: gamma ramp, fade, flash, instant flash and fog.
#include "engine/overlay/GraphicEffect8.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/Screen8.h"

#include <algorithm>
#include <cmath>

namespace qx {

using namespace gfx;

void GraphicEffect8::ChangeGamma(float gamma)
{
    auto& overlay = engineState().overlay;
    std::array<uint16_t, 256> ramp{};
    for (size_t i = 0; i < 256; ++i) {
        // The ramp is gamma x i x 255, not the i x 257 identity: gamma 1 gives entry 255 = 65025,
        // and a NaN gamma makes every entry 0.
        const double v = std::nearbyint(static_cast<double>(gamma) * static_cast<double>(i) * 255.0);
        // A negative gamma would wrap in the unsigned entries; it stops at black instead.
        ramp[i] = static_cast<uint16_t>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 65535.0));
    }
    // All three channels get the same ramp; GammaActive is what makes the frame's end apply it.
    overlay.GammaRamp = {ramp, ramp, ramp};
    overlay.GammaActive = true;
}

bool GraphicEffect8::FadeFinished() const
{
    // Within this class only StopFade and Flash clear FadeActive.
    return !engineState().core.ScreenEffectState.FadeActive;
}

bool GraphicEffect8::FlashFinished() const
{
    return !engineState().core.ScreenEffectState.FlashActive;
}

// A fade and a flash never run together: starting a fade drops any flash, and progress restarts
// from 0 even mid-fade. Mode 1 is FadeIn and 2 is FadeOut; Speed is stored as the fade's duration.
void GraphicEffect8::startFade(int16_t mode, float speed)
{
    auto& s = engineState().core.ScreenEffectState;
    s.FadeActive = true;
    s.FlashActive = false;
    s.FadeProgress = 0;
    s.FadeMode = mode;
    s.FadeDuration = speed;
}

void GraphicEffect8::FadeIn(float Speed)
{
    startFade(1, Speed);
}

void GraphicEffect8::FadeOut(float Speed)
{
    startFade(2, Speed);
}

// A flash always lasts FlashDurationMs with alpha 1 and ends any fade in progress.
void GraphicEffect8::Flash(float r, float g, float b)
{
    auto& s = engineState().core.ScreenEffectState;
    s.FadeActive = false;
    s.FlashActive = true;
    s.FlashProgress = 0;
    s.FlashDuration = FlashDurationMs;
    s.FlashColor = {r, g, b, 1};
}

// Only the flag and progress are reset; mode and duration stay until the next start.
void GraphicEffect8::StopFade()
{
    auto& s = engineState().core.ScreenEffectState;
    s.FadeActive = false;
    s.FadeProgress = 0;
}

void GraphicEffect8::StopFlash()
{
    auto& s = engineState().core.ScreenEffectState;
    s.FlashActive = false;
    s.FlashProgress = 0;
}

// Draws one box over the whole back buffer through the current Screen8 now, with FlashFactor as
// alpha; no effect state is touched, so it shows only where this call draws.
void GraphicEffect8::InstantFlash(float r, float g, float b, float FlashFactor)
{
    Screen8::current()->DrawFilledBox(0, 0, static_cast<float>(OverlayAccess::backBufferWidth()),
                                      static_cast<float>(OverlayAccess::backBufferHeight()),
                                      QuillmarenMath::MakeRGBA(r, g, b, FlashFactor));
}

void GraphicEffect8::writeFog(bool vertexFog, bool enabled, float r, float g, float b, float density, float startfog,
                              float endfog)
{
    // Throws when there is no device, naming SetVolumetricFog or SetFog, before any render state
    // changes.
    Device& d = OverlayAccess::device(vertexFog ? "GraphicEffect8.SetVolumetricFog" : "GraphicEffect8.SetFog");
    if (vertexFog) {
        // Vertex fog switches table fog off; table fog leaves the vertex fog mode as it was.
        d.SetRenderState(RS_FOGTABLEMODE, FOG_NONE);
        d.SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
    } else {
        d.SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
    }
    d.SetRenderState(RS_FOGENABLE, enabled ? 1u : 0u);
    d.SetRenderState(RS_FOGCOLOR, static_cast<uint32_t>(QuillmarenMath::MakeRGBA(r, g, b, 1)));
    // The float settings go through FloatToDWord to fill 32-bit render-state values.
    d.SetRenderState(RS_FOGSTART, static_cast<uint32_t>(QuillmarenMath::FloatToDWord(startfog)));
    d.SetRenderState(RS_FOGEND, static_cast<uint32_t>(QuillmarenMath::FloatToDWord(endfog)));
    d.SetRenderState(RS_FOGDENSITY, static_cast<uint32_t>(QuillmarenMath::FloatToDWord(density)));
    // Records the last Enabled given, whichever kind of fog set it.
    engineState().core.FogEnabled = enabled;
}

void GraphicEffect8::SetFog(bool Enabled, float r, float g, float b, float density, float startfog, float endfog)
{
    writeFog(false, Enabled, r, g, b, density, startfog, endfog);
}

void GraphicEffect8::SetVolumetricFog(bool Enabled, float r, float g, float b, float density, float startfog,
                                      float endfog)
{
    writeFog(true, Enabled, r, g, b, density, startfog, endfog);
}

} // namespace qx
