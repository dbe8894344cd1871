// Device start-up offscreen on Mesa: the log of every step, the settings read, the fallbacks of the
// device creation driven by injected faults, the failure messages, and what start-up leaves set.
#include "DeviceTestSupport.h"

#include "engine/core/Error.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/platform/gfx/DeviceDefaults.h"

#include <cmath>

using namespace devicetest;
using namespace qx;
using gfx::FaultPoint;
using gfx::FaultQuery;

namespace {

// Adds nothing to DeviceTest; it exists to group the start-up tests.
class Startup : public DeviceTest {};

// What the start-up must log for the default settings (R5G6B5, 800 x 600, hardware, software vertex
// processing), with the answers of this adapter's probes.
std::vector<std::string> expectedDefaultLog(gfx::Platform& p)
{
    using namespace gfx;
    // The expected lines are built from the answers of this adapter's own probes, so the test
    // holds on any adapter the offscreen platform reports.
    std::vector<std::string> want;
    const AdapterIdentifier id = p.GetAdapterIdentifier(0);
    want.push_back("VENDOR INFO : Video card :" + id.Description + " / " + std::to_string(id.VendorId));
    // The same D16 probe decides two log lines, so both of them appear or neither does.
    if (p.CheckDepthStencilMatch(0, 1, 23, 23, FMT_D16))
        want.push_back("SOME TEST : Basic 16bits Z buffer on current format seems to work");
    if (p.CheckDepthStencilMatch(0, 1, 23, 23, FMT_D16))
        want.push_back("SOME TEST : Basic 16bits Z buffer seems to work with R5G6B5 ");
    if (p.CheckDeviceType(0, 1, 23, 23, false))
        want.push_back("SOME TEST : Your adapter seems to work this the current format");
    // Asks whether format f can serve as a depth-stencil surface, with the same adapter and
    // device-type arguments as the probes above.
    const auto fmt = [&](int32_t f) { return p.CheckDeviceFormat(0, 1, 23, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f); };
    if (fmt(FMT_D16)) {
        want.push_back("DEVICE INIT : The 16bits Z-Buffer is present");
    } else {
        // Even without D16 the log goes on to the device creation below, which still names a depth
        // buffer of 16.
        want.push_back("DEVICE INIT : The Z-Buffer format seems not be compatible with QX8 at the moment");
        want.push_back("DEVICE INIT : QX should crashs");
    }
    // R5G6B5 keeps D16: only the absent deeper formats are logged.
    if (!fmt(FMT_D24S8)) want.push_back("DEVICE INIT : No 24bits ZBuffer");
    if (!fmt(FMT_D32)) want.push_back("DEVICE INIT : No 32 bits ZBuffer");
    want.push_back("DEVICE INIT : Create the device with 800x600 ane the DX8 format 23 / Depth Buffer : 16");
    // Caps of adapter 0, device type 1; its transform-and-lighting and pure-device bits each add a
    // line only when set.
    const Caps caps = p.GetDeviceCaps(0, 1);
    if (caps.DevCaps & DEVCAPS_HWTRANSFORMANDLIGHT)
        want.push_back("DEVICE INIT : T&L Card detected. Creating the device with Hardware VertexProcessing");
    if (caps.DevCaps & DEVCAPS_PUREDEVICE)
        want.push_back("DEVICE INIT : Pure device Card detected. QX supports pure devices.");
    // Exactly one of the two multitexturing lines is logged, chosen by whether more than one
    // texture can be bound at once.
    want.push_back(caps.MaxSimultaneousTextures > 1
                       ? "DEVICE INIT : Your device supports Single pass Multitexturing. Pixel Shaders & Lightmapping "
                         "will use it"
                       : "DEVICE INIT : Your device doesn't support Single Pass Texturing. Pixel Shaders & LMapping "
                         "will use Double-Pass.");
    return want;
}

// Returns the lines from the first one starting with `from` up to and including the next one
// starting with `to`. rfind(x, 0) == 0 is a prefix test. When `from` never occurs the result is
// empty; when `to` never follows, the result runs to the end.
std::vector<std::string> between(const std::vector<std::string>& lines, const std::string& from, const std::string& to)
{
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.rfind(from, 0) == 0) in = true;
        if (in) out.push_back(l);
        if (in && l.rfind(to, 0) == 0) break;
    }
    return out;
}

