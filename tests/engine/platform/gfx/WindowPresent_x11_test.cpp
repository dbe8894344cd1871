// Presenting to a window, through the window's surface and through shared memory: the window shows the back
// buffer pixel for pixel on both, and the device says which it took; once the display server has ended, a
// present fails with the lost device's code.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "engine/platform/gfx/ShmWindowPresenter.h"
#include "tests/support/PrivateDisplayServer.h"

#include <EGL/egl.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

using namespace gfxtest;

namespace {

// The swap interval last set on each EGL surface, and the one each swap met (-1: never set, EGL's default of 1).
std::map<EGLSurface, EGLint> surfaceIntervals;
std::vector<std::pair<EGLSurface, EGLint>> swaps;

} // namespace

// The engine's calls of these two reach the driver through here, so the tests see which surface had which
// interval when it was swapped.
extern "C" EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval)
{
    using Fn = EGLBoolean (*)(EGLDisplay, EGLint);
    using Current = EGLSurface (*)(EGLint);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "eglSwapInterval"));
    static const auto current = reinterpret_cast<Current>(dlsym(RTLD_NEXT, "eglGetCurrentSurface"));
    surfaceIntervals[current(EGL_DRAW)] = interval;
    return real(display, interval);
}

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    using Fn = EGLBoolean (*)(EGLDisplay, EGLSurface);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "eglSwapBuffers"));
    const auto it = surfaceIntervals.find(surface);
    swaps.emplace_back(surface, it == surfaceIntervals.end() ? -1 : it->second);
    return real(display, surface);
}

namespace qx::gfx {

// The test's path in its name as the test runner lists it.
void PrintTo(GlDevice::PresentChoice choice, std::ostream* out)
{
    *out << (choice == GlDevice::PresentChoice::SharedMemory ? "shared memory" : "window surface");
}

} // namespace qx::gfx

namespace {

using PresentChoice = GlDevice::PresentChoice;
using PresentPath = GlDevice::PresentPath;

GlDevice& gl(const DevicePtr& d)
{
    return dynamic_cast<GlDevice&>(*d);
}

// Each test runs with presents forced onto one path.
class WindowPresent : public ::testing::TestWithParam<PresentChoice> {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!displayReachable()) GTEST_SKIP() << "no display";
        platform = Platform::create();
    }

    static PresentPath forcedPath()
    {
        return GetParam() == PresentChoice::SharedMemory ? PresentPath::SharedMemory : PresentPath::WindowSurface;
    }

    // A picture whose every pixel differs from its neighbours in all three channels, shifted by `seed`.
    static SurfaceData pattern(int32_t w, int32_t h, int32_t format, uint32_t seed)
    {
        SurfaceData s;
        s.width = w;
        s.height = h;
        s.format = format;
        s.pitch = w * 4;
        s.bytes.resize(size_t(s.pitch) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = s.bytes.data() + size_t(y) * size_t(s.pitch) + size_t(x) * 4;
                p[0] = uint8_t(x * 7 + seed);
                p[1] = uint8_t(y * 11 + seed * 3);
                p[2] = uint8_t(x * 3 + y * 5 + seed);
                p[3] = 0xFF;
            }
        return s;
    }

    // Whether the window shows exactly the device's back buffer (red, green, blue), presenting again until it
    // does or half a minute has passed; other programs may share the display. With `once`, the back buffer is
    // presented a single time and the window only read again: the frame just presented must be the one shown.
    static bool windowShowsBackBuffer(int32_t window, Device& dev, int32_t presentTo = 0, bool once = false)
    {
        const SurfaceData back = dev.ReadBackBuffer();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (once) {
            raiseWindow(window);
            dev.Present(presentTo);
        }
        while (std::chrono::steady_clock::now() < end) {
            if (!once) {
                raiseWindow(window);
                dev.Present(presentTo);
            }
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> shown = readWindowPixels(window, w, h);
            bool same = w == back.width && h == back.height && !shown.empty();
            for (int32_t y = 0; same && y < h; ++y)
                for (int32_t x = 0; same && x < w; ++x)
                    same = (shown[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu) == (pixel(back, x, y) & 0xFFFFFFu);
            if (same) {
                EXPECT_EQ(dynamic_cast<GlDevice&>(dev).presentPath(), forcedPath());
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The pixel (x, y) a window of w x h shows, presenting again until it is near `expected` or half a minute
    // has passed.
    static uint32_t shownPixel(int32_t window, Device& dev, int32_t presentTo, int32_t w, int32_t h, int32_t x,
                               int32_t y, uint32_t expected)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        uint32_t shownAt = 0;
        while (std::chrono::steady_clock::now() < end && !near(shownAt, expected, 4)) {
            raiseWindow(window);
            dev.Present(presentTo);
            int32_t sw = 0, sh = 0;
            const std::vector<uint32_t> shown = readWindowPixels(window, sw, sh);
            if (sw == w && sh == h) shownAt = shown[size_t(y) * size_t(w) + size_t(x)];
        }
        return shownAt;
    }

    // A device showing its frames on `window` by the test's path.
    DevicePtr deviceOn(int32_t window, PresentParameters& pp)
    {
        pp.DeviceWindow = window;
        DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, window, 0x20, pp);
        gl(dev).setPresentChoice(GetParam());
        return dev;
    }

    // Resizes a window of another connection and waits until the server has done it.
    static void resizeWindow(int32_t window, int32_t w, int32_t h)
    {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        XResizeWindow(d, Window(uint32_t(window)), unsigned(w), unsigned(h));
        XSync(d, False);
        XCloseDisplay(d);
    }

    PlatformPtr platform;
};

TEST_P(WindowPresent, TheWindowShowsEveryPixelOfEachFrame)
{
    for (const int32_t format : {FMT_X8R8G8B8, FMT_A8R8G8B8}) {
        NativeWindow client(97, 61, false, "every pixel");
        PresentParameters pp = params(97, 61, format);
        DevicePtr dev = deviceOn(client.id(), pp);
        for (uint32_t frame = 0; frame < 3; ++frame) {
            dev->CopyToBackBuffer(pattern(97, 61, format, frame * 40), 0, 0);
            EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev)) << "format " << format << " frame " << frame;
        }
        // The back buffer is still the device's to read and draw into.
        dev->Clear(CLEAR_TARGET, 0xFF123456u, 1.0f, 0);
        EXPECT_EQ(pixel(dev->ReadBackBuffer(), 96, 60) & 0xFFFFFFu, 0x123456u);
    }
}

