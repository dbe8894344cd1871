// The adapter over EGL on Mesa: X11 or surfaceless display, probes made in a real context, devices.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/Platform.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/FaultHook.h"
#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/GlFormats.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "engine/platform/gfx/OwnXErrors.h"
#include "engine/platform/gfx/PipeSignalHold.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace qx::gfx {

namespace {


// What this thread last made current through makeCurrent. EGL binds contexts per thread, so the
// cache is per thread too, and it lets makeCurrent skip a call for an unchanged pair.
thread_local void* currentContext = nullptr;
thread_local void* currentSurface = nullptr;

// The EGL version numbers are not used. A display that cannot be created or initialised comes back
// as EGL_NO_DISPLAY.
EGLDisplay openEglDisplay(EGLenum platform, void* native)
{
    EGLDisplay d = eglGetPlatformDisplay(platform, native, nullptr);
    if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    return d;
}

bool hasExtension(EGLDisplay d, const char* name)
{
    const char* ext = eglQueryString(d, EGL_EXTENSIONS);
    if (!ext) return false;
    const size_t n = std::strlen(name);
    // Accepts whole space-separated tokens only. A hit that merely begins a longer token fails the
    // p[n] test, and the search goes on from the next character.
    for (const char* p = std::strstr(ext, name); p; p = std::strstr(p + 1, name))
        if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

} // namespace

std::shared_ptr<Platform> Platform::create(bool forceOffscreen)
{
    // The platform is owned by a shared_ptr from the start because CreateDevice hands
    // shared_from_this() to each device.
    std::shared_ptr<Platform> p(new Platform());
    p->openDisplay(forceOffscreen);
    return p;
}

namespace {

// One X11 connection and the EGL display on it, shared by the platforms on that server. Mesa keeps its displays
// until the process ends and touches their connections then, so the connection to a live server is never
// closed; one whose server has gone is released with the last platform on it (the EGL display terminated
// first, so that Mesa's record of the address starts anew if a later connection gets it).
struct SharedX11Egl {
    Display* x11 = nullptr;
    EGLDisplay egl = EGL_NO_DISPLAY;

    SharedX11Egl() = default;
    SharedX11Egl(const SharedX11Egl&) = delete;
    SharedX11Egl& operator=(const SharedX11Egl&) = delete;
    ~SharedX11Egl()
    {
        // Past the exit gate the connection and the display go with the process.
        const DriverCall driver;
        if (!driver) return;
        if (egl != EGL_NO_DISPLAY) eglTerminate(egl);
        OwnXErrors::close(x11);
    }
};

// A connection the server closed meets its end in this round trip.
bool connectionAlive(Display* x)
{
    {
        // The scope must end before lost() is asked. A closed connection meets its I/O error
        // during XSync, and the handler marks it lost then.
        OwnXErrors errors(x);
        XSync(x, False);
    }
    return !OwnXErrors::lost(x);
}

std::shared_ptr<SharedX11Egl> openSharedX11Egl()
{
    // Without a reachable display no connection is attempted here at all.
    if (!displayReachable()) return nullptr;
    // A busy server can refuse a connection now and then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto s = std::make_shared<SharedX11Egl>();
        s->x11 = OwnXErrors::open();
        // A refused connection, or an EGL display that does not initialise, is retried. The struct
        // just made is dropped, and its destructor closes whatever did open.
        if (!s->x11) continue;
        s->egl = openEglDisplay(EGL_PLATFORM_X11_KHR, s->x11);
        if (s->egl == EGL_NO_DISPLAY) continue;
        // probeContext creates its context without a config, and makeCurrent binds it with no
        // surface, so both extensions are required. If they are missing the result is an immediate
        // nullptr with no retry, and Platform falls back to surfaceless Mesa.
        if (hasExtension(s->egl, "EGL_KHR_no_config_context") && hasExtension(s->egl, "EGL_KHR_surfaceless_context"))
            return s;
        return nullptr;
    }
    return nullptr;
}

// Looked for as a new process would at every new platform: the server named now, while the one in use has
// gone or none was reachable before.
std::shared_ptr<SharedX11Egl> sharedX11Egl()
{
    static std::mutex guard;
    // Never destroyed: the connection to a live server stays open until the process ends (see above).
    static auto* current = new std::shared_ptr<SharedX11Egl>();
    std::lock_guard<std::mutex> lock(guard);
    // A connection found dead is dropped here but closes only when the last platform holding it
    // lets go. A new connection is then tried on the server that DISPLAY names now.
    if (*current && !connectionAlive((*current)->x11)) current->reset();
    if (!*current) *current = openSharedX11Egl();
    return *current;
}

} // namespace

