// Faults of the frame and the start-up as a client meets them, on a real offscreen device: the triangle
// count, the engine's 2D layer at Clear, the cursor's states, a scene left open, refused modes and the
// reason of a failed start-up.
#include "DeviceTestSupport.h"

#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshTable.h"
#include "engine/overlay/Screen8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"

#include <algorithm>

using namespace devicetest;
using namespace qx;

namespace {

// This is the log line written when the engine makes its 2D layer. The tests count exact matches
// of it.
constexpr const char* kScreenLine = "SCREEN INTERFACE 2D : Initialized";

// A solid 24-bit BMP of w x h pixels.
std::string solidBmp(const std::string& path, int32_t w, int32_t h, uint32_t argb)
{
    // The pixels are X8R8G8B8 with the bytes in B, G, R, X order, 4 per pixel, with no padding
    // past w × 4. For example, 0xFF00C000 gives the bytes 00 C0 00 FF. The path is returned so the
    // call can sit inside a load.
    gfx::SurfaceData s;
    s.width = w;
    s.height = h;
    s.format = gfx::FMT_X8R8G8B8;
    s.pitch = w * 4;
    s.bytes.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < s.bytes.size(); i += 4) {
        s.bytes[i] = uint8_t(argb);
        s.bytes[i + 1] = uint8_t(argb >> 8);
        s.bytes[i + 2] = uint8_t(argb >> 16);
        s.bytes[i + 3] = 255;
    }
    gfx::BmpImage::write(path, s);
    return path;
}

// SetUp starts a real 160 × 120 device. TearDown clears the mesh table, the cursor and the
// overlay's background flags, so none of them carry over into the next test.
class FrameFaults : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        resetMeshTable();
        // 32 bits, so the back buffer reads as X8R8G8B8.
        engine->SetEngineMode(160, 120, 32, true);
        ASSERT_TRUE(engine->Initialize(0));
    }
    void TearDown() override
    {
        resetMeshTable();
        EngineState& es = engineState();
        es.scene.CursorState = {};
        es.overlay.BackgroundEnabled = false;
        es.overlay.BackgroundLoaded = false;
        DeviceTest::TearDown();
    }

    // Only lines equal to text are counted. A line that merely contains it does not count.
    static size_t count(const std::vector<std::string>& lines, const std::string& text)
    {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
    }
};

TEST_F(FrameFaults, TheTriangleCountStartsAgainAtEveryClear)
{
    auto scene = Scene8::create();
    Mesh8 pot = scene->CreateMeshBuilder("Pot");
    pot.CreateTeapot();
    // Two frames show the count drops back to 0 at the second Clear, not just at the start.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        engine->Clear();
        EXPECT_EQ(scene->GetTriangleNumber(), 0);
        scene->RenderAllMeshes();
        EXPECT_EQ(scene->GetTriangleNumber(), 10);
        engine->RenderToScreen();
        EXPECT_EQ(scene->GetTriangleNumber(), 10) << "the count holds until the next Clear";
    }
}

TEST_F(FrameFaults, TheFirstClearMakesTheEngines2DLayer)
{
    EXPECT_EQ(count(logEntries(), kScreenLine), 0u);
    engine->Clear();
    engine->RenderToScreen();
    // The line appears after the first frame and not again after the second.
    EXPECT_EQ(count(logEntries(), kScreenLine), 1u);
    engine->Clear();
    engine->RenderToScreen();
    EXPECT_EQ(count(logEntries(), kScreenLine), 1u) << "made once, on first use";
}

TEST_F(FrameFaults, ABackgroundLoadedOnAClientsOwnScreenIsDrawnByTheFrame)
{
    auto scene = Scene8::create();
    // The scene's background is red, and the client's own screen carries a 16 × 16 green image.
    // Green at a corner, the centre and the far corner shows the frame drew that image over the
    // whole back buffer.
    scene->SetSceneBackGround(1, 0, 0);
    auto mine = std::make_shared<Screen8>();
    mine->LoadBackground(solidBmp(work.file("green.bmp"), 16, 16, 0xFF00C000u));
    mine->EnableBackground(true);
    engine->Clear();
    engine->RenderToScreen();
    const gfx::SurfaceData shot = engineState().device.Device3D->ReadBackBuffer();
    ASSERT_EQ(shot.width, 160);
    ASSERT_EQ(shot.format, gfx::FMT_X8R8G8B8);
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{80, 60}, std::pair{157, 117}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_TRUE(scenetest::near(scenetest::pixel(shot, x, y), 0x00C000u)) << std::hex << scenetest::pixel(shot, x, y);
    }
}