TEST_P(WindowPresent, EachPresentShowsItsOwnFrameNotAnEarlierOne)
{
    NativeWindow client(83, 57, false, "one present");
    PresentParameters pp = params(83, 57, FMT_A8R8G8B8);
    DevicePtr dev = deviceOn(client.id(), pp);
    // Frames follow one another without waiting, so the window's two shared images take turns.
    for (uint32_t frame = 0; frame < 5; ++frame) {
        dev->CopyToBackBuffer(pattern(83, 57, FMT_A8R8G8B8, frame * 17 + 3), 0, 0);
        EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev, 0, true)) << "frame " << frame;
    }
}

TEST_P(WindowPresent, AnOverrideWindowOfTheSameSizeAndOneOfAnotherSize)
{
    NativeWindow own(80, 50, false, "own");
    PresentParameters pp = params(80, 50, FMT_X8R8G8B8);
    DevicePtr dev = deviceOn(own.id(), pp);
    dev->CopyToBackBuffer(pattern(80, 50, FMT_X8R8G8B8, 9), 0, 0);
    NativeWindow other(80, 50, false, "other");
    EXPECT_TRUE(windowShowsBackBuffer(other.id(), *dev, other.id()));
    EXPECT_TRUE(windowShowsBackBuffer(own.id(), *dev));
    // A window of another size gets the picture scaled to it.
    NativeWindow larger(160, 100, false, "larger");
    dev->Clear(CLEAR_TARGET, 0xFF20C040u, 1.0f, 0);
    const uint32_t centre = shownPixel(larger.id(), *dev, larger.id(), 160, 100, 80, 50, 0x20C040u);
    EXPECT_TRUE(near(centre, 0x20C040u, 4)) << hex(centre);
}

