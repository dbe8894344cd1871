// The engine's X errors stay its own: a client's X error handler set before the engine starts keeps getting its
// own connection's errors and none of the engine's, and without one (Xlib's, which ends the process) the
// engine's errors end nothing; nor does the loss of an engine connection (its window killed), and a client's
// I/O error handler keeps getting the losses of its own connections.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/desktop/DialogWindow.h"
#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "engine/platform/gfx/OwnXErrors.h"
#include "engine/platform/input/X11InputBackend.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace gfxtest;

namespace {

// Errors the client's handler received: the connection and the resource named.
std::vector<std::pair<Display*, XID>> clientErrors;
int recordClientError(Display* d, XErrorEvent* e)
{
    clientErrors.emplace_back(d, e->resourceid);
    return 0;
}

// Errors a handler set while a scope lives received.
int laterErrors = 0;
int recordLaterError(Display*, XErrorEvent*)
{
    ++laterErrors;
    return 0;
}

// Connections whose loss the client's I/O error handler received.
std::vector<Display*> clientLosses;
int recordClientLoss(Display* d)
{
    clientLosses.push_back(d);
    return 0;
}

// What a client that outlives its connections gives them: Xlib ends the process otherwise.
void clientKeepsRunning(Display*, void*) {}

// As xkill does: the server disconnects the client that made the window.
void killClientOf(Display* killer, int32_t window)
{
    XKillClient(killer, XID(uint32_t(window)));
    XSync(killer, False);
}

// A window id of the client's that names no window. Xlib has the id after it ready only once the client sends
// another request.
int32_t madeUpWindow(Display* client)
{
    const XID id = XAllocID(client);
    XNoOp(client);
    return int32_t(id);
}

// The engine at work, meeting X errors on its own connections where it can: windows that are not there or that
// went away while the engine still draws to them.
struct EngineStep {
    const char* name;
    std::function<void(PlatformPtr& platform, Display* client)> run;
};

void presentsOnBothPaths(PlatformPtr& platform, Display*)
{
    NativeWindow window(64, 40, false, "presents");
    PresentParameters pp = params(64, 40, FMT_X8R8G8B8);
    pp.DeviceWindow = window.id();
    DevicePtr dev = platform->CreateDevice(0, DEVTYPE_HAL, window.id(), 0x20, pp);
    auto& gl = dynamic_cast<GlDevice&>(*dev);
    for (const auto choice : {GlDevice::PresentChoice::WindowSurface, GlDevice::PresentChoice::SharedMemory}) {
        gl.setPresentChoice(choice);
        dev->Clear(CLEAR_TARGET, 0xFF305070u, 1.0f, 0);
        dev->Present();
        int32_t gone = 0;
        {
            NativeWindow other(64, 40, false, "goes away");
            gone = other.id();
            dev->Present(gone);
        }
        for (int frame = 0; frame < 2; ++frame) {
            try {
                dev->Present(gone);
            } catch (const qx::Error&) {
            }
        }
        dev->Present();
    }
}

const EngineStep engineSteps[] = {
    {"the platform opens",
     [](PlatformPtr& platform, Display*) {
         platform = Platform::create();
         ASSERT_FALSE(platform->offscreen());
     }},
    {"a device on a window that is not there",
     [](PlatformPtr& platform, Display* client) {
         const int32_t madeUp = madeUpWindow(client);
         PresentParameters pp = params(32, 24, FMT_X8R8G8B8);
         pp.DeviceWindow = madeUp;
         EXPECT_THROW(platform->CreateDevice(0, DEVTYPE_HAL, madeUp, 0x20, pp), qx::Error);
     }},
    {"the window helpers on a window that is not there",
     [](PlatformPtr&, Display* client) {
         const int32_t madeUp = madeUpWindow(client);
         int32_t w = 0, h = 0;
         EXPECT_FALSE(windowClientSize(madeUp, w, h));
         EXPECT_TRUE(readWindowPixels(madeUp, w, h).empty());
         raiseWindow(madeUp);
         setWindowCaption(madeUp, "none");
         EXPECT_EQ(windowCaption(madeUp), "");
     }},
    {"presents on both paths, also to a window that went away", presentsOnBothPaths},
    {"the engine's own window",
     [](PlatformPtr& platform, Display*) {
         EXPECT_NE(platform->engineWindow(false), 0);
         platform->pumpEvents();
     }},
    {"the engine's own window killed",
     [](PlatformPtr&, Display* client) {
         NativeWindow window(48, 30, false, "killed");
         killClientOf(client, window.id());
         window.pumpEvents();
         EXPECT_TRUE(window.lost());
     }},
    {"a dialog window killed",
     [](PlatformPtr&, Display* client) {
         qx::desktop::DialogWindow dialog(90, 50, "killed dialog");
         killClientOf(client, dialog.id());
         dialog.waitForEvents(0);
         (void)dialog.nextEvent();
     }},
    {"input polling",
     [](PlatformPtr&, Display*) {
         std::shared_ptr<qx::X11InputBackend> input = qx::X11InputBackend::Open();
         ASSERT_NE(input, nullptr) << "the display has no XInput 2.2";
         const int32_t level = qx::QX_COOP_NONEXCLUSIVE | qx::QX_COOP_BACKGROUND;
         EXPECT_EQ(input->OpenKeyboard(level), qx::QX_INPUT_OK);
         EXPECT_EQ(input->OpenMouse(level), qx::QX_INPUT_OK);
         input->AcquireKeyboard();
         input->AcquireMouse();
         qx::KeyRecord keys{};
         qx::MouseRecord mouse;
         EXPECT_EQ(input->ReadKeyboard(keys), qx::QX_INPUT_OK);
         EXPECT_EQ(input->ReadMouse(mouse), qx::QX_INPUT_OK);
         EXPECT_TRUE(input->MouseConnected());
     }},
    {"the dialog window",
     [](PlatformPtr&, Display*) {
         qx::desktop::DialogWindow dialog(120, 70, "dialog");
         dialog.waitForEvents(0);
         (void)dialog.nextEvent();
     }},
};

class OwnXErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing of the engine runs before the client's connection and handler: displayReachable is engine too.
        setenv("QX_HEADLESS", "0", 1);
        client = XOpenDisplay(nullptr);
        if (client == nullptr) GTEST_SKIP() << "no display";
    }

    void TearDown() override
    {
        platform.reset();
        if (client != nullptr) XCloseDisplay(client);
    }

    // Whether an error of the client's own request (a window id of its that names no window) reaches its handler.
    bool clientsOwnErrorArrives()
    {
        const size_t before = clientErrors.size();
        const XID madeUp = XAllocID(client);
        XMapWindow(client, madeUp);
        XSync(client, False);
        return clientErrors.size() == before + 1 && clientErrors.back() == std::make_pair(client, madeUp);
    }

    Display* client = nullptr;
    PlatformPtr platform;
};