void Platform::openDisplay(bool forceOffscreen)
{
    // The driver loads and starts here, and its parts register exit handlers of their own as they do. Where the
    // process's registrations pass the engine by (an engine loaded with dlopen), the gate's handler goes before
    // them, and after them again once they have.
    ExitGate::watch();
    {
        // The driver loads inside the gate, so a process that is already ending throws instead of
        // starting the driver.
        const DriverCall driver;
        if (!driver) throw Error(ERR_NOTAVAILABLE, "Platform", "the process is ending");
        openDriverDisplay(forceOffscreen);
    }
    ExitGate::watch();
}

void Platform::openDriverDisplay(bool forceOffscreen)
{
    // Kept so that displayAppeared never offers a display to a platform that was told to stay
    // offscreen.
    forcedOffscreen_ = forceOffscreen;
    if (!forceOffscreen) {
        std::shared_ptr<SharedX11Egl> shared = sharedX11Egl();
        if (shared) {
            x11Display_ = shared->x11;
            eglDisplay_ = shared->egl;
            connection_ = std::move(shared);
            return;
        }
    }
    // Reached when offscreen is forced or no X11 EGL display is usable. x11Display_ and
    // connection_ are left untouched here.
    EGLDisplay d = openEglDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY) throw Error(ERR_NOTAVAILABLE, "Platform", "no EGL display can be opened");
    eglDisplay_ = d;
}

Platform::~Platform()
{
    // The engine's own window goes first, closing its connection before the probe context is
    // destroyed.
    ownWindow_.reset();
    const DriverCall driver;
    if (probeContext_ && driver) {
        // A context current on this thread is unbound before it is destroyed. The cache only knows
        // this thread's binding.
        if (currentContext == probeContext_) makeCurrent(nullptr, nullptr);
        eglDestroyContext(eglDisplay_, probeContext_);
    }
}

void Platform::makeCurrent(void* context, void* surface)
{
    if (context == currentContext && surface == currentSurface) return;
    const PipeSignalHold pipeHold; // Mesa asks a window surface's server for its size
    EGLSurface s = surface ? surface : EGL_NO_SURFACE;
    // Null pointers map to EGL_NO_SURFACE and EGL_NO_CONTEXT, so makeCurrent(nullptr, nullptr)
    // unbinds everything.
    eglMakeCurrent(eglDisplay_, s, s, context ? context : EGL_NO_CONTEXT);
    currentContext = context;
    currentSurface = surface;
}

void* Platform::probeContext()
{
    // Created once, on first use, with the compatibility profile and no config or shared context.
    // Every call after that only makes it current on the calling thread.
    if (!probeContext_) {
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                EGL_NONE};
        probeContext_ = eglCreateContext(eglDisplay_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
        if (!probeContext_) throw Error(ERR_NOTAVAILABLE, "Platform", "no OpenGL context can be created");
        ExitGate::watch(); // the first context starts parts of the driver
    }
    makeCurrent(probeContext_, nullptr);
    return probeContext_;
}

bool Platform::probeRenderbuffer(int32_t colorFormat, int32_t depthFormat, int32_t samples)
{
    const DriverCall driver;
    if (!driver) return false;
    probeContext();
    const GlFormats::ColorFormat cf = GlFormats::color(colorFormat);
    const GLenum df = GlFormats::depth(depthFormat);
    // A format of zero means no attachment of that kind. An unknown format, or a colour format
    // that cannot be a back buffer, fails without any GL call.
    if ((colorFormat && (!cf.internalFormat || !isBackBufferFormat(colorFormat))) || (depthFormat && !df)) return false;
    // Earlier errors are drained so that the check at the end sees only this probe's errors.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint fbo = 0;
    std::array<GLuint, 2> rb{};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (colorFormat) {
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        // The size is fixed at 16 by 16. A samples value of 0 asks for a single-sample buffer.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, cf.internalFormat, 16, 16);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    } else {
        // With no colour attachment, the draw and read buffers are set to none so that a
        // depth-only framebuffer can be complete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depthFormat) {
        bool stencil = false;
        // This second call only reports whether the format carries stencil, which picks the
        // combined attachment point.
        GlFormats::depth(depthFormat, &stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, df, 16, 16);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, rb[1]);
    }
    // A GL error from the storage calls and an incomplete framebuffer both count as unsupported.
    const bool ok = glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, rb.data());
    glDeleteFramebuffers(1, &fbo);
    return ok;
}

bool Platform::probeTexture(int32_t format)
{
    const DriverCall driver;
    if (!driver) return false;
    probeContext();
    const GlFormats::ColorFormat cf = GlFormats::color(format);
    if (!cf.internalFormat) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Allocates a 4 by 4 level 0 with no data. Only an error from that allocation counts against
    // the format; sampling and rendering are not tried.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(cf.internalFormat), 4, 4, 0, cf.pixelFormat, cf.pixelType,
                 nullptr);
    const bool ok = glGetError() == GL_NO_ERROR;
    glDeleteTextures(1, &tex);
    return ok;
}