TEST_P(WindowPresent, AWindowResizedWithOrWithoutItsBackBuffer)
{
    NativeWindow client(97, 61, false, "resized");
    PresentParameters pp = params(97, 61, FMT_X8R8G8B8);
    DevicePtr dev = deviceOn(client.id(), pp);
    dev->CopyToBackBuffer(pattern(97, 61, FMT_X8R8G8B8, 5), 0, 0);
    ASSERT_TRUE(windowShowsBackBuffer(client.id(), *dev));
    // Larger, then smaller than at first, then taller only: the window's new size is known to the presenter only
    // from the server.
    for (const auto& [w, h] : {std::pair{131, 73}, std::pair{64, 90}, std::pair{64, 120}}) {
        resizeWindow(client.id(), w, h);
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        dev->Reset(pp);
        dev->CopyToBackBuffer(pattern(w, h, FMT_X8R8G8B8, uint32_t(w)), 0, 0);
        EXPECT_TRUE(windowShowsBackBuffer(client.id(), *dev)) << w << " x " << h;
    }
    // A window resized without its back buffer gets the picture scaled to it, its last row and column
    // included: taller only, then larger both ways.
    for (const auto& [w, h, colour] : {std::tuple{64, 150, 0x50A030u}, std::tuple{128, 180, 0x3070A0u}}) {
        resizeWindow(client.id(), w, h);
        dev->Clear(CLEAR_TARGET, 0xFF000000u | colour, 1.0f, 0);
        const uint32_t corner = shownPixel(client.id(), *dev, 0, w, h, w - 1, h - 1, colour);
        EXPECT_TRUE(near(corner, colour, 4)) << w << " x " << h << ": " << hex(corner);
    }
}

TEST_P(WindowPresent, AnOverrideWindowThatGoesAwayLeavesTheOwnWindowShown)
{
    NativeWindow own(72, 40, false, "own");
    PresentParameters pp = params(72, 40, FMT_A8R8G8B8);
    DevicePtr dev = deviceOn(own.id(), pp);
    dev->CopyToBackBuffer(pattern(72, 40, FMT_A8R8G8B8, 21), 0, 0);
    int32_t gone = 0;
    {
        NativeWindow other(72, 40, false, "other");
        gone = other.id();
        EXPECT_TRUE(windowShowsBackBuffer(other.id(), *dev, other.id()));
    }
    // The window is gone with frames of it perhaps still unanswered: presenting to it may report the loss,
    // and neither it nor the frames after it on the own window hang or crash.
    for (int frame = 0; frame < 3; ++frame) {
        try {
            dev->Present(gone);
        } catch (const qx::Error&) {
        }
    }
    dev->CopyToBackBuffer(pattern(72, 40, FMT_A8R8G8B8, 77), 0, 0);
    EXPECT_TRUE(windowShowsBackBuffer(own.id(), *dev));
}

INSTANTIATE_TEST_SUITE_P(Forced, WindowPresent,
                         ::testing::Values(PresentChoice::WindowSurface, PresentChoice::SharedMemory),
                         [](const ::testing::TestParamInfo<PresentChoice>& choice) {
                             return choice.param == PresentChoice::SharedMemory ? "SharedMemory" : "WindowSurface";
                         });

// The first present after the display server ended, to the device's own window or to another: it fails with the
// lost device's code on either path. A process of its own, on a server of its own: the platform's connection to
// a server is the process's.
struct EndedServerCase {
    const char* name;
    PresentChoice choice;
    bool otherWindow;
};

[[noreturn]] void failStep(const std::string& what)
{
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::_Exit(1);
}

[[noreturn]] void presentAfterTheServerEnded(const EndedServerCase& c)
{
    alarm(120); // a present stuck on the dead server
    qxtest::PrivateDisplayServer server;
    if (server.name().empty()) failStep("a display server of the test's own");
    setenv("DISPLAY", server.name().c_str(), 1);
    const PlatformPtr platform = Platform::create();
    if (platform->offscreen()) failStep("a platform on the private server");
    NativeWindow own(72, 40, false, "own"), other(72, 40, false, "other");
    PresentParameters pp = params(72, 40, FMT_X8R8G8B8);
    pp.DeviceWindow = own.id();
    DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, own.id(), 0x20, pp);
    gl(dev).setPresentChoice(c.choice);
    const int32_t target = c.otherWindow ? other.id() : 0;
    dev->Clear(CLEAR_TARGET, 0xFF405060u, 1.0f, 0);
    try {
        dev->Present(target);
    } catch (const qx::Error& e) {
        failStep(std::string("a present on the live server threw: ") + e.what());
    }
    server.stop();
    int32_t code = 0;
    try {
        dev->Present(target);
    } catch (const qx::Error& e) {
        code = e.code();
    }
    if (code != static_cast<int32_t>(0x88760868u))
        failStep("the first present after the server's end gave code " + hex(static_cast<uint32_t>(code)));
    std::_Exit(0);
}