TEST_F(FrameFaults, TheCursorIsDrawnInThe2DLayersStates)
{
    const gfx::PresentParameters pp = engineState().device.PresentParams;
    // Wrapping the real device still draws but also records each call, so the order of state
    // changes can be checked.
    auto rec = std::make_shared<gfx::RecordingDevice>(engineState().device.Device3D, pp);
    engineState().device.Device3D = rec;
    auto scene = Scene8::create();
    const Texture8 arrow = TextureFactory8().LoadTexture(solidBmp(work.file("arrow.bmp"), 8, 8, 0xFFFFFFFFu));
    // An index of 0 means the texture did not load.
    ASSERT_NE(arrow.GetIndex(), 0);
    scene->SetCursorTexture(arrow, 8, 8, 0, 0);
    // The last mesh leaves back-face culling and lighting on.
    Mesh8 pot = scene->CreateMeshBuilder("Pot");
    pot.CreateTeapot();
    pot.SetCullMode(QX_BACK_CULL);
    engine->Clear();
    scene->RenderAllMeshes();
    // Calls made before the frame end are dropped, so the first DrawPrimitiveUP found is the
    // cursor's. before then holds only the state the frame end set up for it.
    rec->clearCalls();
    engine->RenderToScreen();
    const std::vector<std::string>& calls = rec->calls();
    const auto cursor = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& c) { return c.rfind("DrawPrimitiveUP(", 0) == 0; });
    ASSERT_NE(cursor, calls.end()) << "the cursor is drawn";
    const std::vector<std::string> before(calls.begin(), cursor);
    const auto has = [&](const std::string& call) { return std::find(before.begin(), before.end(), call) != before.end(); };
    EXPECT_TRUE(has("SetRenderState(22, 1)")) << "culling off";
    EXPECT_TRUE(has("SetRenderState(137, 0)")) << "lighting off";
    EXPECT_TRUE(has("SetRenderState(27, 1)")) << "the 2D layer's blending";
}

TEST_F(FrameFaults, TheNextClearEndsASceneLeftOpen)
{
    engine->Clear();
    // A run-time error in the client here leaves the frame without its end.
    EXPECT_NO_THROW(engine->Clear());
    EXPECT_EQ(count(logEntries(), "FRAME : Clear ended the scene the last frame left open"), 1u);
    EXPECT_NO_THROW(engine->RenderToScreen());
    EXPECT_NO_THROW(engine->Clear());
    EXPECT_NO_THROW(engine->RenderToScreen());
    EXPECT_EQ(count(logEntries(), "FRAME : Clear ended the scene the last frame left open"), 1u);
}

// No Initialize runs here, so each test sets the mode before any start-up.
class ModeFaults : public DeviceTest {};

TEST_F(ModeFaults, ModesNoDeviceCanTakeAreRefusedBeforeAnythingIsStored)
{
    struct Case {
        const char* what;
        int32_t width, height;
        int16_t adapter;
    };
    const Case cases[] = {
        {"negative sides", -640, -480, 0},
        {"negative height", 640, -1, 0},
        {"too wide", kMaxModeSide + 1, 600, 0},
        {"too high", 800, 100000, 0},
        {"negative adapter", 800, 600, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(engine->SetEngineMode(c.width, c.height, 32, true, c.adapter), qx::Error);
        // After each refused mode, all five settings keys must still read the "none" default,
        // which shows nothing was stored.
        for (const char* key : {"Width", "Height", "Format", "Direct3D", "Adapter"})
            EXPECT_EQ(DriverSettings::read(key, "none"), "none") << key;
    }
    engine->SetEngineMode(0, 0, 16, true); // 0 is the start-up's 640 x 480
    // A width of 0 is stored as "0", and the start-up then turns it into 640 × 480.
    EXPECT_EQ(DriverSettings::read("Width", "none"), "0");
    ASSERT_TRUE(engine->Initialize(0));
    int32_t w = 0, h = 0, f = 0;
    engine->GetVideoMode(w, h, f);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(ModeFaults, AFailedStartUpLogsTheDevicesReasonAndShowsIt)
{
    // The hook fails only the device creation. Initialize must return false, log the device's
    // reason, and show exactly one message box whose item 5 quotes it.
    gfx::ScopedFaultHook hook([](const gfx::FaultQuery& q) { return q.point == gfx::FaultPoint::CreateDevice; });
    EXPECT_FALSE(engine->Initialize(0));
    const std::string reason = "CreateDevice: the device refused the present parameters";
    EXPECT_TRUE(contains(logEntries(), "DEVICE INIT ERROR : " + reason));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(" 5- Another problem : the device said \"" + reason + "\"."), std::string::npos)
        << boxes[0].text;
}

} // namespace
