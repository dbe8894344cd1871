// X11 windows of the engine: its own window, window sizes, and reading back a window's pixels.
#include "engine/platform/gfx/NativeWindow.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/OwnXErrors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qx::gfx {

namespace {

// Closes through OwnXErrors::close, so the close runs under the engine's own error scope and is
// skipped once the process is past the exit gate.
struct DisplayCloser {
    void operator()(Display* d) const { OwnXErrors::close(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Returns no connection when QX_HEADLESS is exactly "1" or DISPLAY is unset or empty, so a
// headless run never touches X. Otherwise up to five opens are tried, 100 ms apart, which is about
// 400 ms of waiting before it gives up.
DisplayHandle openDisplay()
{
    const char* headless = std::getenv("QX_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0) return nullptr;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    // A busy server can refuse a connection now and then; try a few times before calling it unreachable.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            struct timespec ts {
                0, 100000000
            };
            nanosleep(&ts, nullptr);
        }
        if (Display* d = OwnXErrors::open()) return DisplayHandle(d);
    }
    return nullptr;
}

// A connection of its own to the display for one step, opened inside the exit gate: past the gate there is none,
// as when no display is reachable. It closes before the step leaves the gate.
class Connection {
public:
    // driver_ is declared before display_, so the gate is entered before the connection opens.
    // Members are destroyed in reverse order, so the connection also closes before the gate is
    // left.
    Connection() : display_(driver_ ? openDisplay() : nullptr) {}
    Display* get() const { return display_.get(); }
    explicit operator bool() const { return display_ != nullptr; }

private:
    DriverCall driver_;
    DisplayHandle display_;
};

// Counts every window the process makes. The first window gets serial 1, so 0 can stand for no
// window.
std::atomic<uint64_t> windowsMade{0};

Display* dpy(void* p)
{
    return static_cast<Display*>(p);
}

// Polls instead of blocking: up to 1000 rounds 2 ms apart, a little over two seconds. It ends
// early on MapNotify (which needs StructureNotifyMask on the window), on a viewable window, or on
// a lost connection. Running out of rounds without a map is not treated as an error.
void waitForMap(Display* d, Window w)
{
    XEvent ev;
    for (int i = 0; i < 1000; ++i) {
        if (XCheckTypedWindowEvent(d, w, MapNotify, &ev)) return;
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) return;
        XSync(d, False);
        // Killed as it opened, or its server gone: it never maps.
        if (OwnXErrors::lost(d)) return;
        struct timespec ts {
            0, 2000000
        };
        nanosleep(&ts, nullptr);
    }
}

} // namespace

NativeWindow::NativeWindow(int32_t width, int32_t height, bool fullScreen, const std::string& title)
{
    // Held for the whole constructor, so no X step below runs past the exit gate.
    const DriverCall driver;
    if (!driver) throw Error(QX_ERR_DEVICE, "NativeWindow", "the process is ending");
    DisplayHandle d = openDisplay();
    if (!d) throw Error(QX_ERR_DEVICE, "NativeWindow", "no X11 display is reachable");
    Display* x = d.get();
    OwnXErrors errors(x);
    const int screen = DefaultScreen(x);
    if (fullScreen) {
        width = DisplayWidth(x, screen);
        height = DisplayHeight(x, screen);
    }
    // A full-screen window takes the screen's size, so this range check applies to that size too.
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw Error(QX_ERR_INVALID_CALL, "NativeWindow", "window size out of range");
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(x, screen);
    // StructureNotifyMask makes the server report the MapNotify that waitForMap looks for.
    attrs.event_mask = StructureNotifyMask | ExposureMask;
    window_ = XCreateWindow(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(x, window_, title.c_str());
    // With WM_DELETE_WINDOW registered, closing the window arrives as a ClientMessage instead of
    // ending the connection. pumpEvents compares data.l[0] against the atom kept in deleteAtom_.
    Atom del = XInternAtom(x, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x, window_, &del, 1);
    deleteAtom_ = del;
    if (fullScreen) {
        Atom state = XInternAtom(x, "_NET_WM_STATE", False);
        Atom full = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(x, window_, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&full), 1);
    }
    XMapWindow(x, window_);
    waitForMap(x, window_);
    serial_ = ++windowsMade;
    // Released only at the end: a throw anywhere above leaves the handle to close the connection.
    display_ = d.release();
}

NativeWindow::~NativeWindow()
{
    // Past the exit gate the server takes the window with the connection, and no Xlib may run: the exit
    // may have interrupted a call on this connection that holds its lock.
    const DriverCall driver;
    if (!display_ || !driver) return;
    Display* x = dpy(display_);
    {
        OwnXErrors errors(x);
        // The server took the window with a lost connection (the window killed, the server gone).
        if (!OwnXErrors::lost(x)) XDestroyWindow(x, window_);
    }
    // Runs after the inner scope has ended, since close opens a scope of its own for the flush.
    OwnXErrors::close(x);
}