class PresentOnAnEndedServer : public ::testing::TestWithParam<EndedServerCase> {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_P(PresentOnAnEndedServer, TheFirstPresentFailsWithTheLostDevicesCode)
{
    EXPECT_EXIT(presentAfterTheServerEnded(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PresentOnAnEndedServer,
    ::testing::Values(EndedServerCase{"OwnWindowSurface", PresentChoice::WindowSurface, false},
                      EndedServerCase{"OwnWindowSharedMemory", PresentChoice::SharedMemory, false},
                      EndedServerCase{"OtherWindowSurface", PresentChoice::WindowSurface, true},
                      EndedServerCase{"OtherWindowSharedMemory", PresentChoice::SharedMemory, true}),
    [](const ::testing::TestParamInfo<EndedServerCase>& c) { return std::string(c.param.name); });

class PresentChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!displayReachable()) GTEST_SKIP() << "no display";
        platform = Platform::create();
    }

    DevicePtr deviceOn(int32_t window, PresentParameters pp)
    {
        pp.DeviceWindow = window;
        return platform->CreateDevice(0, DEVTYPE_HAL, window, 0x20, pp);
    }

    // What the window shows once it shows the whole back buffer (red, green, blue): the present is repeated
    // until then, or half a minute; other programs may share the display.
    static std::vector<uint32_t> shownOnceWhole(Device& dev, int32_t window)
    {
        const SurfaceData back = dev.ReadBackBuffer();
        std::vector<uint32_t> wanted;
        for (int32_t y = 0; y < back.height; ++y)
            for (int32_t x = 0; x < back.width; ++x)
                wanted.push_back(pixel(back, x, y) & 0xFFFFFFu);
        std::vector<uint32_t> shown;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            raiseWindow(window);
            dev.Present();
            int32_t w = 0, h = 0;
            shown = readWindowPixels(window, w, h);
            for (uint32_t& p : shown)
                p &= 0xFFFFFFu;
            if (shown == wanted) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return shown;
    }

    PlatformPtr platform;
};

TEST_F(PresentChoiceTest, SharedMemoryOnASoftwareRasteriserOnlyAndOnlyForThirtyTwoBitPixels)
{
    const std::string renderer = platform->GetAdapterIdentifier(0).Description;
    const PresentPath expected =
        ShmWindowPresenter::suitsRenderer(renderer.c_str()) ? PresentPath::SharedMemory : PresentPath::WindowSurface;
    RecordProperty("renderer", renderer);
    NativeWindow client(90, 70, false, "choice");
    DevicePtr dev = deviceOn(client.id(), params(90, 70, FMT_X8R8G8B8));
    EXPECT_EQ(gl(dev).presentPath(), PresentPath::NoWindow);
    dev->Clear(CLEAR_TARGET, 0xFF406080u, 1.0f, 0);
    dev->Present();
    EXPECT_EQ(gl(dev).presentPath(), expected) << renderer;
    // 16-bit pixels always go through the window surface, which widens them.
    NativeWindow another(90, 70, false, "choice, 16 bits");
    DevicePtr narrow = deviceOn(another.id(), params(90, 70, FMT_R5G6B5, FMT_D16));
    narrow->Present();
    EXPECT_EQ(gl(narrow).presentPath(), PresentPath::WindowSurface);
    // Offscreen there is no window to present to.
    DevicePtr offscreen = offscreenDevice(32, 24);
    offscreen->Present();
    EXPECT_EQ(gl(offscreen).presentPath(), PresentPath::NoWindow);
}