// The log must match exactly: the probe lines, the fixed steps, then a CPU line and the finishing
// line, with nothing after them.
TEST_F(Startup, DefaultSettingsLogEveryStepInOrder)
{
    ASSERT_TRUE(engine->Initialize(0));
    const std::vector<std::string> lines = logEntries();
    std::vector<std::string> want = expectedDefaultLog(*engineState().device.Direct3D);
    const std::string memory = "DEVICE INIT : Average Free Texture memory : " +
                               std::to_string(engineState().device.InitialTextureMemory / 1024 / 1024) + " MB";
    // The empty entry is swapped for the memory line, so that line is expected right after the
    // probe lines.
    for (const char* l : {"", "DEVICE INIT : Device initialized without problem.", "DEVICE INIT : Create Matrices",
                          "DEVICE INIT : Viewport size (800 600)", "DEVICE INIT : Set the viewport...",
                          "DEVICE INIT : Create Spherical environment mapping matrix.", "DEVICE INIT : Set RenderStates",
                          "TEXTURE REQUIREMENTS CHECKING : D3DFMT_R5G6B5 : Yes",
                          "TEXTURE REQUIREMENTS CHECKING : D3DFMT_A1R5G6B5 : Yes",
                          "MATH HELPER : Create the Cos/Sin Table", "DEVICE INIT : Create the Quillmaren System Font"})
        want.push_back(*l ? l : memory);
    ASSERT_GE(lines.size(), want.size() + 2);
    std::vector<std::string> got(lines.begin(), lines.begin() + static_cast<long>(want.size()));
    EXPECT_EQ(got, want);
    // Only the prefix of the CPU line is fixed, since the rest depends on the machine.
    EXPECT_EQ(lines[want.size()].rfind("CPU DETECTION FOR ASM : ", 0), 0u) << lines[want.size()];
    EXPECT_EQ(lines[want.size() + 1], "DEVICE INIT : Initialization finished ...");
    EXPECT_EQ(lines.size(), want.size() + 2);
}

