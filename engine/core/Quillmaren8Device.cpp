// The engine object's device start-up: probes, depth buffer, present parameters, creation with its
// fallbacks, and the defaults every later drawing relies on.
#include "engine/core/Quillmaren8.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/EngineWindowCaption.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8DeviceSetup.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/TextureRequirements.h"
#include "engine/platform/text/Font.h"

#include <climits>
#include <cmath>
#include <string>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

constexpr float kDefaultFieldOfView = 1.57075f; // 3.1415 / 2
constexpr float kDefaultFarPlane = 4096.0f;
// Where every start places the camera: at the origin, looking along +Z with up +Y.
constexpr QX_VECTOR3 kStartEye{0, 0, 0};
constexpr QX_VECTOR3 kStartLookAt{0, 0, 1};

// A driver setting read as a number and rounded halves to even; a value past 32 bits reads as 0.
int32_t settingInt(const std::string& key, const std::string& fallback)
{
    const double v = std::nearbyint(DriverSettings::readNumber(key, fallback));
    if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<int32_t>(v);
}

struct StartSettings {
    int32_t deviceType = gfx::DEVTYPE_HAL;
    int32_t width = 800, height = 600, format = gfx::FMT_R5G6B5, adapter = 0;
    bool hardwareTL = false;
};

StartSettings readSettings()
{
    StartSettings s;
    s.deviceType = settingInt("Direct3D", "0") == 0 ? gfx::DEVTYPE_HAL : gfx::DEVTYPE_REF;
    s.width = settingInt("Width", "800");
    s.height = settingInt("Height", "600");
    s.format = settingInt("Format", "23");
    s.adapter = settingInt("Adapter", "0");
    if (s.width == 0) s.width = 640;
    if (s.height == 0) s.height = 480;
    if (s.format == 0) s.format = gfx::FMT_R5G6B5;
    s.hardwareTL = DriverSettings::readNumber("T&L", "0") == -1.0;
    return s;
}

// A step after the device creation: a failure is passed over and start-up goes on.
template <typename Body>
void skippable(Body&& body)
{
    try {
        body();
    } catch (...) {
    }
}

gfx::Platform& platform()
{
    DeviceState& dev = engineState().device;
    if (dev.Direct3D && (dev.Direct3D->displayGone() || dev.Direct3D->displayAppeared())) {
        // Its device drew on a server that has ended, or offscreen for want of one that is there now: the
        // engine starts as a new process would, on the display reachable now or offscreen.
        WriteLog(dev.Direct3D->offscreen() ? "DEVICE INIT : a display is reachable; the adapter is opened again"
                                           : "DEVICE INIT : the display server is gone; the adapter is opened again");
        dev.SystemFont.reset();
        dev.Device3D.reset();
        dev.Direct3D.reset();
    }
    if (!dev.Direct3D) dev.Direct3D = gfx::Platform::create();
    return *dev.Direct3D;
}

// The adapter for a start, or nullptr when no display of any kind can be opened (the driver missing, the
// process ending): the start fails as a refused device does, logged.
gfx::Platform* startPlatform()
{
    try {
        return &platform();
    } catch (const Error& e) {
        WriteLog(std::string("DEVICE INIT ERROR : ") + e.what());
        return nullptr;
    }
}

void logDiagnosticProbes(gfx::Platform& p, const StartSettings& s, bool windowed)
{
    using namespace gfx;
    if (p.CheckDepthStencilMatch(s.adapter, DEVTYPE_HAL, s.format, s.format, FMT_D16))
        WriteLog("SOME TEST : Basic 16bits Z buffer on current format seems to work");
    if (p.CheckDepthStencilMatch(s.adapter, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, FMT_D16))
        WriteLog("SOME TEST : Basic 16bits Z buffer seems to work with R5G6B5 ");
    if (p.CheckDeviceType(s.adapter, DEVTYPE_HAL, s.format, s.format, windowed))
        WriteLog("SOME TEST : Your adapter seems to work this the current format");
}

