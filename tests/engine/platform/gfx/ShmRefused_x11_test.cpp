// A display server that refuses the shared-memory segment (a server on another machine, or one that may not
// read the client's memory): the window still shows every frame, through the window's surface.
#include "GfxTestSupport.h"

#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/NativeWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace gfxtest;

namespace {

// While set, every segment the engine attaches is named to the server by an id no segment has: the server
// answers the attach with an error, as one that cannot reach the segment does.
bool refuseSegments = false;

} // namespace

// The engine's attach reaches libXext through here.
extern "C" Bool XShmAttach(Display* display, XShmSegmentInfo* info)
{
    using Fn = Bool (*)(Display*, XShmSegmentInfo*);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XShmAttach"));
    if (!refuseSegments) return real(display, info);
    const int kept = info->shmid;
    info->shmid = -1;
    const Bool sent = real(display, info);
    info->shmid = kept;
    return sent;
}

namespace {

using PresentPath = GlDevice::PresentPath;

class ShmRefused : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!displayReachable()) GTEST_SKIP() << "no display";
        platform = Platform::create();
        refuseSegments = true;
    }
    void TearDown() override { refuseSegments = false; }

    // Whether the window comes to show the whole back buffer in one colour (red, green, blue), presenting
    // again until it does or half a minute has passed; other programs may share the display.
    static bool windowShows(Device& dev, int32_t window, int32_t w, int32_t h, uint32_t colour)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            raiseWindow(window);
            dev.Present();
            int32_t sw = 0, sh = 0;
            std::vector<uint32_t> shown = readWindowPixels(window, sw, sh);
            for (uint32_t& p : shown)
                p &= 0xFFFFFFu;
            if (sw == w && sh == h && shown == std::vector<uint32_t>(size_t(w) * size_t(h), colour)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    PlatformPtr platform;
};

TEST_F(ShmRefused, TheWindowShowsEachFrameThroughItsSurface)
{
    for (const int32_t format : {FMT_X8R8G8B8, FMT_A8R8G8B8}) {
        SCOPED_TRACE(format);
        NativeWindow client(91, 59, false, "refused segment");
        PresentParameters pp = params(91, 59, format);
        pp.DeviceWindow = client.id();
        DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, client.id(), 0x20, pp);
        auto& gl = dynamic_cast<GlDevice&>(*dev);
        gl.setPresentChoice(GlDevice::PresentChoice::SharedMemory);
        for (const uint32_t colour : {0x2A6B9Cu, 0xC4581Du}) {
            dev->Clear(CLEAR_TARGET, 0xFF000000u | colour, 1.0f, 0);
            EXPECT_TRUE(windowShows(*dev, client.id(), 91, 59, colour)) << hex(colour);
            EXPECT_EQ(gl.presentPath(), PresentPath::WindowSurface);
        }
    }
}

} // namespace