// With no stored settings the mode is 800 x 600 in format 23, full-screen, with immediate
// presentation and a D16 depth buffer. Texture formats default to the 16-bit pair.
TEST_F(Startup, DefaultSettingsGiveFullScreenR5G6B5)
{
    ASSERT_TRUE(engine->InitCurrentVideoMode());
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(f, 23);
    const DeviceState& dev = engineState().device;
    EXPECT_TRUE(dev.FullScreen);
    EXPECT_TRUE(dev.EngineInitialized);
    EXPECT_EQ(dev.PresentParams.Windowed, 0);
    EXPECT_EQ(dev.PresentParams.PresentationInterval, gfx::PRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(dev.PresentParams.AutoDepthStencilFormat, gfx::FMT_D16);
    EXPECT_EQ(engine->RefreshMode(), QX_REFRESH_DISCARD);
    EXPECT_EQ(engineState().scene.DefaultTextureFormat, gfx::FMT_R5G6B5);
    EXPECT_EQ(engineState().scene.DefaultAlphaTextureFormat, gfx::FMT_A4R4G4B4);
    // ResizeDevice returns false for a full-screen device.
    EXPECT_FALSE(engine->ResizeDevice()) << "a full-screen device does not follow a window";
    EXPECT_TRUE(boxes.empty());
}

// Key and value pairs stored under "test" before start-up, and the mode they must produce.
struct StoredMode {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    int32_t width, height, format;
};

class StoredModes : public Startup, public ::testing::WithParamInterface<StoredMode> {};

TEST_P(StoredModes, FullScreenTakesTheStoredMode)
{
    // The settings are written before Initialize so that the start-up reads them.
    for (const auto& [key, value] : GetParam().stored) DriverSettings::write("test", key, value);
    ASSERT_TRUE(engine->Initialize(0));
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(w, GetParam().width);
    EXPECT_EQ(h, GetParam().height);
    EXPECT_EQ(f, GetParam().format);
    EXPECT_EQ(engineState().input.BackBufferWidth, GetParam().width);
    EXPECT_EQ(engineState().input.BackBufferHeight, GetParam().height);
}

// Zero sizes fall back to 640 x 480, and so does a value that is not a plain number, such as
// "1e99". A stored Format of 22 is taken, while an unparsable one gives 23. Halves round to even:
// 320.5 becomes 320 and 241.5 becomes 242.
INSTANTIATE_TEST_SUITE_P(
    Settings, StoredModes,
    ::testing::Values(StoredMode{"ZeroSize", {{"Width", "0"}, {"Height", "0"}}, 640, 480, 23},
                      StoredMode{"Mode32", {{"Width", "320"}, {"Height", "200"}, {"Format", "22"}}, 320, 200, 22},
                      StoredMode{"NotANumber", {{"Width", "wide"}, {"Height", "1e99"}, {"Format", "x"}}, 640, 480, 23},
                      StoredMode{"HalfEven", {{"Width", "320.5"}, {"Height", "241.5"}}, 320, 242, 23}),
    [](const auto& p) { return std::string(p.param.name); });

// A 32-bit request gives format 22. The log's depth figure follows the depth format actually
// chosen: "16" for D16 and "32" for anything else.
TEST_F(Startup, SetEngineModeThenInitialize)
{
    engine->SetEngineMode(1024, 768, 32, true);
    ASSERT_TRUE(engine->Initialize(0));
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(std::vector<int32_t>({w, h, f}), std::vector<int32_t>({1024, 768, 22}));
    const auto lines = logEntries();
    EXPECT_TRUE(contains(lines, "DEVICE INIT : Create the device with 1024x768 ane the DX8 format 22 / Depth Buffer : " +
                                    std::string(engineState().device.PresentParams.AutoDepthStencilFormat == gfx::FMT_D16
                                                    ? "16"
                                                    : "32")));
}

// Only the hardware creation in X8R8G8B8 fails. The retry in X1R5G5B5 succeeds on the same device
// type, so the reference rasterizer is never tried.
TEST_F(Startup, HardwareFailureFallsBackToX1R5G5B5)
{
    engine->SetEngineMode(640, 480, 32, true);
    gfx::ScopedFaultHook hook([](const FaultQuery& q) {
        return q.point == FaultPoint::CreateDevice && q.deviceType == 1 && q.format == gfx::FMT_X8R8G8B8;
    });
    ASSERT_TRUE(engine->Initialize(0));
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(f, gfx::FMT_X1R5G5B5);
    EXPECT_EQ(engineState().device.Device3D->GetPresentParameters().BackBufferFormat, gfx::FMT_X1R5G5B5);
    EXPECT_FALSE(contains(logEntries(), "DEVICE INIT ERROR : Try with the Reference Rasterizer (Software)"));
}

// When every hardware creation fails, the reference device is used with the first format, R5G6B5,
// rather than the X1R5G5B5 retry format. No message box is shown.
TEST_F(Startup, SecondHardwareFailureUsesTheReferenceDeviceWithTheFirstFormat)
{
    gfx::ScopedFaultHook hook([](const FaultQuery& q) { return q.point == FaultPoint::CreateDevice && q.deviceType == 1; });
    ASSERT_TRUE(engine->Initialize(0));
    EXPECT_EQ(engineState().device.PresentParams.BackBufferFormat, gfx::FMT_R5G6B5);
    EXPECT_EQ(engineState().device.DeviceCaps.DeviceType, gfx::DEVTYPE_REF);
    EXPECT_TRUE(contains(logEntries(), "DEVICE INIT ERROR : Try with the Reference Rasterizer (Software)"));
    EXPECT_TRUE(boxes.empty());
}

// One failing start-up case: the stored format, whether the device-type check fails too, the text
// given to SetErrorInitText, and the box expected.
struct CreationFailure {
    const char* name;
    const char* format;        // stored "Format"
    bool deviceTypeRefuses;    // the 32-bit mode check fails too
    const char* errorInitText; // the client's replacement text
    const char* title;         // "" when no box is shown
    const char* textStart;
};

class CreationFailures : public Startup, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailures, ReportAndReturnFalse)
{
    const CreationFailure& c = GetParam();
    DriverSettings::write("test", "Format", c.format);
    // Every CreateDevice fails, hardware and reference alike; for the refusing case,
    // CheckDeviceType fails as well.
    gfx::ScopedFaultHook hook([&](const FaultQuery& q) {
        return q.point == FaultPoint::CreateDevice || (c.deviceTypeRefuses && q.point == FaultPoint::CheckDeviceType);
    });
    engine->SetErrorInitText(c.errorInitText);
    // The start-up reports failure by returning false and leaves neither a device nor the
    // initialized flag set.
    EXPECT_FALSE(engine->Initialize(0));
    EXPECT_FALSE(engineState().device.EngineInitialized);
    EXPECT_FALSE(engineState().device.Device3D);
    if (*c.title == '\0') {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.title);
        // Only the opening of the box text is compared, as a prefix.
        EXPECT_EQ(boxes[0].text.rfind(c.textStart, 0), 0u) << boxes[0].text;
        EXPECT_EQ(boxes[0].style, MessageBoxHandler::MB_ICONCRITICAL);
    }
    const auto lines = logEntries();
    EXPECT_TRUE(contains(lines, "DEVICE INIT ERROR : Try with the Reference Rasterizer (Software)"));
    EXPECT_FALSE(contains(lines, "DEVICE INIT : Initialization finished ..."));
}