// The deepest depth format that passes; an R5G6B5 back buffer keeps D16.
int32_t chooseDepthFormat(gfx::Platform& p, const StartSettings& s)
{
    using namespace gfx;
    int32_t depth = FMT_D16;
    const auto supported = [&](int32_t f) {
        return p.CheckDeviceFormat(s.adapter, DEVTYPE_HAL, s.format, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f);
    };
    if (supported(FMT_D16)) {
        WriteLog("DEVICE INIT : The 16bits Z-Buffer is present");
    } else {
        WriteLog("DEVICE INIT : The Z-Buffer format seems not be compatible with QX8 at the moment");
        WriteLog("DEVICE INIT : QX should crashs");
    }
    const auto deeper = [&](int32_t f, const char* present, const char* absent) {
        if (!supported(f)) {
            WriteLog(absent);
        } else if (p.CheckDepthStencilMatch(s.adapter, DEVTYPE_HAL, s.format, s.format, f) &&
                   s.format != FMT_R5G6B5) {
            WriteLog(present);
            depth = f;
        }
    };
    deeper(FMT_D24S8, "DEVICE INIT : The 24bits Z-Buffer is present", "DEVICE INIT : No 24bits ZBuffer");
    deeper(FMT_D32, "DEVICE INIT : The 32bits Z-Buffer is present", "DEVICE INIT : No 32 bits ZBuffer");
    return depth;
}

bool desktopFormatUsable(int32_t format) { return format >= gfx::FMT_A8R8G8B8 && format <= gfx::FMT_A1R5G5B5; }

void refuseDesktopFormat()
{
    WriteLog("INITIALIZE WINDOWED : Wrong Video mode : QX and 3d cards can't use 24bits or 8bits format.");
    MessageBoxHandler::show("VIDEO MODE ERROR : \r\n\r\nQuillmaren3D and 3d cards don't support the 24bits or 8bits "
                            "mode. To run the engine in windowed mode, the desktop video mode must be in 16bits "
                            "(or even 32bits if your card support it)",
                            "Quillmaren3D Init Error", MessageBoxHandler::MB_ICONCRITICAL);
}

// The capability logs; returns whether hardware transform and lighting was found.
bool logAdapterCaps(const gfx::Caps& caps)
{
    DeviceState& dev = engineState().device;
    bool hardwareTL = false;
    if (caps.DevCaps & gfx::DEVCAPS_HWTRANSFORMANDLIGHT) {
        WriteLog("DEVICE INIT : T&L Card detected. Creating the device with Hardware VertexProcessing");
        hardwareTL = true;
    }
    if (caps.DevCaps & gfx::DEVCAPS_PUREDEVICE)
        WriteLog("DEVICE INIT : Pure device Card detected. QX supports pure devices.");
    if (caps.MaxSimultaneousTextures > 1) {
        WriteLog("DEVICE INIT : Your device supports Single pass Multitexturing. Pixel Shaders & Lightmapping will "
                 "use it");
        dev.SinglePassMultitexture = true;
    } else {
        WriteLog("DEVICE INIT : Your device doesn't support Single Pass Texturing. Pixel Shaders & LMapping will use "
                 "Double-Pass.");
        dev.SinglePassMultitexture = false;
    }
    // There is no W buffer to draw with: a device that reports one still starts with the Z buffer.
    if (caps.RasterCaps & gfx::RASTERCAPS_WBUFFER)
        WriteLog("DEVICE INIT : Your device supports W-Buffer. Quillmaren will use it.");
    dev.DepthBufferMode = 1;
    return hardwareTL;
}

// A new device starts with its own states: what the engine keeps of those it set on the last one (fog switched
// on, the user clip planes enabled, the gamma ramp over the frame) starts again with it, as at the first start.
void forgetStatesOfTheLastDevice()
{
    EngineState& es = engineState();
    es.core.FogEnabled = false;
    es.core.ClipPlaneEnabled = {};
    if (es.device.ResetGammaRamp) es.device.ResetGammaRamp();
}

// The camera's values follow the start's view, so that its queries answer for what the frames draw: the place
// set before a new start or a resize is gone as the view is. The billboards are the start view's own (no turn).
void placeCameraAtStart()
{
    EngineState& es = engineState();
    es.device.CameraPosition = kStartEye;
    es.device.CameraLookAt = kStartLookAt;
    es.device.CameraRoll = 0;
    es.device.BillboardMatrix = Math3D::MatrixIdentity();
    es.device.BillboardMatrixY = Math3D::MatrixIdentity();
}

// Made planes are normalised; an engine's planes are all zero until its first frame end makes them.
bool frustumPlanesMade()
{
    for (const QX_PLANE& p : engineState().core.FrustumPlanes)
        if (p.a != 0 || p.b != 0 || p.c != 0 || p.d != 0) return true;
    return false;
}

} // namespace

