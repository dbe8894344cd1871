// The engine object's device reset and resize, its start-up settings, and the video mode and adapter queries.
#include "engine/core/Quillmaren8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8DeviceSetup.h"
#include "engine/core/QuillmarenGlobal.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qx {

using QuillmarenGlobal::WriteLog;

// Returns false and changes nothing when resizing is turned off; otherwise it resets the device to
// the window's current client size and repeats the view, render-state and font set-up that a reset
// needs.
bool Quillmaren8::ResizeDevice()
{
    if (!resizeEnabled_) return false;
    EngineState& es = engineState();
    DeviceState& dev = es.device;
    gfx::Device& d = requireDevice("ResizeDevice");
    if (!dev.Direct3D) throw Error(QX_ERR_OBJECT_MISSING, "ResizeDevice", "the adapter has not been opened");
    dev.FullScreen = false;
    const auto [width, height] = dev.Direct3D->clientSize(dev.DeviceWindow);
    // A window with no client area, such as a minimised one, throws here before the device is
    // reset.
    if (width < 1 || height < 1) throw Error(QX_ERR_INVALID_CALL, "ResizeDevice", "the window has no client area");
    // The new size stays in PresentParams, so a later ResetDevice or GetVideoMode uses it.
    dev.PresentParams.DeviceWindow = dev.DeviceWindow;
    dev.PresentParams.BackBufferWidth = width;
    dev.PresentParams.BackBufferHeight = height;
    dev.PresentParams.Windowed = -1;
    d.Reset(dev.PresentParams);
    es.input.SetDeviceInfo(dev.EngineInitialized, false);
    es.input.SetBackBufferSize(width, height);

    WriteLog("DEVICE INIT : RE-Creating Matrices");
    // The matrices must be built first, because applyViewport hands them to the device.
    setUpViewMatrices(width, height, "DEVICE INIT : Viewport Resized (");
    applyViewport(width, height, "DEVICE INIT : Re-Setting the viewport...");
    WriteLog("DEVICE INIT : RE-Creating Spherical environment mapping matrix.");
    setSphereMapMatrix();
    WriteLog("DEVICE INIT : Re-Setting RenderStates");
    // The three stage-0 alpha states are left out on a resize.
    setDefaultRenderStates(false);
    // The old font is dropped before a new one is made on the reset device.
    dev.SystemFont.reset();
    createSystemFont();
    return true;
}

void Quillmaren8::ResetDevice()
{
    gfx::Device& d = requireDevice("ResetDevice");
    d.Reset(engineState().device.PresentParams);
}

void Quillmaren8::SetVSync(bool enabled) { engineState().device.VSyncEnabled = enabled ? 1 : 0; }

void Quillmaren8::EnableAntialising(bool enable)
{
    requireDevice("EnableAntialising").SetRenderState(gfx::RS_MULTISAMPLEANTIALIAS, enable ? 1u : 0u);
}

void Quillmaren8::GetVideoMode(int32_t& Width, int32_t& Height, int32_t& Format) const
{
    const gfx::PresentParameters& pp = engineState().device.PresentParams;
    Width = pp.BackBufferWidth;
    Height = pp.BackBufferHeight;
    Format = pp.BackBufferFormat;
}

QX_DRIVERSETTINGS Quillmaren8::GetDriverSettings(int16_t Adapter)
{
    DeviceState& dev = engineState().device;
    // Opens the adapter on demand, so this works before the engine starts.
    if (!dev.Direct3D) dev.Direct3D = gfx::Platform::create();
    gfx::Platform& p = *dev.Direct3D;
    QX_DRIVERSETTINGS out;
    // An adapter number out of range returns default settings rather than throwing.
    if (Adapter < 0 || Adapter > p.GetAdapterCount() - 1) return out;
    const gfx::AdapterIdentifier id = p.GetAdapterIdentifier(Adapter);
    const std::string& text = id.Description;
    // The name ends at the first NUL or after 512 characters, whichever comes first; with no NUL,
    // find gives npos and the size limits it.
    out.DriverName = text.substr(0, std::min<size_t>({text.find('\0'), text.size(), 512}));
    out.id = id.DeviceId;
    // Clamped so ModeCount fits int16_t; ModeFormat holds one more entry than count, so 3 modes
    // give 4 entries with index 3 left default.
    const int32_t count = std::clamp(p.GetAdapterModeCount(Adapter), 0, static_cast<int32_t>(INT16_MAX) - 1);
    out.ModeCount = static_cast<int16_t>(count);
    out.ModeFormat.assign(static_cast<size_t>(count) + 1, QX_MODEFORMAT{});
    for (int32_t i = 0; i < count; ++i) {
        const gfx::DisplayMode mode = p.EnumAdapterModes(Adapter, i);
        QX_MODEFORMAT& entry = out.ModeFormat[static_cast<size_t>(i)];
        entry.Width = mode.Width;
        entry.Height = mode.Height;
        // Only the two 8-bit-per-channel formats report 32; every other format reports 16.
        entry.Format = (mode.Format == gfx::FMT_A8R8G8B8 || mode.Format == gfx::FMT_X8R8G8B8) ? 32 : 16;
    }
    return out;
}

} // namespace qx
