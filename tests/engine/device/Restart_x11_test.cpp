// A new start of the engine after any loss on a display: a user font, a textured mesh, and a lit one with the
// client's material and lights, made before, draw on the new device; after the display server itself ends, a
// new engine starts as a new process would, goes back to a display once one is there again, notices its later
// loss, and the lost connections leave nothing behind.
#include "RestartTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/DisplayServers.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace restarttest {
namespace {

constexpr int32_t kDeviceLost = static_cast<int32_t>(0x88760868u);

class RestartOnDisplay : public RestartTest {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        RestartTest::SetUp();
    }
};

// What happens to the engine's window before the new start.
struct Loss {
    const char* name;
    bool killWindow;
};

class RestartAfterLoss : public RestartOnDisplay, public ::testing::WithParamInterface<Loss> {
protected:
    void lose()
    {
        if (GetParam().killWindow) qxtest::killClientOf(engineState().device.DeviceWindow);
    }
};

TEST_P(RestartAfterLoss, AUserFontMadeBeforeDrawsOnTheNewDevice)
{
    ASSERT_TRUE(engine->Initialize(-1));
    ASSERT_NE(engineState().device.DeviceWindow, 0);
    makeBigFont();
    EXPECT_GT(textPixels(20, 10, 160, 50), 20);
    const std::weak_ptr<gfx::Device> first = engineState().device.Device3D;
    lose();

    ASSERT_TRUE(engine->Initialize(-1)) << "the old window's surface outlived its device";
    EXPECT_NE(engineState().device.DeviceWindow, 0);
    EXPECT_TRUE(first.expired()) << "something kept the first device alive";
    EXPECT_GT(textPixels(30, 40, 170, 80), 20) << "no text on the new device";
    engine->Clear();
    engine->RenderToScreen();
}

TEST_P(RestartAfterLoss, ATexturedMeshMadeBeforeDrawsAfterTheNewStart)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeRedBlock();
    ASSERT_TRUE(scenetest::near(blockCentre(), 0xFF0000)) << std::hex << blockCentre();
    lose();

    ASSERT_TRUE(engine->Initialize(-1));
    const uint32_t centre = blockCentre();
    EXPECT_TRUE(scenetest::near(centre, 0xFF0000)) << std::hex << centre;
}

TEST_P(RestartAfterLoss, ALitTexturedMeshWithTheClientsMaterialDrawsTheSame)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeLitBlock();
    const gfx::SurfaceData before = blockFrame();
    ASSERT_TRUE(scenetest::near(scenetest::pixel(before, before.width / 2, before.height / 2), kLitBlock));
    lose();

    ASSERT_TRUE(engine->Initialize(-1));
    ASSERT_NE(engineState().device.DeviceWindow, 0);
    const gfx::SurfaceData after = blockFrame();
    const uint32_t centre = scenetest::pixel(after, after.width / 2, after.height / 2);
    EXPECT_TRUE(scenetest::near(centre, kLitBlock)) << std::hex << centre;
    ASSERT_EQ(std::make_pair(after.width, after.height), std::make_pair(before.width, before.height));
    EXPECT_EQ(scenetest::differingPixels(before, after), 0);
}

INSTANTIATE_TEST_SUITE_P(Losses, RestartAfterLoss,
                         ::testing::Values(Loss{"KilledWindow", true}, Loss{"NoLoss", false}),
                         [](const ::testing::TestParamInfo<Loss>& p) { return std::string(p.param.name); });

// The steps below run in a process of their own (the engine's connection to a server is the process's) and
// end it with 0, or with 1 and the step that failed.
[[noreturn]] void failStep(const std::string& step)
{
    std::fprintf(stderr, "failed: %s\n", step.c_str());
    std::_Exit(1);
}

void check(bool ok, const std::string& step)
{
    if (!ok) failStep(step);
}

// Runs the steps and ends the process with 0 once everything they made is gone.
[[noreturn]] void endWith(const std::function<void()>& steps)
{
    steps();
    std::_Exit(0);
}

// A display server of the test's own on a number kept for the test, so that the name leads nowhere while the
// server is down (another program's server would start there otherwise); DISPLAY names it.
class OwnServer {
public:
    OwnServer() { check(!number_.name().empty(), "a display number of the test's own"); }
    void start()
    {
        server_ = number_.start();
        check(!server_->name().empty(), "a display server of the test's own on " + number_.name());
        setenv("DISPLAY", number_.name().c_str(), 1);
    }
    void stop() { check(number_.stop(*server_), "the display number kept while its server is down"); }

private:
    qxtest::ReservedDisplayNumber number_;
    std::unique_ptr<qxtest::PrivateDisplayServer> server_;
};