// The client text replaces the standard text, but the title stays the same. Format 22 gets its own
// title only when the device-type check also fails; when that check passes, no box is shown at
// all.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CreationFailures,
    ::testing::Values(
        CreationFailure{"Standard", "23", false, "", "QX3D",
                        "The 3D Engine can't be initialized : can be caused by some reasons : \r\n 1- "},
        CreationFailure{"ClientText", "23", false, "No 3D here", "QX3D", "No 3D here"},
        CreationFailure{"ThirtyTwoBitsRefused", "22", true, "", "Quillmaren3D 32bits mode",
                        "You're trying to use 32 bits mode"},
        CreationFailure{"ThirtyTwoBitsPasses", "22", false, "", "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// 35 characters are two CRLF pairs (4) plus the 31 characters of the closing thanks sentence.
TEST_F(Startup, StandardFailureTextEndsWithThanks)
{
    gfx::ScopedFaultHook hook([](const FaultQuery& q) { return q.point == FaultPoint::CreateDevice; });
    EXPECT_FALSE(engine->Initialize(0));
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& t = boxes[0].text;
    EXPECT_EQ(t.substr(t.size() - 35), "\r\n\r\nThanks for using Quillmaren3D !");
    EXPECT_NE(t.find("\r\n 5- Another problem : "), std::string::npos);
}

// Here the mode is set with false as its last argument. The failed creation is not retried on the
// reference rasterizer, and exactly one box is shown.
TEST_F(Startup, ReferenceDeviceInTheSettingsHasNoFallback)
{
    engine->SetEngineMode(640, 480, 16, false);
    gfx::ScopedFaultHook hook([](const FaultQuery& q) { return q.point == FaultPoint::CreateDevice; });
    EXPECT_FALSE(engine->Initialize(0));
    EXPECT_FALSE(contains(logEntries(), "DEVICE INIT ERROR : Try with the Reference Rasterizer (Software)"));
    EXPECT_EQ(boxes.size(), 1u);
}

// A bad stored adapter fails before any device exists, and the start-up throws qx::Error there
// instead of returning false.
TEST_F(Startup, FailureBeforeTheDeviceIsAnError)
{
    DriverSettings::write("test", "Adapter", "3");
    EXPECT_THROW(engine->Initialize(0), qx::Error);
    EXPECT_FALSE(engineState().device.EngineInitialized);
}

TEST_F(Startup, HardwareProcessingOnlyWithTheStoredChoice)
{
    engine->EnableHardwareTL(true);
    ASSERT_TRUE(engine->Initialize(0));
    // The line is expected exactly when the adapter's caps report hardware transform and lighting.
    const bool hwTL = engineState().device.Direct3D->GetDeviceCaps(0, 1).DevCaps & gfx::DEVCAPS_HWTRANSFORMANDLIGHT;
    EXPECT_EQ(contains(logEntries(), "DEVICE INIT : Hardware processing ON"), hwTL);
    engine->EnableHardwareTL(false);
    ASSERT_TRUE(engine->Initialize(0));
    EXPECT_FALSE(contains(logEntries(), "DEVICE INIT : Hardware processing ON"));
}

TEST_F(Startup, MatricesViewportAndStates)
{
    engine->SetEngineMode(640, 480, 16, true);
    // A far plane set before start-up survives it, while the field of view is set to 1.57075, that
    // is 3.1415 / 2.
    engineState().device.FarPlane = 500; // set by a camera before start-up: kept
    ASSERT_TRUE(engine->Initialize(0));
    const CoreState& core = engineState().core;
    const DeviceState& dev = engineState().device;
    EXPECT_FLOAT_EQ(dev.FarPlane, 500);
    EXPECT_FLOAT_EQ(dev.FieldOfView, 1.57075f);
    // Width over height: the horizontal scale is the vertical one times 480 / 640.
    EXPECT_NEAR(core.ProjectionMatrix.m[0][0], core.ProjectionMatrix.m[1][1] * 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(dev.AspectRatio, 640.0f / 480.0f);
    EXPECT_EQ(core.Viewport.Width, 640);
    EXPECT_EQ(core.Viewport.Height, 480);
    EXPECT_FLOAT_EQ(core.Viewport.MaxZ, 1.0f);
    const gfx::Viewport vp = dev.Device3D->GetViewport();
    EXPECT_EQ(vp.Width, 640);
    // The sphere-map matrix scales by -0.5 on y and offsets x by 0.5.
    EXPECT_FLOAT_EQ(dev.SphereMapMatrix.m[1][1], -0.5f);
    EXPECT_FLOAT_EQ(dev.SphereMapMatrix.m[3][0], 0.5f);
    const gfx::DevicePtr& d = dev.Device3D;
    EXPECT_EQ(d->GetRenderState(gfx::RS_ZENABLE), 1u);
    EXPECT_EQ(d->GetRenderState(gfx::RS_CULLMODE), gfx::CULL_NONE);
    EXPECT_EQ(d->GetRenderState(gfx::RS_AMBIENT), 0xFFFFFFFFu);
    EXPECT_EQ(d->GetTextureStageState(1, gfx::TSS_MINFILTER), gfx::TEXF_LINEAR);
    EXPECT_EQ(d->GetTextureStageState(0, gfx::TSS_ALPHAOP), gfx::TOP_MODULATE);
    EXPECT_EQ(d->GetTextureStageState(0, gfx::TSS_ALPHAARG2), gfx::TA_DIFFUSE);
    EXPECT_EQ(dev.DepthBufferMode, 1);
    EXPECT_TRUE(dev.SystemFont);
    // The engine that started the device is recorded as the device owner.
    EXPECT_EQ(core.DeviceOwner, engine.get());
    EXPECT_TRUE(engineState().input.EngineInitialized);
    EXPECT_FALSE(core.CubicBezierTable.empty());
}

// BitMaskTable[i] is 1 << i up to 30, and entry 31 is 0. CosTable has four entries per degree from
// 0 to 360 inclusive: 4 * 360 + 1 = 1441 entries, with index 360 at 90 degrees.
TEST_F(Startup, MathTables)
{
    ASSERT_TRUE(engine->Initialize(0));
    const CoreState& core = engineState().core;
    EXPECT_EQ(core.BitMaskTable[0], 1);
    EXPECT_EQ(core.BitMaskTable[30], 1 << 30);
    EXPECT_EQ(core.BitMaskTable[31], 0);
    ASSERT_EQ(core.CosTable.size(), 1441u);
    // Because pi is taken as 3.1415, 90 degrees comes out slightly under pi / 2, so its cosine is
    // a small positive value rather than 0.
    EXPECT_GT(core.CosTable[360], 0.0f) << "pi taken as 3.1415";
    EXPECT_LT(core.CosTable[360], 1e-4f);
    EXPECT_FLOAT_EQ(core.SinTable[360], static_cast<float>(std::sin(90.0 * 3.1415 / 180.0)));
    EXPECT_FLOAT_EQ(core.CosTable[0], 1.0f);
}

// The hooks run in the order material, lights, font. An empty hook is skipped, and a throwing one
// does not fail the start-up.
TEST_F(Startup, HooksOfOtherAreasRunInTheirPlace)
{
    std::vector<std::string> order;
    engineState().device.CreateDefaultMaterial = [&] { order.push_back("material"); };
    engineState().device.SetTableLights = [&] { order.push_back("lights"); };
    engineState().device.CreateGUIFont = [&] { order.push_back("font"); };
    ASSERT_TRUE(engine->Initialize(0));
    EXPECT_EQ(order, std::vector<std::string>({"material", "lights", "font"}));
    // The lambdas capture the local `order` by reference; clearing them keeps later start-ups from
    // calling into a destroyed vector.
    engineState().device.CreateDefaultMaterial = nullptr;
    engineState().device.SetTableLights = nullptr;
    engineState().device.CreateGUIFont = [] { throw std::runtime_error("no font"); };
    EXPECT_TRUE(engine->Initialize(0)) << "a failing later step is passed over";
    engineState().device.CreateGUIFont = nullptr;
}

TEST_F(Startup, WindowedOnTheEngineWindowFollowsItsSize)
{
    // Initialize(-1) gives a windowed device, with Windowed stored as -1.
    ASSERT_TRUE(engine->Initialize(-1));
    const DeviceState& dev = engineState().device;
    EXPECT_FALSE(dev.FullScreen);
    EXPECT_EQ(dev.PresentParams.Windowed, -1);
    EXPECT_EQ(dev.PresentParams.BackBufferFormat, gfx::FMT_X8R8G8B8) << "offscreen counts as an X8R8G8B8 desktop";
    // The new size is read only when ResizeDevice runs. Setting the offscreen size back to 800 x
    // 600 afterwards leaves the device at 320 x 200.
    engineState().device.Direct3D->setOffscreenSize(320, 200);
    ASSERT_TRUE(engine->ResizeDevice());
    engineState().device.Direct3D->setOffscreenSize(800, 600);
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(320, 200));
    EXPECT_EQ(engineState().core.Viewport.Width, 320);
    EXPECT_EQ(engineState().input.BackBufferWidth, 320);
    const auto lines = logEntries();
    // The resize logs its own "RE-" sequence, which is cut out of the log and compared whole.
    const auto resize = between(lines, "DEVICE INIT : RE-Creating Matrices", "DEVICE INIT : Re-Setting RenderStates");
    EXPECT_EQ(resize, std::vector<std::string>({"DEVICE INIT : RE-Creating Matrices",
                                                "DEVICE INIT : Viewport Resized (320 200)",
                                                "DEVICE INIT : Re-Setting the viewport...",
                                                "DEVICE INIT : RE-Creating Spherical environment mapping matrix.",
                                                "DEVICE INIT : Re-Setting RenderStates"}));
    EXPECT_EQ(engineState().device.Device3D->GetPresentParameters().BackBufferWidth, 320);
}

TEST_F(Startup, ResizeOrderOnTheRecordingDevice)
{
    ASSERT_TRUE(engine->Initialize(-1));
    // The recording device wraps the live device and records every call as text, so the order of
    // the resize steps can be checked.
    auto rec = std::make_shared<gfx::RecordingDevice>(engineState().device.Device3D,
                                                      engineState().device.Device3D->GetPresentParameters());
    engineState().device.Device3D = rec;
    rec->clearCalls();
    ASSERT_TRUE(engine->ResizeDevice());
    // Only the first 18 calls are compared, beginning with the Reset.
    const std::vector<std::string> calls(rec->calls().begin(), rec->calls().begin() + 18);
    EXPECT_EQ(calls, std::vector<std::string>({
                         "Reset(800, 600, 22)", "SetViewport(0, 0, 800, 600, 0, 1)", "SetTransform(3)",
                         "SetTransform(256)", "SetTransform(2)", "SetTextureStageState(0, 17, 2)",
                         "SetTextureStageState(0, 16, 2)", "SetTextureStageState(1, 17, 2)",
                         "SetTextureStageState(1, 16, 2)", "SetRenderState(139, 4294967295)",
                         "SetRenderState(8, 3)", "SetRenderState(7, 1)", "SetRenderState(14, 1)",
                         "SetRenderState(27, 0)", "SetRenderState(22, 1)", "SetRenderState(9, 2)",
                         "SetRenderState(137, 0)", "SetTextureStageState(0, 11, 0)"}));
    // The resize sets no stage-0 alpha state again, and the value read back is the default for
    // that state.
    EXPECT_TRUE(rec->callsStartingWith("SetTextureStageState(0, 4,").empty()) << "stage 0 alpha is not set again";
    EXPECT_EQ(rec->GetTextureStageState(0, gfx::TSS_ALPHAOP), gfx::defaultTextureStageState(0, gfx::TSS_ALPHAOP));
}

TEST_F(Startup, SettersBeforeAndAfterStartUp)
{
    // Set before start-up, a refresh mode of 0 reads as 1 after it, and VSync gives a presentation
    // interval of one.
    engine->SetRefreshMode(0);
    engine->SetVSync(true);
    ASSERT_TRUE(engine->Initialize(0));
    EXPECT_EQ(engine->RefreshMode(), 1);
    EXPECT_EQ(engineState().device.PresentParams.PresentationInterval, gfx::PRESENT_INTERVAL_ONE);
    // After start-up, antialiasing goes straight to the device's render state.
    engine->EnableAntialising(true);
    EXPECT_EQ(engineState().device.Device3D->GetRenderState(gfx::RS_MULTISAMPLEANTIALIAS), 1u);
    EXPECT_NO_THROW(engine->ResetDevice());
}

// Without a started device every device call throws qx::Error, except ResizeDevice, which returns
// false.
TEST_F(Startup, DeviceCallsNeedADevice)
{
    EXPECT_THROW(engine->Clear(), qx::Error);
    EXPECT_THROW(engine->ResetDevice(), qx::Error);
    EXPECT_THROW(engine->EnableAntialising(true), qx::Error);
    EXPECT_THROW(engine->ScreenShot(work.file("x.bmp")), qx::Error);
    EXPECT_FALSE(engine->ResizeDevice());
}

TEST_F(Startup, TeardownReleasesFontDeviceAndAdapter)
{
    bool guiFontReleased = false;
    // The release hook captures a local variable by reference, so it is cleared again once the
    // engine is gone.
    engineState().device.ReleaseGUIFont = [&] { guiFontReleased = true; };
    ASSERT_TRUE(engine->Initialize(0));
    // Destroying the engine performs the teardown: it releases the GUI font, clears the device,
    // adapter and system font, and logs five unload lines last.
    engine.reset();
    engineState().device.ReleaseGUIFont = nullptr;
    EXPECT_TRUE(guiFontReleased);
    EXPECT_FALSE(engineState().device.Device3D);
    EXPECT_FALSE(engineState().device.Direct3D);
    EXPECT_FALSE(engineState().device.SystemFont);
    const auto lines = logEntries();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              std::vector<std::string>({"Unload Font", "Unload Device", "Unload D3D", "Unload DX", "Unload finished"}));
}

TEST_F(Startup, DriverSettingsOfTheAdapter)
{
    // An adapter index with nothing behind it gives empty settings.
    const QX_DRIVERSETTINGS none = engine->GetDriverSettings(1);
    EXPECT_TRUE(none.DriverName.empty());
    EXPECT_TRUE(none.ModeFormat.empty());
    const QX_DRIVERSETTINGS s = engine->GetDriverSettings(0);
    EXPECT_FALSE(s.DriverName.empty());
    EXPECT_GE(s.ModeCount, 1);
    // The mode list ends with an all-zero entry, so it holds one more element than ModeCount; each
    // real mode reports a depth of 16 or 32.
    ASSERT_EQ(s.ModeFormat.size(), static_cast<size_t>(s.ModeCount) + 1);
    EXPECT_EQ(s.ModeFormat.back().Width, 0);
    EXPECT_EQ(s.ModeFormat.back().Format, 0);
    for (int i = 0; i < s.ModeCount; ++i) {
        EXPECT_GT(s.ModeFormat[static_cast<size_t>(i)].Width, 0);
        const int32_t f = s.ModeFormat[static_cast<size_t>(i)].Format;
        EXPECT_TRUE(f == 16 || f == 32) << f;
    }
}

} // namespace