AdapterIdentifier Platform::GetAdapterIdentifier(int32_t adapter)
{
    // Only adapter 0 exists, and an injected fault fails the call the same way a wrong adapter
    // does.
    if (adapter != 0 || faultInjected(FaultPoint::AdapterIdentifier))
        throw Error(QX_ERR_DEVICE, "GetAdapterIdentifier", "no such adapter");
    const DriverCall driver;
    if (!driver) return {};
    probeContext();
    AdapterIdentifier id;
    const auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    id.Description = text(GL_RENDERER);
    id.Driver = text(GL_VERSION);
    return id;
}

DisplayMode Platform::GetAdapterDisplayMode(int32_t adapter)
{
    if (adapter != 0 || faultInjected(FaultPoint::DisplayMode))
        throw Error(QX_ERR_DEVICE, "GetAdapterDisplayMode", "no such adapter");
    // Without a screen, the offscreen size is reported at 60 Hz in X8R8G8B8.
    DisplayMode mode{offscreenWidth_, offscreenHeight_, 60, FMT_X8R8G8B8};
    int32_t depth = 24;
    if (!offscreen() && screenSize(mode.Width, mode.Height, depth)) {
        // Depths 24 and 32 both report X8R8G8B8; any depth other than 15, 16, 24 or 32 reports
        // R8G8B8.
        if (depth == 24 || depth == 32)
            mode.Format = FMT_X8R8G8B8;
        else if (depth == 16)
            mode.Format = FMT_R5G6B5;
        else if (depth == 15)
            mode.Format = FMT_X1R5G5B5;
        else
            mode.Format = FMT_R8G8B8;
    }
    return mode;
}

namespace {
constexpr std::array<std::pair<int32_t, int32_t>, 6> modeSizes{
    {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}}};
constexpr std::array<int32_t, 2> modeFormats{FMT_R5G6B5, FMT_X8R8G8B8};
} // namespace

int32_t Platform::GetAdapterModeCount(int32_t adapter)
{
    // Six sizes times two formats gives 12 modes for adapter 0 and none for any other adapter.
    return adapter == 0 ? static_cast<int32_t>(modeSizes.size() * modeFormats.size()) : 0;
}

DisplayMode Platform::EnumAdapterModes(int32_t adapter, int32_t mode)
{
    if (adapter != 0 || mode < 0 || mode >= GetAdapterModeCount(adapter))
        throw Error(QX_ERR_DEVICE, "EnumAdapterModes", "no such mode");
    // The size varies slowest: mode 5 gives size 5 / 2 = 2 (1024 x 768) and format 5 % 2 = 1
    // (X8R8G8B8), while mode 0 is 640 x 480 in R5G6B5.
    const auto& size = modeSizes[static_cast<size_t>(mode) / modeFormats.size()];
    return {size.first, size.second, 60, modeFormats[static_cast<size_t>(mode) % modeFormats.size()]};
}

bool Platform::CheckDeviceFormat(int32_t adapter, int32_t deviceType, int32_t adapterFormat, uint32_t usage,
                                 int32_t resourceType, int32_t checkFormat)
{
    if (adapter != 0 || faultInjected(FaultPoint::CheckDeviceFormat, deviceType, checkFormat)) return false;
    if (!isBackBufferFormat(adapterFormat)) return false;
    // Depth-stencil usage is checked first, then render target, then a texture or surface
    // resource. Any other request is false.
    if (usage & USAGE_DEPTHSTENCIL) return isDepthFormat(checkFormat) && probeRenderbuffer(0, checkFormat, 0);
    if (usage & USAGE_RENDERTARGET) return probeRenderbuffer(checkFormat, 0, 0);
    if (resourceType == RTYPE_TEXTURE || resourceType == RTYPE_SURFACE) return probeTexture(checkFormat);
    return false;
}

bool Platform::CheckDepthStencilMatch(int32_t adapter, int32_t deviceType, int32_t adapterFormat,
                                      int32_t renderTargetFormat, int32_t depthStencilFormat)
{
    if (adapter != 0 || faultInjected(FaultPoint::CheckDepthStencilMatch, deviceType, depthStencilFormat)) return false;
    return isBackBufferFormat(adapterFormat) && probeRenderbuffer(renderTargetFormat, depthStencilFormat, 0);
}

bool Platform::CheckDeviceType(int32_t adapter, int32_t deviceType, int32_t displayFormat, int32_t backBufferFormat,
                               bool windowed)
{
    if (adapter != 0 || faultInjected(FaultPoint::CheckDeviceType, deviceType, backBufferFormat)) return false;
    // A window shows what the desktop shows: the back buffer is converted when it is presented.
    (void)windowed;
    return isBackBufferFormat(displayFormat) && probeRenderbuffer(backBufferFormat, 0, 0);
}

