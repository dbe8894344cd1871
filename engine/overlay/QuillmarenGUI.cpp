// QuillmarenGUI: the engine's message box drawn inside the 3D view, its font, and the error report.
#include "engine/overlay/QuillmarenGUI.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/TextureFont.h"
#include "engine/platform/text/Font.h"

#include <chrono>
#include <cmath>
#include <exception>

namespace qx::QuillmarenGUI {

namespace {

// The KeyState entry waitForSpace reads as the Space key.
constexpr int32_t kSpaceKey = 57;

// Builds the font on first use and keeps it in the engine state for later calls.
TextureFont& guiFont()
{
    auto& overlay = engineState().overlay;
    if (!overlay.GUIFont) CreateGUIFont();
    return *overlay.GUIFont;
}

// Width of the widest line and height of all lines of the message in the engine's 8-point Tahoma.
std::pair<int32_t, int32_t> measure(const std::string& msg)
{
    // A fresh font is built on every call; DT_CALCRECT only measures, and the rectangle starts at
    // 0, so its right and bottom edges give the size.
    text::FontDesc desc;
    desc.FaceName = "tahoma";
    desc.Height = -text::pointsToPixels(8);
    text::Font font(engineState().device.Device3D, desc);
    text::Rect r{0, 0, 0, 0};
    font.DrawText(msg, r, text::DT_CALCRECT, 0xFFFFFFFFu);
    return {r.right - r.left, r.bottom - r.top};
}

// Waits until Space is down. When the keyboard cannot be read (no device, a lost device), the wait
// ends once the time-out has passed, so a lost keyboard cannot hold the engine forever.
void waitForSpace()
{
    auto& state = engineState();
    const auto start = std::chrono::steady_clock::now();
    const auto timedOut = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The time-out counts from the start of the wait, not from when reading failed.
        return ms > state.overlay.SpaceWaitTimeout;
    };
    for (;;) {
        auto backend = state.input.DirectInput;
        bool readable = false;
        if (backend && backend->HasKeyboard()) {
            backend->PollKeyboard();
            // A read counts only when ReadKeyboard returns 0.
            readable = backend->ReadKeyboard(state.input.KeyState) == 0;
            if (readable && state.input.KeyState[kSpaceKey] != 0) return;
        }
        // While the keyboard reads without Space held, the wait has no limit; the time-out only
        // ends an unreadable wait.
        if (!readable && timedOut()) return;
        OverlayAccess::pump();
    }
}

} // namespace

void CreateGUIFont()
{
    auto font = std::make_shared<TextureFont>();
    font->CreateFontTexture("Tahoma", 8, false, false, false);
    font->InitDevice();
    // Replaces any font already stored.
    engineState().overlay.GUIFont = std::move(font);
}

// Example: cx 400, cy 300, halfW 100, TH 20 give a title band from x 250 to 550 and y 230 to 245,
// a body from 245 to 355, text at x 260, the title line at y 230, the message at 255 and the
// prompt at 340.
BoxLayout layoutBox(float cx, float cy, int32_t halfW, int32_t TH)
{
    const auto hw = static_cast<float>(halfW), th = static_cast<float>(TH);
    BoxLayout b{};
    b.titleLeft = b.bodyLeft = cx - hw - 50;
    b.titleRight = b.bodyRight = cx + hw + 50;
    b.titleTop = cy - th - 50;
    b.titleBottom = b.bodyTop = cy - th - 35;
    b.bodyBottom = cy + th + 35;
    b.textX = cx - hw - 40;
    b.titleY = cy - th - 50;
    b.messageY = cy - th - 25;
    b.promptY = cy + th + 20;
    return b;
}

void ShowMessageBox(const std::string& Title, const std::string& Msg, bool Wait, Texture8, float RelX, float RelY,
                    int32_t BoxColor, int32_t TitleColor1, int32_t TitleColor2, int32_t TextColor)
{
    gfx::Device& d = OverlayAccess::device("QuillmarenGUI.ShowMessageBox");
    const bool inScene = OverlayAccess::inScene();
    bool sceneOpen = false;
    // Outside a scene the box clears the target and depth buffer and opens a scene of its own.
    if (!inScene) {
        d.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        d.BeginScene();
        sceneOpen = true;
    }
    // A RelX of -1 centres the box on both axes, whatever RelY holds.
    if (RelX == -1.0f) RelX = RelY = 0.5f;
    const auto [width, height] = measure(Msg);
    const int32_t halfW = OverlayAccess::roundToInt32(width / 2.0, "QuillmarenGUI.ShowMessageBox");
    const int32_t TH = height;
    const float cx = RelX * static_cast<float>(OverlayAccess::backBufferWidth());
    const float cy = RelY * static_cast<float>(OverlayAccess::backBufferHeight());
    const BoxLayout b = layoutBox(cx, cy, halfW, TH);

    Screen8& screen = *Screen8::current();
    screen.DrawFilledColorBox(b.titleLeft, b.titleTop, b.titleRight, b.titleBottom, TitleColor1, TitleColor2,
                              TitleColor1, TitleColor2, false);
    screen.DrawFilledBox(b.bodyLeft, b.bodyTop, b.bodyRight, b.bodyBottom, BoxColor, true);
    TextureFont& font = guiFont();
    // The title colour is set here; only the box, title band and message colours come from the
    // caller.
    font.DrawText(b.textX, b.titleY, static_cast<int32_t>(0x80FFFFFFu), Title);
    font.DrawText(b.textX, b.messageY, TextColor, Msg);
    if (Wait) {
        font.DrawText(b.textX, b.promptY, static_cast<int32_t>(0xFFFF8080u), "Press on Space bar to continue");
        // The scene is closed before Present, and sceneOpen cleared so it is not closed again at
        // the end.
        if (sceneOpen) {
            d.EndScene();
            sceneOpen = false;
        }
        try {
            d.Present();
            waitForSpace();
        } catch (const std::exception&) {
            // Past the present, failures are passed over.
        }
    }
    // Ends the scene the box opened itself; with Wait it was already ended before Present.
    if (sceneOpen) d.EndScene();
}

void ReportError(const std::string& Place, const std::string& Description, int32_t number)
{
    if (auto handler = engineState().overlay.ErrorHandlerInstance) {
        // A handler that returns true takes over the report and no box is shown.
        if (handler->RaiseOnError(Place, Description, number)) return;
    }
    // Centred (-1) and waiting for Space, with the engine's set error colours.
    ShowMessageBox("Quillmaren Error", "Place : " + Place + "\r\nError : " + Description, true, Texture8{}, -1, -1,
                   static_cast<int32_t>(0x88550088u), static_cast<int32_t>(0xFF0000FFu),
                   static_cast<int32_t>(0xFF00FFFFu), static_cast<int32_t>(0xFFFFFFFFu));
}

} // namespace qx::QuillmarenGUI