// A new engine object (its settings and log where the test keeps them), started on handle -1.
std::unique_ptr<Quillmaren8> startEngine(const std::string& log, const std::string& step)
{
    auto engine = std::make_unique<Quillmaren8>();
    engine->SetDebugFile(log);
    bool started = false;
    try {
        started = engine->Initialize(-1);
    } catch (const std::exception& e) {
        failStep(step + " threw: " + e.what());
    }
    check(started, step + " returned false");
    return engine;
}

bool onWindow()
{
    const DeviceState& dev = engineState().device;
    return dev.Direct3D && !dev.Direct3D->offscreen() && dev.DeviceWindow != 0;
}

bool offscreen()
{
    const DeviceState& dev = engineState().device;
    return dev.Direct3D && dev.Direct3D->offscreen() && dev.DeviceWindow == 0;
}

void frame(Quillmaren8& engine, const std::string& step)
{
    try {
        engine.Clear();
        engine.RenderToScreen();
    } catch (const std::exception& e) {
        failStep(step + " threw: " + e.what());
    }
}

bool frameFailsAsLost(Quillmaren8& engine)
{
    try {
        engine.Clear();
        engine.RenderToScreen();
        engine.Clear();
        engine.RenderToScreen();
    } catch (const Error& e) {
        return e.code() == kDeviceLost;
    }
    return false;
}

// Where the server comes back: on the number of the one that ended, or on another.
struct Return {
    const char* name;
    bool sameNumber;
};

void comeBackToADisplay(const std::string& log, bool sameNumber)
{
    OwnServer first, other;
    first.start();
    auto engine = startEngine(log, "the first start");
    check(onWindow(), "the first start is on a window");
    frame(*engine, "a frame on the first server");
    first.stop();
    check(frameFailsAsLost(*engine), "frames fail once the server is gone");

    // Started offscreen twice without a display, by the engine that met the loss and by a new one.
    check(engine->Initialize(-1), "a new start without the server");
    check(offscreen(), "the start without the server is offscreen");
    engine.reset();
    engine = startEngine(log, "a new engine without the server");
    check(offscreen(), "the new engine without the server is offscreen");
    frame(*engine, "an offscreen frame");
    engine.reset();

    OwnServer& back = sameNumber ? first : other;
    back.start();
    engine = startEngine(log, "a new engine once a server is back");
    check(onWindow(), "a new engine once a server is back is on a window");
    frame(*engine, "a frame on the server that came back");
    engine.reset();

    // An engine that went offscreen goes back to the display at its next start, and notices the next loss.
    engine = startEngine(log, "an engine on the server that came back");
    back.stop();
    check(frameFailsAsLost(*engine), "frames fail once the second server is gone");
    check(engine->Initialize(-1) && offscreen(), "the start after the second loss is offscreen");
    OwnServer third;
    third.start();
    check(engine->Initialize(-1), "the same engine starts again once a server is there");
    check(onWindow(), "the same engine goes back to a window");
    frame(*engine, "a frame on the third server");
    third.stop();
    check(frameFailsAsLost(*engine), "frames fail once the third server is gone");
    engine.reset();
}

class ServerReturn : public RestartOnDisplay, public ::testing::WithParamInterface<Return> {};

TEST_P(ServerReturn, AnEngineGoesBackToADisplayOnceOneIsThere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engine.reset(); // the engine objects of the steps are the thread's only ones
    EXPECT_EXIT(endWith([&] { comeBackToADisplay(folder() + "/debug.txt", GetParam().sameNumber); }), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Returns, ServerReturn,
                         ::testing::Values(Return{"SameNumber", true}, Return{"NewNumber", false}),
                         [](const ::testing::TestParamInfo<Return>& p) { return std::string(p.param.name); });

// What the client made on a server that then ended draws offscreen after the new start.
class RestartAfterServerLoss : public RestartOnDisplay {
protected:
    void drawAfterTheServerWent()
    {
        OwnServer server;
        server.start();
        check(engine->Initialize(-1) && onWindow(), "a start on the server");
        makeBigFont();
        makeRedBlock();
        check(textPixels(20, 10, 160, 50) > 20, "text on the server");
        check(scenetest::near(blockCentre(), 0xFF0000), "the block on the server");
        server.stop();
        check(frameFailsAsLost(*engine), "frames fail once the server is gone");
        check(engine->Initialize(-1) && offscreen(), "the new start is offscreen");
        check(textPixels(30, 40, 170, 80) > 20, "text after the new start");
        check(scenetest::near(blockCentre(), 0xFF0000), "the block after the new start");
        screen.reset();
        scene.reset();
        engine.reset();
    }
    void drawLitAfterTheServerWent();
};

std::string hex(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(colour));
    return text;
}