// Runs the current test again in a process of its own whose driver calls itself `renderer` (Mesa reads its
// options from the environment when the display opens), with `path` the one its presents must take. Its exit
// status; -1 when it ends otherwise or runs past two minutes.
int rerunWithRenderer(const std::string& renderer, const char* path)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back("force_gl_renderer=" + renderer);
    env.push_back(std::string("QX_TEST_PRESENT_PATH=") + path);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string exe = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PresentChoiceTest, TheRenderersNameChoosesThePath)
{
    const char* path = std::getenv("QX_TEST_PRESENT_PATH");
    if (path == nullptr) {
        const std::pair<const char*, const char*> cases[] = {
            {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", "WindowSurface"},
            {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "WindowSurface"},
            {"softpipe", "SharedMemory"},
        };
        for (const auto& [renderer, expected] : cases)
            EXPECT_EQ(rerunWithRenderer(renderer, expected), 0) << renderer;
        return;
    }
    // The process run for one renderer name.
    ASSERT_EQ(platform->GetAdapterIdentifier(0).Description, std::getenv("force_gl_renderer"));
    NativeWindow client(77, 53, false, "renderer");
    DevicePtr dev = deviceOn(client.id(), params(77, 53, FMT_X8R8G8B8));
    dev->Clear(CLEAR_TARGET, 0xFF5A3C1Eu, 1.0f, 0);
    EXPECT_EQ(shownOnceWhole(*dev, client.id()), std::vector<uint32_t>(size_t(77) * 53, 0x5A3C1Eu));
    EXPECT_EQ(gl(dev).presentPath(),
              std::string(path) == "SharedMemory" ? PresentPath::SharedMemory : PresentPath::WindowSurface);
}

TEST_F(PresentChoiceTest, BothPathsShowTheSamePixels)
{
    NativeWindow client(113, 67, false, "both paths");
    DevicePtr dev = deviceOn(client.id(), params(113, 67, FMT_X8R8G8B8));
    SurfaceData s;
    s.width = 113;
    s.height = 67;
    s.format = FMT_X8R8G8B8;
    s.pitch = 113 * 4;
    s.bytes.resize(size_t(s.pitch) * 67);
    for (size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = uint8_t(i * 37 % 251);
    // One device on one window, its path switched between presents, with a plain frame between the two.
    dev->CopyToBackBuffer(s, 0, 0);
    gl(dev).setPresentChoice(PresentChoice::WindowSurface);
    const std::vector<uint32_t> surface = shownOnceWhole(*dev, client.id());
    EXPECT_EQ(gl(dev).presentPath(), PresentPath::WindowSurface);
    dev->Clear(CLEAR_TARGET, 0xFF0A0B0Cu, 1.0f, 0);
    gl(dev).setPresentChoice(PresentChoice::SharedMemory);
    EXPECT_EQ(shownOnceWhole(*dev, client.id()), std::vector<uint32_t>(size_t(113) * 67, 0x0A0B0Cu));
    dev->CopyToBackBuffer(s, 0, 0);
    const std::vector<uint32_t> shared = shownOnceWhole(*dev, client.id());
    EXPECT_EQ(gl(dev).presentPath(), PresentPath::SharedMemory);
    ASSERT_EQ(surface.size(), size_t(113) * 67);
    EXPECT_TRUE(surface == shared);
    EXPECT_EQ(surface[size_t(66) * 113 + 112], pixel(s, 112, 66) & 0xFFFFFFu);
}

TEST_F(PresentChoiceTest, EveryWindowSurfaceSwapsAtTheDevicesInterval)
{
    NativeWindow own(64, 48, false, "own");
    NativeWindow other(64, 48, false, "other");
    for (const int32_t first : {PRESENT_INTERVAL_IMMEDIATE, PRESENT_INTERVAL_ONE}) {
        surfaceIntervals.clear(); // of surfaces gone before, whose handles may come again
        PresentParameters pp = params(64, 48, FMT_X8R8G8B8);
        pp.PresentationInterval = first;
        pp.DeviceWindow = own.id();
        DevicePtr dev = deviceOn(own.id(), pp);
        gl(dev).setPresentChoice(PresentChoice::WindowSurface);
        // The own window, an override window, and both again after a reset to the other interval.
        for (const int32_t interval :
             {first, first == PRESENT_INTERVAL_ONE ? PRESENT_INTERVAL_IMMEDIATE : PRESENT_INTERVAL_ONE}) {
            if (interval != first) {
                pp.PresentationInterval = interval;
                dev->Reset(pp);
            }
            swaps.clear();
            dev->Present();
            dev->Present(other.id());
            ASSERT_EQ(swaps.size(), 2u);
            EXPECT_NE(swaps[0].first, swaps[1].first);
            for (const auto& [surface, set] : swaps)
                EXPECT_EQ(set, interval == PRESENT_INTERVAL_ONE ? 1 : 0) << "first " << first << " now " << interval;
        }
    }
}

} // namespace
