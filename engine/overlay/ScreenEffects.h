// The frame end's gamma step: the gamma ramp applied to our own frame. (The fade and flash boxes are drawn
// by the frame end itself, QuillmarenSurface::DrawScreenEffects.)
#pragma once

#include <cstdint>

namespace qx::ScreenEffects {

// Maps the back buffer's colours through the gamma ramp when one was set; the last step before present.
void ApplyGamma();

// The ramp a new device starts with: the identity, applied to nothing.
void ResetGammaRamp();

// The colour a channel value takes through one ramp (entry >> 8).
uint8_t rampValue(int channel, uint8_t value);

} // namespace qx::ScreenEffects