// Matrices, viewport and transforms for a back buffer of width x height. The projection's aspect is
// width over height, so the picture is not stretched.
void setUpViewMatrices(int32_t width, int32_t height, const char* sizeLog)
{
    EngineState& es = engineState();
    CoreState& core = es.core;
    DeviceState& dev = es.device;
    placeCameraAtStart();
    core.ViewMatrix = Math3D::MatrixLookAtLH(kStartEye, kStartLookAt, {0, 1, 0});
    core.WorldMatrix = Math3D::MatrixIdentity();
    if (dev.FarPlane == 0) dev.FarPlane = kDefaultFarPlane;
    if (dev.FieldOfView == 0) dev.FieldOfView = kDefaultFieldOfView;
    WriteLog(sizeLog + std::to_string(width) + " " + std::to_string(height) + ")");
    dev.AspectRatio = static_cast<float>(width) / static_cast<float>(height);
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(dev.FieldOfView, dev.AspectRatio, 1.0f, dev.FarPlane);
    // The visibility queries answer for the view the next frames draw with, not for the last frame's. Before the
    // engine's first frame end there are still none: every sphere passes, as at a first start.
    if (frustumPlanesMade()) QuillmarenGlobal::UpdateFrustumPlanes();
}

void applyViewport(int32_t width, int32_t height, const char* setLog)
{
    EngineState& es = engineState();
    CoreState& core = es.core;
    WriteLog(setLog);
    core.Viewport = {0, 0, width, height, 0.0f, 1.0f};
    gfx::Device& d = *es.device.Device3D;
    d.SetViewport({0, 0, width, height, 0.0f, 1.0f});
    d.SetTransform(gfx::TS_PROJECTION, core.ProjectionMatrix);
    d.SetTransform(gfx::TS_WORLD, core.WorldMatrix);
    core.DeviceWorldTransform = core.WorldMatrix;
    d.SetTransform(gfx::TS_VIEW, core.ViewMatrix);
}

void setSphereMapMatrix()
{
    QX_MATRIX& m = engineState().device.SphereMapMatrix;
    m = QX_MATRIX{};
    m.m[0][0] = 0.5f;
    m.m[1][1] = -0.5f;
    m.m[2][2] = 1.0f;
    m.m[3][0] = 0.5f;
    m.m[3][1] = 0.5f;
    m.m[3][3] = 1.0f;
}

// The render states of start-up; a resize leaves out the three stage-0 alpha states.
void setDefaultRenderStates(bool stage0Alpha)
{
    using namespace gfx;
    DeviceState& dev = engineState().device;
    Device& d = *dev.Device3D;
    d.SetTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    d.SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
    d.SetTextureStageState(1, TSS_MINFILTER, TEXF_LINEAR);
    d.SetTextureStageState(1, TSS_MAGFILTER, TEXF_LINEAR);
    d.SetRenderState(RS_AMBIENT, 0xFFFFFFFFu);
    d.SetRenderState(RS_FILLMODE, FILL_SOLID);
    d.SetRenderState(RS_ZENABLE, static_cast<uint32_t>(dev.DepthBufferMode));
    d.SetRenderState(RS_ZWRITEENABLE, 1);
    d.SetRenderState(RS_ALPHABLENDENABLE, 0);
    d.SetRenderState(RS_CULLMODE, CULL_NONE);
    d.SetRenderState(RS_SHADEMODE, SHADE_GOURAUD);
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
    if (!stage0Alpha) return;
    d.SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    d.SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d.SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
}

void createSystemFont()
{
    DeviceState& dev = engineState().device;
    dev.SystemFont = std::make_shared<text::Font>(dev.Device3D, text::FontDesc{});
}

void fillMathTables()
{
    CoreState& core = engineState().core;
    for (int i = 0; i < 31; ++i) core.BitMaskTable[static_cast<size_t>(i)] = static_cast<int32_t>(1u << i);
    core.BitMaskTable[31] = 0;
    WriteLog("MATH HELPER : Create the Cos/Sin Table");
    core.CosTable.assign(1441, 0.0f);
    core.SinTable.assign(1441, 0.0f);
    for (int i = 0; i <= 1440; ++i) {
        const double angle = static_cast<double>(i) / 4.0 * 3.1415 / 180.0;
        core.CosTable[static_cast<size_t>(i)] = static_cast<float>(std::cos(angle));
        core.SinTable[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
    }
}

namespace {

void detectProcessor()
{
    CoreState& core = engineState().core;
    core.HasSSE = 0;
    core.Has3DNow = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 25))) core.HasSSE = -1;
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u &&
        __get_cpuid(0x80000001u, &a, &b, &c, &d) && (d & (1u << 31)))
        core.Has3DNow = -1;
