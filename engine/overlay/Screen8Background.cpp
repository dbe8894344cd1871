// Screen8: the engine-wide background image copied onto the back buffer at the start of every frame.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/overlay/BackgroundImage.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/Screen8.h"

namespace qx {

void Screen8::EnableBackground(bool OnOff)
{
    engineState().overlay.BackgroundEnabled = OnOff;
}

void Screen8::LoadBackground(const std::string& Filename)
{
    OverlayAccess::device("Screen8.LoadBackground");
    const auto& pp = engineState().device.PresentParams;
    auto image = BackgroundImage::load(Filename, pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat);
    // A file that cannot be read leaves the previous image in place rather than undefined pixels.
    if (!image) throw Error(QX_ERR_FILE_NOT_FOUND, "Screen8.LoadBackground", "Cannot load the image " + Filename);
    auto& overlay = engineState().overlay;
    overlay.BackgroundSurface = std::move(*image);
    overlay.BackgroundLoaded = true;
}

void Screen8::DrawBackground()
{
    auto& overlay = engineState().overlay;
    if (!overlay.BackgroundEnabled || !overlay.BackgroundLoaded) return;
    OverlayAccess::device("Screen8.DrawBackground").CopyToBackBuffer(overlay.BackgroundSurface, 0, 0);
}

} // namespace qx