TEST_F(OwnXErrorsTest, AHandlerSetBeforeTheEngineStartsGetsItsOwnErrorsAndNoneOfTheEngines)
{
    clientErrors.clear();
    const XErrorHandler before = XSetErrorHandler(recordClientError);
    ASSERT_TRUE(clientsOwnErrorArrives());
    for (const EngineStep& step : engineSteps) {
        SCOPED_TRACE(step.name);
        step.run(platform, client);
        if (HasFatalFailure()) break;
        EXPECT_TRUE(clientsOwnErrorArrives());
        for (const auto& [display, resource] : clientErrors)
            EXPECT_EQ(display, client) << "the engine's error on resource " << resource;
    }
    platform.reset();
    EXPECT_TRUE(clientsOwnErrorArrives());
    EXPECT_EQ(XSetErrorHandler(before), recordClientError);
}

TEST_F(OwnXErrorsTest, WithXlibsOwnHandlerTheEnginesErrorsEndNothing)
{
    // Xlib's handler prints the error and ends the process.
    XSetErrorHandler(nullptr);
    for (const EngineStep& step : engineSteps) {
        SCOPED_TRACE(step.name);
        step.run(platform, client);
        if (HasFatalFailure()) break;
    }
}

TEST_F(OwnXErrorsTest, ScopesCountTheirConnectionsErrorsPassOnOthersAndKeepAHandlerSetMeanwhile)
{
    Display* engine = XOpenDisplay(nullptr);
    Display* inner = XOpenDisplay(nullptr);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(inner, nullptr);
    // An error on `on`: a window id of its own that names no window, mapped.
    const auto provoke = [](Display* on) {
        XMapWindow(on, XAllocID(on));
        XSync(on, False);
    };
    clientErrors.clear();
    const XErrorHandler before = XSetErrorHandler(recordClientError);
    {
        OwnXErrors outer(engine);
        {
            OwnXErrors nested(inner);
            provoke(engine);
            provoke(inner);
            provoke(client);
            EXPECT_EQ(nested.count(), 1);
        }
        provoke(engine);
        EXPECT_EQ(outer.count(), 2);
    }
    ASSERT_EQ(clientErrors.size(), 1u);
    EXPECT_EQ(clientErrors[0].first, client);
    // A handler the client sets while a scope lives is the one left, and the next scope passes to it.
    {
        OwnXErrors scope(engine);
        XSetErrorHandler(recordLaterError);
    }
    {
        OwnXErrors scope(engine);
        provoke(engine);
        provoke(client);
        EXPECT_EQ(scope.count(), 1);
    }
    EXPECT_EQ(laterErrors, 1);
    EXPECT_EQ(clientErrors.size(), 1u);
    EXPECT_EQ(XSetErrorHandler(before), recordLaterError);
    XCloseDisplay(inner);
    XCloseDisplay(engine);
}

TEST_F(OwnXErrorsTest, AnEngineConnectionLostEndsNothingAndAClientsLossesReachItsOwnHandler)
{
    Display* engine = XOpenDisplay(nullptr);
    Display* clientsOther = XOpenDisplay(nullptr);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(clientsOther, nullptr);
    XSetIOErrorExitHandler(clientsOther, clientKeepsRunning, nullptr);
    const auto windowOf = [](Display* d) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 40, 30, 0, 0, 0);
        XSync(d, False);
        return int32_t(w);
    };
    const int32_t enginesWindow = windowOf(engine);
    const int32_t clientsWindow = windowOf(clientsOther);
    clientLosses.clear();
    const XIOErrorHandler before = XSetIOErrorHandler(recordClientLoss);
    killClientOf(client, enginesWindow);
    killClientOf(client, clientsWindow);
    {
        OwnXErrors scope(engine);
        XSync(engine, False);
        EXPECT_TRUE(OwnXErrors::lost(engine));
        // Inside an engine scope, a loss of the client's own still goes to the client.
        XSync(clientsOther, False);
        XSync(engine, False);
    }
    EXPECT_EQ(clientLosses, std::vector<Display*>{clientsOther});
    EXPECT_TRUE(OwnXErrors::lost(engine));
    OwnXErrors::close(engine);
    EXPECT_FALSE(OwnXErrors::lost(engine)) << "a closed connection's address is free for a new one";
    EXPECT_EQ(XSetIOErrorHandler(before), recordClientLoss);
    XCloseDisplay(clientsOther);
}

} // namespace