#endif
    std::string text = "CPU DETECTION FOR ASM : ";
    if (core.HasSSE) text += "SSE/SIMD Optimization actived (Pentium 2/3/4)";
    else if (core.Has3DNow) text += "3D NOW Optimization actived (Athlon/AMD processor)";
    else text += "NO Optimization, using standard ASM";
    WriteLog(text);
}

} // namespace

bool Quillmaren8::Initialize(int32_t hwnd)
{
    EngineState& es = engineState();
    DeviceState& dev = es.device;
    WriteLog("", true);
    StartSettings s = readSettings();
    gfx::Platform* started = startPlatform();
    if (!started) return false;
    gfx::Platform& p = *started;

    const gfx::AdapterIdentifier id = p.GetAdapterIdentifier(s.adapter);
    WriteLog("VENDOR INFO : Video card :" + id.Description + " / " + std::to_string(id.VendorId));
    logDiagnosticProbes(p, s, hwnd != 0);
    const int32_t depthFormat = chooseDepthFormat(p, s);
    if (refreshMode_ == 0) refreshMode_ = QX_REFRESH_DISCARD;

    gfx::PresentParameters pp = dev.PresentParams;
    pp.BackBufferCount = 1;
    pp.SwapEffect = refreshMode_;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = depthFormat;
    const gfx::WindowTarget target = p.resolveWindow(hwnd);
    if (hwnd == 0) {
        dev.FullScreen = true;
        dev.DeviceWindow = target.window;
        pp.BackBufferFormat = s.format;
        pp.BackBufferWidth = s.width;
        pp.BackBufferHeight = s.height;
        pp.Windowed = 0;
        pp.FullScreenRefreshRate = 0;
        pp.PresentationInterval = dev.VSyncEnabled != 0 ? gfx::PRESENT_INTERVAL_ONE : gfx::PRESENT_INTERVAL_IMMEDIATE;
    } else {
        dev.FullScreen = false;
        dev.DeviceWindow = target.window;
        const gfx::DisplayMode desktop = p.GetAdapterDisplayMode(s.adapter);
        pp.BackBufferFormat = desktop.Format;
        std::tie(s.width, s.height) = p.clientSize(dev.DeviceWindow);
        pp.BackBufferWidth = s.width;
        pp.BackBufferHeight = s.height;
        pp.Windowed = -1;
    }
    dev.OnEngineWindow = target.window != 0 && (hwnd == 0 || hwnd == -1);
    // The engine's own window may just have been opened (with the standard caption).
    EngineWindowCaption::apply();
    pp.DeviceWindow = dev.DeviceWindow;
    dev.PresentParams = pp;
    if (hwnd != 0 && !desktopFormatUsable(pp.BackBufferFormat)) {
        refuseDesktopFormat();
        return false;
    }

    WriteLog("DEVICE INIT : Create the device with " + std::to_string(pp.BackBufferWidth) + "x" +
             std::to_string(pp.BackBufferHeight) + " ane the DX8 format " + std::to_string(pp.BackBufferFormat) +
             " / Depth Buffer : " + (depthFormat == gfx::FMT_D16 ? "16" : "32"));
    gfx::Caps adapterCaps;
    bool hardwareTL = false;
    skippable([&] {
        adapterCaps = p.GetDeviceCaps(s.adapter, s.deviceType);
        hardwareTL = logAdapterCaps(adapterCaps);
    });
    uint32_t vertexProcessing = gfx::CREATE_SOFTWARE_VERTEXPROCESSING;
    if (s.hardwareTL && hardwareTL) {
        WriteLog("DEVICE INIT : Hardware processing ON");
        vertexProcessing = gfx::CREATE_MIXED_VERTEXPROCESSING;
    }
    dev.PresentParams.MultiSampleType = multiSampleTp_;

    // A device on the same window cannot share its surface with the new one.
    if (dev.Device3D && dev.DeviceWindow != 0 && dev.Device3D->GetPresentParameters().DeviceWindow == dev.DeviceWindow) {
        dev.SystemFont.reset();
        dev.Device3D.reset();
    }
    gfx::DevicePtr created;
    std::string reason;
    const auto create = [&](int32_t type, uint32_t flags) {
        try {
            created = p.CreateDevice(s.adapter, type, dev.DeviceWindow, flags, dev.PresentParams);
            return true;
        } catch (const std::exception& e) {
            // The driver's own words are the one clue a user can act on.
            reason = e.what();
            WriteLog("DEVICE INIT ERROR : " + reason);
            return false;
        }
    };
    bool ok = create(s.deviceType, vertexProcessing);
    if (!ok && s.deviceType == gfx::DEVTYPE_HAL) {
        const int32_t remembered = dev.PresentParams.BackBufferFormat;
        dev.PresentParams.BackBufferFormat = gfx::FMT_X1R5G5B5;
        ok = create(gfx::DEVTYPE_HAL, vertexProcessing);
        if (!ok) {
            dev.PresentParams.BackBufferFormat = remembered;
            WriteLog("DEVICE INIT ERROR : Try with the Reference Rasterizer (Software)");
            ok = create(gfx::DEVTYPE_REF, gfx::CREATE_SOFTWARE_VERTEXPROCESSING);
        }
    }
    if (!ok) {
        // An exit on another thread refuses the device: nobody is left to read a message box.
        if (!gfx::ExitGate::closed()) reportCreationFailure(reason);
        return false;
    }
    dev.SystemFont.reset();
    dev.Device3D = created;
    forgetStatesOfTheLastDevice();
    skippable([&] {
        dev.DeviceCaps = created->GetDeviceCaps();
        dev.PointSize = dev.DeviceCaps.MaxPointSize;
    });

    skippable([&] {
        dev.InitialTextureMemory = created->GetAvailableTextureMem();
        WriteLog("DEVICE INIT : Average Free Texture memory : " +
                 std::to_string(dev.InitialTextureMemory / 1024 / 1024) + " MB");
    });
    dev.EngineInitialized = true;
    WriteLog("DEVICE INIT : Device initialized without problem.");
    {
        const EngineObjectsLock lock;
        es.core.DeviceOwner = this;
    }
    resizeEnabled_ = !dev.FullScreen;
    es.input.SetDeviceInfo(true, dev.FullScreen);
    es.input.SetBackBufferSize(s.width, s.height);

    skippable([&] {
        WriteLog("DEVICE INIT : Create Matrices");
        setUpViewMatrices(s.width, s.height, "DEVICE INIT : Viewport size (");
    });
    skippable([&] { applyViewport(s.width, s.height, "DEVICE INIT : Set the viewport..."); });
    skippable([] {
        WriteLog("DEVICE INIT : Create Spherical environment mapping matrix.");
        setSphereMapMatrix();
    });
    skippable([] {
        WriteLog("DEVICE INIT : Set RenderStates");
        setDefaultRenderStates(true);
    });
    skippable([&] {
        if (dev.CreateDefaultMaterial) dev.CreateDefaultMaterial();
    });
    skippable([&] {
        if (dev.SetTableLights) dev.SetTableLights();
    });
    skippable([] { QuillmarenGlobal::CheckTextureFormats(); });
    skippable([] { QuillmarenMath::BuildBezierTables(); });
    dev.DetailTextureOp = (adapterCaps.TextureOpCaps & gfx::TEXOPCAPS_ADDSIGNED) ? gfx::TOP_ADDSIGNED : gfx::TOP_MODULATE;
    skippable([&] {
        if (dev.CreateGUIFont) dev.CreateGUIFont();
    });
    skippable([] { fillMathTables(); });
    bool result = false;
    skippable([&] {
        WriteLog("DEVICE INIT : Create the Quillmaren System Font");
        result = true;
        createSystemFont();
    });
    skippable([] { detectProcessor(); });
    WriteLog("DEVICE INIT : Initialization finished ...");
    return result;
}

