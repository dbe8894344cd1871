// The graphics platform: the one adapter (an EGL display on Mesa), its probes, and device creation.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qx::gfx {

class NativeWindow;

struct AdapterIdentifier {
    std::string Driver;
    std::string Description;
    int32_t VendorId = 0;
    int32_t DeviceId = 0;
};

struct DisplayMode {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t RefreshRate = 0;
    int32_t Format = FMT_UNKNOWN;
};

enum DeviceType : int32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2 };
enum Usage : uint32_t { USAGE_RENDERTARGET = 1, USAGE_DEPTHSTENCIL = 2 };
enum ResourceType : int32_t { RTYPE_SURFACE = 1, RTYPE_TEXTURE = 3 };
enum BehaviorFlags : uint32_t {
    CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    CREATE_MIXED_VERTEXPROCESSING = 0x80
};

// Where a window handle of the engine's interface draws.
struct WindowTarget {
    int32_t window = 0;      // X11 window id; 0 offscreen
    bool fullScreen = false; // the engine's own window covering the screen
};

class Platform : public std::enable_shared_from_this<Platform> {
public:
    // Opens the adapter: the X11 EGL display when a display is reachable and QX_HEADLESS is not 1 (and
    // offscreen is not forced), else the surfaceless Mesa display. Throws qx::Error when EGL fails.
    static std::shared_ptr<Platform> create(bool forceOffscreen = false);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // True when nothing is shown on a display: every device renders into its back buffer only.
    bool offscreen() const { return x11Display_ == nullptr; }

    int32_t GetAdapterCount() const { return 1; }
    AdapterIdentifier GetAdapterIdentifier(int32_t adapter);
    // The desktop: X depth 24/32 is X8R8G8B8, 16 R5G6B5, 15 X1R5G5B5, others R8G8B8 (unsupported);
    // offscreen counts as an X8R8G8B8 desktop of the offscreen client size.
    DisplayMode GetAdapterDisplayMode(int32_t adapter);
    int32_t GetAdapterModeCount(int32_t adapter);
    DisplayMode EnumAdapterModes(int32_t adapter, int32_t mode);

    // Format probes, answered by building the surfaces in a real context.
    bool CheckDeviceFormat(int32_t adapter, int32_t deviceType, int32_t adapterFormat, uint32_t usage,
                           int32_t resourceType, int32_t checkFormat);
    bool CheckDepthStencilMatch(int32_t adapter, int32_t deviceType, int32_t adapterFormat, int32_t renderTargetFormat,
                                int32_t depthStencilFormat);
    bool CheckDeviceType(int32_t adapter, int32_t deviceType, int32_t displayFormat, int32_t backBufferFormat,
                         bool windowed);
    bool CheckDeviceMultiSampleType(int32_t adapter, int32_t deviceType, int32_t surfaceFormat, bool windowed,
                                    int32_t multiSampleType);
    Caps GetDeviceCaps(int32_t adapter, int32_t deviceType);

    // Creates a device drawing into params.DeviceWindow (0 offscreen). Throws qx::Error when refused.
    DevicePtr CreateDevice(int32_t adapter, int32_t deviceType, int32_t focusWindow, uint32_t behaviorFlags,
                           const PresentParameters& params);

    // The meanings of a client's window handle: 0 full screen on the engine's own window, -1 windowed on
    // it, other values a client's X11 window; everything is offscreen when the platform is.
    WindowTarget resolveWindow(int32_t hwnd);
    // The engine's own window, opened on first use and again once the last one is lost; 0 offscreen.
    int32_t engineWindow(bool fullScreen);
    // The client size of a window (0, or any window when offscreen: the offscreen size).
    std::pair<int32_t, int32_t> clientSize(int32_t window);
    // The size offscreen windows report (800 x 600 unless set), also the size the engine's own window
    // opens with when windowed; clamped to 1..16384.
    void setOffscreenSize(int32_t width, int32_t height);
    // Handles the events of the engine's own window.
    void pumpEvents();
    // True when the engine's own window is open and its connection is gone (the window killed).
    bool engineWindowLost();
    // The serial of the engine's own window (NativeWindow::serial); 0 when it has none.
    uint64_t engineWindowSerial() const;
    // True when this platform drew on a display whose server has gone: a platform made now would be another.
    bool displayGone();
    // True when this platform went offscreen for want of a display and one is reachable now.
    bool displayAppeared() const;

    // EGL handles for the devices of this platform.
    void* eglDisplay() const { return eglDisplay_; }
    void* x11Display() const { return x11Display_; }
    // The context whose objects every device context of this platform shares.
    void* shareContext() { return probeContext(); }
    // Makes a context current (nullptr: none), remembering it per thread.
    void makeCurrent(void* context, void* surface);

private:
    Platform() = default;
    void openDisplay(bool forceOffscreen);
    void openDriverDisplay(bool forceOffscreen);
    void* probeContext();
    bool probeRenderbuffer(int32_t colorFormat, int32_t depthFormat, int32_t samples);
    bool probeTexture(int32_t format);

    void* x11Display_ = nullptr;   // Display*
    void* eglDisplay_ = nullptr;   // EGLDisplay
    void* probeContext_ = nullptr; // EGLContext
    std::unique_ptr<NativeWindow> ownWindow_;
    bool ownWindowFullScreen_ = false;
    int32_t offscreenWidth_ = 800;
    int32_t offscreenHeight_ = 600;
    bool forcedOffscreen_ = false;
    std::shared_ptr<void> connection_; // the shared X11 connection this platform draws through
};

using PlatformPtr = std::shared_ptr<Platform>;

} // namespace qx::gfx