void NativeWindow::raise()
{
    const DriverCall driver;
    if (!driver) return;
    OwnXErrors errors(dpy(display_));
    XRaiseWindow(dpy(display_), window_);
    XSync(dpy(display_), False);
}

void raiseWindow(int32_t window)
{
    const Connection d;
    if (!d || window == 0) return;
    OwnXErrors errors(d.get());
    // Cast through uint32_t, so an id of -2 becomes window 0xFFFFFFFE instead of a sign-extended
    // 64-bit value. This undoes the truncation done by id().
    XRaiseWindow(d.get(), static_cast<Window>(static_cast<uint32_t>(window)));
    // XSync sends the request and collects any error it raises while the scope still lives.
    XSync(d.get(), False);
}

void setWindowCaption(int32_t window, const std::string& caption)
{
    const Connection d;
    if (!d || window == 0) return;
    OwnXErrors errors(d.get());
    XStoreName(d.get(), static_cast<Window>(static_cast<uint32_t>(window)), caption.c_str());
    XSync(d.get(), False);
}

std::string windowCaption(int32_t window)
{
    const Connection d;
    if (!d || window == 0) return {};
    OwnXErrors errors(d.get());
    char* name = nullptr;
    // XFetchName returns 0 for a window without a name. A returned string is copied and then freed
    // with XFree.
    if (XFetchName(d.get(), static_cast<Window>(static_cast<uint32_t>(window)), &name) == 0 || name == nullptr) return {};
    std::string text = name;
    XFree(name);
    return text;
}

void NativeWindow::pumpEvents()
{
    const DriverCall driver;
    if (!driver) return;
    Display* x = dpy(display_);
    OwnXErrors errors(x);
    // XPending does not wait, so only events already queued are handled. Only the delete request
    // changes state; every other event is dropped.
    while (XPending(x) > 0) {
        XEvent ev;
        XNextEvent(x, &ev);
        if (ev.type == ClientMessage && static_cast<unsigned long>(ev.xclient.data.l[0]) == deleteAtom_)
            closeRequested_ = true;
    }
}

bool NativeWindow::lost()
{
    // A connection the server closed meets its end in the read after the queued events.
    const DriverCall driver;
    if (!driver) return false;
    pumpEvents();
    // pumpEvents reads from the connection first, so a connection the server closed meets its I/O
    // error there and is marked lost before this check.
    return OwnXErrors::lost(dpy(display_));
}

bool displayReachable()
{
    return bool(Connection());
}

bool windowClientSize(int32_t window, int32_t& width, int32_t& height)
{
    const Connection d;
    if (!d || window == 0) return false;
    OwnXErrors errors(d.get());
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d.get(), static_cast<Window>(static_cast<uint32_t>(window)), &attrs)) return false;
    width = attrs.width;
    height = attrs.height;
    return true;
}

bool screenSize(int32_t& width, int32_t& height, int32_t& depth)
{
    const Connection d;
    if (!d) return false;
    const int screen = DefaultScreen(d.get());
    width = DisplayWidth(d.get(), screen);
    height = DisplayHeight(d.get(), screen);
    depth = DefaultDepth(d.get(), screen);
    return true;
}

std::vector<uint32_t> readWindowPixels(int32_t window, int32_t& width, int32_t& height)
{
    std::vector<uint32_t> out;
    const Connection d;
    // The size comes from a second, short connection of its own. width and height are already set
    // even when the image read below fails.
    if (!d || !windowClientSize(window, width, height)) return out;
    OwnXErrors errors(d.get());
    XImage* img = XGetImage(d.get(), static_cast<Window>(static_cast<uint32_t>(window)), 0, 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return out;
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Scales a channel of any width to 0..255. With a red mask of 0xF800, shift is 11 and bits is
    // 31, so a value of 16 gives 16 * 255 / 31 = 131 and 31 gives 255. A zero mask gives 0.
    const auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long bits = mask >> shift;
        const unsigned long v = (pixel & mask) >> shift;
        return static_cast<uint32_t>(v * 255 / bits);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            // Rows run from the top. Each pixel packs alpha, red, green, blue from the high byte
            // down, with alpha fixed at 0xFF.
            out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                0xFF000000u | (channel(p, img->red_mask) << 16) | (channel(p, img->green_mask) << 8) |
                channel(p, img->blue_mask);
        }
    XDestroyImage(img);
    return out;
}

} // namespace qx::gfx
