// The frame end's effect steps: the fade and flash overlay and the gamma ramp applied to our own frame.
#pragma once

#include <cstdint>

namespace qx::ScreenEffects {

// Advances the fade and the flash by min(timeElapsedMs, 200) over their durations and draws the fade box,
// then the flash box, over the whole back buffer with the engine's Screen8. A duration of 0 or less
// ends the effect in this frame. Called once per frame by the frame end, before the mouse cursor.
void DrawFadeOverlay(int32_t timeElapsedMs);

// Maps the back buffer's colours through the gamma ramp when one was set; the last step before present.
void ApplyGamma();

// The colour a channel value takes through one ramp (entry >> 8).
uint8_t rampValue(int channel, uint8_t value);

} // namespace qx::ScreenEffects