bool Platform::CheckDeviceMultiSampleType(int32_t adapter, int32_t deviceType, int32_t surfaceFormat, bool windowed,
                                          int32_t multiSampleType)
{
    (void)windowed;
    (void)deviceType;
    // Type 0 (no multisampling) is true without a probe, and type 1 is never accepted. Types 2 to
    // 16 are probed with that sample count on the surface format, and no fault is injected here.
    if (adapter != 0 || multiSampleType < 0 || multiSampleType == 1 || multiSampleType > 16) return false;
    return multiSampleType == 0 || probeRenderbuffer(surfaceFormat, 0, multiSampleType);
}

Caps Platform::GetDeviceCaps(int32_t adapter, int32_t deviceType)
{
    if (adapter != 0 || faultInjected(FaultPoint::AdapterCaps, deviceType))
        throw Error(QX_ERR_DEVICE, "GetDeviceCaps", "no such adapter");
    const DriverCall driver;
    if (!driver) return {};
    probeContext();
    return GlDevice::queryCaps(deviceType);
}

DevicePtr Platform::CreateDevice(int32_t adapter, int32_t deviceType, int32_t focusWindow, uint32_t behaviorFlags,
                                 const PresentParameters& params)
{
    (void)focusWindow;
    (void)behaviorFlags;
    // HAL and REF are the only device types accepted. Both build a GlDevice that is handed the
    // requested type.
    if (adapter != 0 || (deviceType != DEVTYPE_HAL && deviceType != DEVTYPE_REF))
        throw Error(QX_ERR_DEVICE, "CreateDevice", "invalid adapter or device type");
    if (faultInjected(FaultPoint::CreateDevice, deviceType, params.BackBufferFormat))
        throw Error(ERR_NOTAVAILABLE, "CreateDevice", "the device refused the present parameters");
    return std::make_shared<GlDevice>(shared_from_this(), deviceType, params);
}

WindowTarget Platform::resolveWindow(int32_t hwnd)
{
    // Offscreen, no window is resolved. Handle 0 selects the engine's full-screen window, -1 its
    // windowed one, and any other handle is the caller's own window, used as given.
    if (offscreen()) return {};
    if (hwnd == 0) return {engineWindow(true), true};
    if (hwnd == -1) return {engineWindow(false), false};
    return {hwnd, false};
}

int32_t Platform::engineWindow(bool fullScreen)
{
    if (offscreen()) return 0;
    const DriverCall driver; // the window's X steps
    if (!driver) return ownWindow_ ? ownWindow_->id() : 0;
    // The window is remade when there is none, when the full-screen choice changed, or when the
    // old one was lost. It is reset first, so the old window and its connection are gone before
    // the new one opens.
    if (!ownWindow_ || ownWindowFullScreen_ != fullScreen || ownWindow_->lost()) {
        ownWindow_.reset();
        // Sized from the offscreen size, which setOffscreenSize keeps within the 1 to 16384 range
        // NativeWindow accepts.
        ownWindow_ = std::make_unique<NativeWindow>(offscreenWidth_, offscreenHeight_, fullScreen, "Quillmaren3D");
        ownWindowFullScreen_ = fullScreen;
    }
    return ownWindow_->id();
}

std::pair<int32_t, int32_t> Platform::clientSize(int32_t window)
{
    int32_t w = 0, h = 0;
    // Falls back to the offscreen size for window 0, for an offscreen platform, or for a window
    // whose size cannot be read.
    if (window != 0 && !offscreen() && windowClientSize(window, w, h)) return {w, h};
    return {offscreenWidth_, offscreenHeight_};
}

void Platform::setOffscreenSize(int32_t width, int32_t height)
{
    offscreenWidth_ = std::clamp(width, 1, 16384);
    offscreenHeight_ = std::clamp(height, 1, 16384);
}

void Platform::pumpEvents()
{
    if (ownWindow_) ownWindow_->pumpEvents();
}

bool Platform::engineWindowLost()
{
    return ownWindow_ && ownWindow_->lost();
}

uint64_t Platform::engineWindowSerial() const
{
    // Returns 0 when there is no window; the serials of real windows start at 1.
    return ownWindow_ ? ownWindow_->serial() : 0;
}

bool Platform::displayAppeared() const
{
    // True only for a platform that fell back to offscreen without being forced, once a display
    // has become reachable.
    return offscreen() && !forcedOffscreen_ && displayReachable();
}

bool Platform::displayGone()
{
    if (offscreen()) return false;
    const DriverCall driver; // a round trip on the driver's connection
    // Past the gate the answer is false, in keeping with the gate's neutral answers.
    return driver && !connectionAlive(static_cast<Display*>(x11Display_));
}

} // namespace qx::gfx
