// A fixed-size dialog window: the engine's native window plus a connection that takes its input.
#include "engine/platform/desktop/DialogWindow.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/OwnXErrors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

namespace qx::desktop {

namespace {

Display* dpy(void* p)
{
    return static_cast<Display*>(p);
}

// The window manager may neither resize the dialog nor offer to maximise it.
void fixSize(Display* d, Window w, int32_t width, int32_t height)
{
    XSizeHints hints{};
    // Equal minimum and maximum sizes fix the size; the window type asks the window manager to
    // treat it as a dialog.
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(d, w, &hints);
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Replaces the property with one 32-bit atom.
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
}

DialogEvent::KeyName keyName(XKeyEvent& key)
{
    // Index 0 is the unshifted keysym, so Shift+Enter still counts as Enter.
    switch (XLookupKeysym(&key, 0)) {
    case XK_Return:
    case XK_KP_Enter: return DialogEvent::Enter;
    case XK_Escape: return DialogEvent::Escape;
    default: return DialogEvent::OtherKey;
    }
}

} // namespace

DialogWindow::DialogWindow(int32_t width, int32_t height, const std::string& title)
    : window_(width, height, false, title)
{
    // A separate connection from the one window_ uses; input_ keeps it as an untyped pointer that
    // dpy casts back.
    Display* d = gfx::OwnXErrors::open();
    if (!d) throw Error(QX_ERR_DEVICE, "DialogWindow", "no X11 display is reachable");
    input_ = d;
    gfx::OwnXErrors errors(d);
    // The window id is cut to 32 bits, then widened to the X Window type.
    const auto w = static_cast<Window>(static_cast<uint32_t>(window_.id()));
    fixSize(d, w, width, height);
    // This connection takes only exposure, button and key events; the close box arrives through
    // window_ instead.
    XSelectInput(d, w, ExposureMask | ButtonPressMask | KeyPressMask);
    // Makes the window's setup and event selection reach the server before any event is read.
    XSync(d, False);
}

DialogWindow::~DialogWindow()
{
    gfx::OwnXErrors::close(dpy(input_));
}

DialogEvent DialogWindow::nextEvent()
{
    DialogEvent out;
    Display* d = dpy(input_);
    gfx::OwnXErrors errors(d);
    // Drains the queue; events that do not match are dropped, and the first match returns at once,
    // leaving later events for the next call.
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        // Only the left and right buttons count; x and y are relative to the window.
        if (ev.type == ButtonPress && (ev.xbutton.button == Button1 || ev.xbutton.button == Button3)) {
            out.kind = DialogEvent::Click;
            out.x = ev.xbutton.x;
            out.y = ev.xbutton.y;
            out.button = static_cast<int32_t>(ev.xbutton.button);
            return out;
        }
        if (ev.type == KeyPress) {
            out.kind = DialogEvent::KeyDown;
            out.key = keyName(ev.xkey);
            return out;
        }
        // Count 0 marks the last of a series of exposures, so one redraw per series is reported.
        if (ev.type == Expose && ev.xexpose.count == 0) {
            out.kind = DialogEvent::Exposed;
            return out;
        }
    }
    // The close box reaches the connection that made the window, and so does the window's end.
    const bool lost = window_.lost();
    // Close and loss are each reported once, close first; when both are pending, loss comes on a
    // later call. With nothing to report, out keeps its default kind.
    if (window_.closeRequested() && !closeReported_) {
        closeReported_ = true;
        out.kind = DialogEvent::CloseBox;
    } else if (lost && !lossReported_) {
        lossReported_ = true;
        out.kind = DialogEvent::Lost;
    }
    return out;
}

void DialogWindow::waitForEvents(int32_t milliseconds)
{
    Display* d = dpy(input_);
    gfx::OwnXErrors errors(d);
    XFlush(d);
    // Events already queued make the wait return at once; otherwise poll waits up to the given
    // time, and a negative time waits with no limit.
    if (XPending(d) > 0) return;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, milliseconds);
}

} // namespace qx::desktop
