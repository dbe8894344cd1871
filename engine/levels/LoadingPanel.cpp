// LoadingPanel: the level loader's progress frames, drawn with the engine's screen over the last frame.
#include "engine/levels/LoadingPanel.h"

#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/OverlayState.h"
#include "engine/overlay/Screen8.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <string>

namespace qx::LoadingPanel {

namespace {

// Runs one frame's drawing between begin and end of scene, then presents it.
template <typename Draw>
void frame(Draw draw)
{
    if (!engineState().core.ConsoleEnabled) return;
    const gfx::DevicePtr dev = engineState().device.Device3D;
    if (dev) dev->BeginScene();
    draw(*Screen8::current());
    if (dev) dev->EndScene();
    QuillmarenGlobal::PresentFrame();
}

// Whether a user font of that name (in any case) exists; text drawn with the name takes the first one.
bool hasUserFont(const std::string& name)
{
    const auto& overlay = engineState().overlay;
    for (size_t i = 1; i <= size_t(std::max(overlay.UserFontCount, 0)) && i < overlay.UserFontList.size(); ++i)
        if (rt::equalNoCase(overlay.UserFontList[i].Name, name)) return true;
    return false;
}

} // namespace

void drawPanel(const std::string& fileName)
{
    if (!engineState().core.ConsoleEnabled) return;
    QuillmarenGlobal::ClearDevice();
    frame([&](Screen8& screen) {
        // One font serves every load: a second of the same name would never be drawn with, only kept.
        if (!hasUserFont("BSP")) screen.CreateUserFont("BSP", "Tahoma", 8, true, false, false);
        screen.DrawFilledColorBox(10, 5, 200, 130, int32_t(0xff777700), int32_t(0xff007700), int32_t(0xff007777),
                                  int32_t(0xff770000), true);
        screen.DrawBox(10, 5, 200, 130, int32_t(0xff00ff00));
        std::string font = "BSP";
        screen.DrawText("BSP Loader for Quillmaren 8 ", 20, 10, int32_t(0xffff0000), font);
        screen.DrawText("----------------------------", 20, 20, int32_t(0xffff0000), font);
        screen.DrawText("Load file " + fileName + "...", 20, 30, int32_t(0xff00ffff), font);
    });
}

void drawLine(const std::string& text, int32_t y)
{
    frame([&](Screen8& screen) {
        std::string font = "BSP";
        screen.DrawText(text, 20, y, int32_t(0xff00ffff), font);
    });
}

void drawLightmapFrame()
{
    frame([](Screen8& screen) {
        screen.DrawFilledBox(20, 100, 180, 110, int32_t(0x77000000), true);
        screen.DrawBox(20, 100, 180, 110, int32_t(0xff00ff00));
        std::string font = "BSP";
        screen.DrawText("Load lightmaps...", 20, 82, int32_t(0xff00ffff), font);
    });
}

void drawLightmapBar(int32_t f, int32_t count)
{
    if (f % 10 != 0 || count <= 0) return;
    const float p = float(f) / float(count);
    frame([p](Screen8& screen) {
        screen.DrawFilledBox(21, 101, 21 + 158 * p, 109, QuillmarenMath::MakeRGBA(1, p, 0, 1), false);
    });
}

} // namespace qx::LoadingPanel
