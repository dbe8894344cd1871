// The engine object's frame cycle: Clear, the frame end with its timing, overlays, present, input and
// per-frame preparation, and the small timing methods.
#include "engine/core/Quillmaren8.h"

#include "engine/core/CameraHeading.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/EngineWindowLoss.h"
#include "engine/core/Error.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Math3D.h"
#include "engine/core/MessagePump.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/platform/gfx/ServerGone.h"
#include "engine/platform/text/Font.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qx {

namespace {

// A flash without a duration of its own lasts this long.
constexpr float kFlashDurationMs = 500.0f;
// A frame gap above this counts as kLongGapElapsed.
constexpr uint32_t kLongGapMs = 200;
constexpr int32_t kLongGapElapsed = 50;
// The device result a frame call fails with once the window it drew on is gone.
constexpr auto kDeviceLost = static_cast<int32_t>(0x88760868u);

// Milliseconds from earlier to later on the wrapping tick count.
uint32_t ticksBetween(int32_t earlier, int32_t later)
{
    return static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier);
}

void clearDrawnFlags()
{
    MeshState& ms = engineState().mesh;
    const size_t last = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(ms.MeshCount, 0)),
                                         ms.MeshTable.empty() ? 0 : ms.MeshTable.size() - 1);
    for (size_t i = 1; i <= last; ++i) ms.MeshTable[i].DrawnThisFrame = 0;
}

// The client learns of the loss from its frame calls, which fail until it starts the engine again.
void requireEngineWindow(const char* method)
{
    if (!EngineWindowLoss::gone()) return;
    throw Error(kDeviceLost, method,
                "the engine's window is gone (closed by another program, or its display server ended); "
                "start the engine again with Initialize");
}

// True when the display server the device shows on has gone: nothing can be shown any more.
bool displayServerGone()
{
    const DeviceState& dev = engineState().device;
    return dev.Direct3D && gfx::serverGone(dev.Direct3D->x11Display());
}

// Shows the finished frame on the engine's device window (0) or another window; nothing once the engine's own
// window is gone.
void presentOn(gfx::Device& d, int32_t window)
{
    if (window != 0) return d.Present(window);
    if (!EngineWindowLoss::gone()) d.Present(0);
}

// A server that ends during the frame fails it as the calls after it fail, named for the engine's own window.
void presentFrame(gfx::Device& d, int32_t window, const char* method)
{
    try {
        presentOn(d, window);
    } catch (const Error& e) {
        if (e.code() == kDeviceLost) requireEngineWindow(method);
        throw;
    }
}

void rebuildBillboard()
{
    CoreState& core = engineState().core;
    QX_MATRIX inverse;
    if (!Math3D::MatrixInverse(core.ViewMatrix, inverse)) inverse = Math3D::MatrixIdentity();
    inverse.m[3][0] = inverse.m[3][1] = inverse.m[3][2] = 0.0f;
    engineState().device.BillboardMatrix = inverse;
}

} // namespace

void Quillmaren8::Clear()
{
    CoreState& core = engineState().core;
    gfx::Device& d = requireDevice("Clear");
    requireEngineWindow("Clear");
    if (core.InScene) {
        // A run-time error between Clear and the frame end left the scene open; every later frame
        // would fail on it, so it is ended here.
        QuillmarenGlobal::WriteLog("FRAME : Clear ended the scene the last frame left open");
        try {
            d.EndScene();
        } catch (const Error&) {
            // the device had no scene open after all
        }
        core.InScene = false;
    }
    d.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, static_cast<uint32_t>(core.BackgroundColor), 1.0f, 0);
    if (core.Frame.DrawBackground) core.Frame.DrawBackground();
    core.TriangleCount = 0;
    core.InScene = true;
    d.SetTransform(gfx::TS_VIEW, core.ViewMatrix);
    d.BeginScene();
}

void Quillmaren8::RenderToScreen() { frameEnd(0, true); }

void Quillmaren8::RenderToOtherHwnd(int32_t hwnd) { frameEnd(hwnd, false); }

void Quillmaren8::frameEnd(int32_t overrideWindow, bool billboardY)
{
    EngineState& es = engineState();
    CoreState& core = es.core;
    const char* method = overrideWindow ? "RenderToOtherHwnd" : "RenderToScreen";
    gfx::Device& d = requireDevice(method);
    requireEngineWindow(method);
    if (core.FogEnabled) d.SetRenderState(gfx::RS_FOGENABLE, 0);
    UpdateFPS();
    QuillmarenSurface::DrawScreenEffects();
    if (core.Frame.CursorEnabled && core.Frame.CursorEnabled() && core.Frame.RenderCursor) core.Frame.RenderCursor();
    // The ramp maps our own finished frame, cursor included, never the desktop.
    if (core.Frame.ApplyGamma) core.Frame.ApplyGamma();
    d.EndScene();
    core.InScene = false;
    presentFrame(d, overrideWindow, method);
    InputEngine8::UpdateFromFrameEnd();
    if (core.FogEnabled) d.SetRenderState(gfx::RS_FOGENABLE, 1);
    QuillmarenGlobal::UpdateFrustumPlanes();
    clearDrawnFlags();
    if (billboardY) {
        const float heading = QuillmarenGlobalTypes::CameraHeading();
        es.device.BillboardMatrixY = QuillmarenMath::RotateMatrixDegrees(core.WorldMatrix, 0, heading, 0);
    }
    rebuildBillboard();
}