void Quillmaren8::reportCreationFailure(const std::string& reason)
{
    DeviceState& dev = engineState().device;
    const int32_t format = dev.PresentParams.BackBufferFormat;
    using MessageBoxHandler::MB_ICONCRITICAL;
    if (!errorInitText_.empty()) {
        MessageBoxHandler::show(errorInitText_, "QX3D", MB_ICONCRITICAL);
    } else if (format == gfx::FMT_A8R8G8B8 || format == gfx::FMT_X8R8G8B8) {
        bool passes = false;
        skippable([&] {
            passes = platform().CheckDeviceType(0, gfx::DEVTYPE_HAL, format, format, dev.PresentParams.Windowed != 0);
        });
        if (!passes)
            MessageBoxHandler::show("You're trying to use 32 bits mode, but your 3d card doesn't support this mode. "
                                    "Please use the 16bits mode and it will fix the problem.",
                                    "Quillmaren3D 32bits mode", MB_ICONCRITICAL);
    } else {
        const std::string crlf = "\r\n";
        MessageBoxHandler::show(
            "The 3D Engine can't be initialized : can be caused by some reasons : " + crlf +
                " 1- You're trying to use Quillmaren with a video card non compatible with DX8 (Voodoo 2, old cards) "
                ": Sorry, you must buy a new card." + crlf +
                " 2- A DirectX program has crashed during this Windows session : Try to restart the computer, it "
                "should resolve the problem" + crlf +
                " 3- Your driver is not correctly installed : Try to find the newest drivers for your 3d card "
                "compatible with DirectX8" + crlf +
                " 4- The video mode isn't compatible with your video card : Try to select another video mode in "
                "16bits if possible. " + crlf +
                " 5- Another problem : the device said \"" + reason +
                "\". Please write to the support of Quillmaren3D with the debug log of this run." +
                crlf + crlf + "Thanks for using Quillmaren3D !",
            "QX3D", MB_ICONCRITICAL);
    }
}

