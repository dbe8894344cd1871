// GraphicEffect8: whole-screen effects: gamma ramp, fade, flash, instant flash and fog.
#pragma once

#include <cstdint>

namespace qx {

// Holds nothing itself: every method writes the engine-wide effect state or the device.
class GraphicEffect8 {
public:
    // How long a flash takes to fade away, in milliseconds.
    static constexpr float FlashDurationMs = 500.0f;

    // Ramp entry i of red, green and blue becomes gamma x i x 255, kept within 0..65535. The ramp
    // applies to the engine's own frame, never to the desktop.
    void ChangeGamma(float gamma);
    bool FadeFinished() const;
    void FadeIn(float Speed = 2000.0f);
    void FadeOut(float Speed = 2000.0f);
    void Flash(float r, float g, float b);
    bool FlashFinished() const;
    void InstantFlash(float r, float g, float b, float FlashFactor);
    void SetFog(bool Enabled, float r, float g, float b, float density, float startfog = 1.0f, float endfog = 1000.0f);
    void SetVolumetricFog(bool Enabled, float r, float g, float b, float density, float startfog, float endfog);
    void StopFade();
    void StopFlash();

private:
    static void startFade(int16_t mode, float speed);
    static void writeFog(bool vertexFog, bool enabled, float r, float g, float b, float density, float startfog,
                         float endfog);
};

} // namespace qx