void Quillmaren8::UpdateFPS()
{
    EngineState& es = engineState();
    CoreState& core = es.core;
    const int32_t now = EngineClock::tickCount();
    core.FrameCounter += 1;
    const uint32_t gap = ticksBetween(core.LastFrameTick, now);
    core.TimeElapsed = gap > kLongGapMs ? kLongGapElapsed : static_cast<int32_t>(gap);
    core.LastFrameTick = now;
    if (ticksBetween(core.LastFPSTime, now) > 1000) {
        core.LastFPSTime = now;
        core.FramesPerSecond = static_cast<float>(core.FrameCounter);
        core.FrameCounter = 0;
    }
    if (core.DisplayFPS && es.device.SystemFont) {
        text::Rect rect{10, 10, 0, 0};
        es.device.SystemFont->DrawText(std::to_string(static_cast<int32_t>(core.FramesPerSecond)) + " FPS", rect, 0,
                                       0xFFFF0000u);
    }
}

float Quillmaren8::GetFPS() const { return engineState().core.FramesPerSecond; }

int32_t Quillmaren8::TimeElapsed() const { return engineState().core.TimeElapsed; }

void Quillmaren8::Pause(int32_t milliseconds)
{
    const int32_t start = EngineClock::tickCount();
    for (;;) {
        MessagePump::runOnce();
        const int32_t now = EngineClock::tickCount();
        if (static_cast<int64_t>(ticksBetween(start, now)) > static_cast<int64_t>(milliseconds)) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Quillmaren8::Start2D()
{
    if (!engineState().core.FogEnabled) return;
    requireDevice("Start2D").SetRenderState(gfx::RS_FOGENABLE, 0);
}

int32_t Quillmaren8::TickCount() const { return EngineClock::tickCount(); }

} // namespace qx

namespace qx::QuillmarenGlobal {

void PresentFrame()
{
    gfx::Device& d = requireDevice("PresentFrame");
    // The progress frames of a load have nowhere to go once the window or its server is gone; the client's
    // next frame call tells it.
    try {
        presentOn(d, 0);
    } catch (const Error& e) {
        if (e.code() != kDeviceLost || !displayServerGone()) throw;
    }
}

} // namespace qx::QuillmarenGlobal

namespace qx::QuillmarenSurface {

namespace {

void drawOverlay(float r, float g, float b, float alpha)
{
    EngineState& es = engineState();
    if (!es.core.Frame.DrawFilledBox) return;
    const int32_t colour = QuillmarenMath::MakeRGBA(r, g, b, alpha);
    es.core.Frame.DrawFilledBox(0.0f, 0.0f, static_cast<float>(es.device.BackBufferWidth()),
                                static_cast<float>(es.device.BackBufferHeight()), colour);
}

// Progress after one frame of at most 200 ms; a duration of 0 or less (or a result that is no number)
// ends the effect in this frame.
float advance(float progress, int32_t elapsedMs, float duration)
{
    if (!(duration > 0)) return 1.0f;
    const float next = progress + static_cast<float>(std::min(elapsedMs, 200)) / duration;
    return next == next ? next : 1.0f;
}

} // namespace

// The one place the fade and flash boxes are drawn; the frame end calls it once per frame.
void DrawScreenEffects()
{
    CoreState& core = engineState().core;
    ScreenEffectRecord& fx = core.ScreenEffectState;
    if (fx.FadeActive) {
        fx.FadeProgress = advance(fx.FadeProgress, core.TimeElapsed, fx.FadeDuration);
        if (fx.FadeProgress >= 1.0f) {
            fx.FadeActive = false;
            fx.FadeProgress = 1.0f;
        }
        drawOverlay(0, 0, 0, fx.FadeMode == 2 ? fx.FadeProgress : 1.0f - fx.FadeProgress);
    }
    if (fx.FlashActive) {
        const float duration = fx.FlashDuration > 0 ? fx.FlashDuration : kFlashDurationMs;
        fx.FlashProgress = advance(fx.FlashProgress, core.TimeElapsed, duration);
        if (fx.FlashProgress >= 1.0f) {
            fx.FlashActive = false;
            fx.FlashProgress = 1.0f;
        }
        drawOverlay(fx.FlashColor.r, fx.FlashColor.g, fx.FlashColor.b, 1.0f - fx.FlashProgress);
    }
}

} // namespace qx::QuillmarenSurface