TEST_F(RestartAfterServerLoss, AUserFontAndATexturedMeshDrawAfterTheNewStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWith([&] { drawAfterTheServerWent(); }), ::testing::ExitedWithCode(0), "");
}

// The lit block drawn on a server, then offscreen after the server ended and the engine started again.
void RestartAfterServerLoss::drawLitAfterTheServerWent()
{
    OwnServer server;
    server.start();
    check(engine->Initialize(-1) && onWindow(), "a start on the server");
    makeLitBlock();
    const gfx::SurfaceData before = blockFrame();
    const uint32_t lit = scenetest::pixel(before, before.width / 2, before.height / 2);
    check(scenetest::near(lit, kLitBlock), "the lit block on the server: " + hex(lit));
    server.stop();
    check(frameFailsAsLost(*engine), "frames fail once the server is gone");
    check(engine->Initialize(-1) && offscreen(), "the new start is offscreen");
    const gfx::SurfaceData after = blockFrame();
    const uint32_t centre = scenetest::pixel(after, after.width / 2, after.height / 2);
    check(scenetest::near(centre, kLitBlock), "the lit block after the new start: " + hex(centre));
    check(after.width == before.width && after.height == before.height, "a picture of the first one's size");
    const int differing = scenetest::differingPixels(before, after);
    check(differing == 0, std::to_string(differing) + " pixels differ from the picture on the server");
    lights.reset();
    scene.reset();
    engine.reset();
}

TEST_F(RestartAfterServerLoss, ALitTexturedMeshWithTheClientsMaterialDrawsTheSame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWith([&] { drawLitAfterTheServerWent(); }), ::testing::ExitedWithCode(0), "");
}

// The first engine released without meeting the loss: the next starts as a process started now would.
void startAfterAnUnseenLoss(const std::string& log)
{
    OwnServer server;
    server.start();
    auto engine = std::make_unique<Quillmaren8>();
    engine->SetDebugFile(log);
    check(engine->Initialize(0) && onWindow(), "a full-screen start on the server");
    Screen8 screen;
    screen.CreateUserFont("big", "DejaVu Sans", 20, true, false, false);
    frame(*engine, "a frame on the server");
    server.stop();
    engine.reset();

    engine = std::make_unique<Quillmaren8>();
    engine->SetDebugFile(log);
    try {
        check(engine->Initialize(0), "a new engine's full-screen start");
    } catch (const std::exception& e) {
        failStep(std::string("a new engine's full-screen start threw: ") + e.what());
    }
    check(offscreen(), "the new engine is offscreen");
    frame(*engine, "an offscreen frame of the new engine");
}

TEST_F(RestartOnDisplay, ANewEngineAfterTheServerEndedStartsOffscreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engine.reset(); // the engine objects of the steps are the thread's only ones
    EXPECT_EXIT(endWith([&] { startAfterAnUnseenLoss(folder() + "/debug.txt"); }), ::testing::ExitedWithCode(0), "");
}

int openDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

// Ten servers lost in turn under an engine window, each engine started again offscreen and released.
void loseTenServers(const std::string& log)
{
    int afterFirst = 0;
    for (int round = 0; round < 10; ++round) {
        const std::string at = " (round " + std::to_string(round) + ")";
        {
            OwnServer server;
            server.start();
            auto engine = startEngine(log, "a start on the server" + at);
            check(onWindow(), "the start is on a window" + at);
            frame(*engine, "a frame" + at);
            server.stop();
            check(frameFailsAsLost(*engine), "frames fail once the server is gone" + at);
            check(engine->Initialize(-1) && offscreen(), "the new start is offscreen" + at);
        }
        const int now = openDescriptors();
        if (round == 0) afterFirst = now;
        check(now <= afterFirst, "descriptors flat: " + std::to_string(now) + " after round " + std::to_string(round) +
                                     ", " + std::to_string(afterFirst) + " after the first");
    }
}

TEST_F(RestartOnDisplay, LostConnectionsLeaveNoDescriptorBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engine.reset(); // the engine objects of the steps are the thread's only ones
    EXPECT_EXIT(endWith([&] { loseTenServers(folder() + "/debug.txt"); }), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace restarttest