bool Quillmaren8::Init3DWindowedMode(int32_t formHandle, bool EnableHardwareTNL)
{
    EnableHardwareTL(EnableHardwareTNL);
    return Initialize(formHandle);
}

void Quillmaren8::Init3DFullscreen(int32_t Width, int32_t Height, int32_t BPP, bool EnableTransformAndLighting,
                                   bool EnableVsync)
{
    SetVSync(EnableVsync);
    EnableHardwareTL(EnableTransformAndLighting);
    SetEngineMode(Width, Height, BPP, true, 0);
    Initialize(0);
}

bool Quillmaren8::InitCurrentVideoMode() { return Initialize(0); }

} // namespace qx

namespace qx::QuillmarenGlobal {

namespace {

// Asks for a 256 x 256 texture of one level in format; true when the format came back unchanged.
bool checkFormat(int32_t& format)
{
    DeviceState& dev = engineState().device;
    const int32_t wanted = format;
    int32_t w = 256, h = 256, levels = 1;
    gfx::CheckTextureRequirements(*dev.Direct3D, dev.DeviceCaps.DeviceType, w, h, levels, format);
    return format == wanted;
}

std::string yesNo(bool yes) { return yes ? "Yes" : "No"; }

} // namespace

void CheckTextureFormats()
{
    const DeviceState& dev = engineState().device;
    if (!dev.Device3D || !dev.Direct3D)
        throw Error(QX_ERR_OBJECT_MISSING, "CheckTextureFormats", "the device has not been created");
    SceneState& textures = engineState().scene;
    int32_t format = gfx::FMT_R5G6B5;
    const bool r5g6b5 = checkFormat(format);
    WriteLog("TEXTURE REQUIREMENTS CHECKING : D3DFMT_R5G6B5 : " + yesNo(r5g6b5));
    textures.DefaultTextureFormat = format;
    if (format == gfx::FMT_R5G6B5) {
        int32_t alpha = gfx::FMT_A4R4G4B4;
        WriteLog("TEXTURE REQUIREMENTS CHECKING : D3DFMT_A1R5G6B5 : " + yesNo(checkFormat(alpha)));
        textures.DefaultAlphaTextureFormat = alpha;
        return;
    }
    format = gfx::FMT_A8R8G8B8;
    WriteLog("TEXTURE REQUIREMENTS CHECKING : D3DFMT_A8R8G8B8 : " + yesNo(checkFormat(format)));
    textures.DefaultTextureFormat = format;
    if (format != gfx::FMT_A8R8G8B8) {
        WriteLog("TEXTURE REQUIEREMENTS CHECKING : Quillmaren may have problems because your 3d card doesn't "
                 "support the 16bits or 32bits texture mode ");
        WriteLog("TEXTURE REQUIEREMENTS CHECKING : Format that will be used " + std::to_string(format));
    }
}

} // namespace qx::QuillmarenGlobal