namespace {

TEST_F(Startup, MessageBoxesAreLoggedAndFallBackToStandardErrorWithoutADisplay)
{
    // With no handler installed and QX_HEADLESS set, show writes the title, a newline and the text
    // to standard error, and answers OK.
    MessageBoxHandler::setHandler(nullptr);
    setenv("QX_HEADLESS", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxHandler::show("first\r\nsecond", "Title", MessageBoxHandler::MB_ICONCRITICAL),
              MessageBoxHandler::ANSWER_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Title\nfirst\r\nsecond"), std::string::npos) << err;
    // In the log line the CRLF becomes a single space.
    EXPECT_TRUE(contains(logEntries(), "MESSAGE BOX : Title : first second"));
}

} // namespace

namespace {

TEST_F(Startup, PauseWithTheEnginesOwnPumpReturns)
{
    ASSERT_TRUE(engine->Initialize(-1));
    // The tick difference is cast to uint32_t before the comparison, so it stays right across a
    // wrap of the counter.
    const int32_t start = engine->TickCount();
    engine->Pause(3);
    EXPECT_GT(static_cast<uint32_t>(engine->TickCount() - start), 3u);
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    // Pausing pumps the engine's own window events; a window whose size has not changed causes no
    // resize.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(800, 600)) << "an unchanged window is not resized";
}

} // namespace
