// Frames shown on X11 windows through MIT-SHM images: one segment per window, reused while its size holds.
#include "engine/platform/gfx/ShmWindowPresenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>

namespace qx::gfx {

namespace {

constexpr std::chrono::seconds kCompletionWait{1};

Display* shmDisplay(void* p)
{
    return static_cast<Display*>(p);
}

// X errors (a window id that no longer exists) must not end the process, as on the engine's other connections.
int ignorePresenterXError(Display*, XErrorEvent*)
{
    return 0;
}

bool attachRefused = false;
int recordXError(Display*, XErrorEvent*)
{
    attachRefused = true;
    return 0;
}

} // namespace

struct ShmWindowPresenter::Target {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    GC gc = nullptr;
    int32_t width = 0, height = 0;
    bool pending = false; // a frame sent and not yet taken by the server
    bool refused = false; // the window's pixels do not suit: it is shown another way

    ~Target()
    {
        if (attached) XShmDetach(display, &shm);
        if (image != nullptr) {
            image->data = nullptr; // the segment is not the image's to free
            XDestroyImage(image);
        }
        if (shm.shmaddr != nullptr) shmdt(shm.shmaddr);
        if (gc != nullptr) XFreeGC(display, gc);
    }
};

std::unique_ptr<ShmWindowPresenter> ShmWindowPresenter::open()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    XSetErrorHandler(ignorePresenterXError);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return nullptr;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(d, &major, &minor, &pixmaps)) {
        XCloseDisplay(d);
        return nullptr;
    }
    return std::unique_ptr<ShmWindowPresenter>(new ShmWindowPresenter(d, XShmGetEventBase(d) + ShmCompletion));
}

ShmWindowPresenter::ShmWindowPresenter(void* display, int completionEvent)
    : display_(display), completionEvent_(completionEvent)
{
}

ShmWindowPresenter::~ShmWindowPresenter()
{
    targets_.clear();
    XSync(shmDisplay(display_), False);
    XCloseDisplay(shmDisplay(display_));
}

void ShmWindowPresenter::forget()
{
    targets_.clear();
}

std::unique_ptr<ShmWindowPresenter::Target> ShmWindowPresenter::makeTarget(uint32_t window, int32_t width,
                                                                           int32_t height)
{
    Display* d = shmDisplay(display_);
    auto t = std::make_unique<Target>();
    t->display = d;
    t->width = width;
    t->height = height;
    t->refused = true;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, window, &attrs)) return nullptr;
    const Visual* v = attrs.visual;
    // Bytes B, G, R, X in memory, as the device reads its back buffer.
    if (v->c_class != TrueColor || (attrs.depth != 24 && attrs.depth != 32) || v->red_mask != 0xFF0000u ||
        v->green_mask != 0xFF00u || v->blue_mask != 0xFFu || ImageByteOrder(d) != LSBFirst)
        return t;
    t->image = XShmCreateImage(d, attrs.visual, unsigned(attrs.depth), ZPixmap, nullptr, &t->shm, unsigned(width),
                               unsigned(height));
    if (t->image == nullptr || t->image->bits_per_pixel != 32) return t;
    t->shm.shmid = shmget(IPC_PRIVATE, size_t(t->image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (t->shm.shmid < 0) return t;
    void* at = shmat(t->shm.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(t->shm.shmid, IPC_RMID, nullptr);
        return t;
    }
    t->shm.shmaddr = t->image->data = static_cast<char*>(at);
    t->shm.readOnly = False;
    // A server on another machine refuses the segment.
    attachRefused = false;
    XErrorHandler previous = XSetErrorHandler(recordXError);
    const Status sent = XShmAttach(d, &t->shm);
    XSync(d, False);
    XSetErrorHandler(previous);
    // Marked for removal now: it goes once the server and this process have both let go of it.
    shmctl(t->shm.shmid, IPC_RMID, nullptr);
    t->attached = sent != 0 && !attachRefused;
    if (!t->attached) return t;
    t->gc = XCreateGC(d, window, 0, nullptr);
    t->refused = false;
    return t;
}

uint8_t* ShmWindowPresenter::frameFor(uint32_t window, int32_t width, int32_t height, int32_t& pitch)
{
    Display* d = shmDisplay(display_);
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // One round trip: the window's size now, and every request sent before it handled.
    if (!XGetGeometry(d, window, &root, &x, &y, &w, &h, &border, &depth)) {
        targets_.erase(window);
        return nullptr;
    }
    if (int32_t(w) != width || int32_t(h) != height) return nullptr;
    std::unique_ptr<Target>& t = targets_[window];
    if (t && (t->width != width || t->height != height)) t.reset();
    if (!t) t = makeTarget(window, width, height);
    if (!t) {
        targets_.erase(window);
        return nullptr;
    }
    if (t->refused) return nullptr;
    waitForCompletion(*t);
    pitch = t->image->bytes_per_line;
    return reinterpret_cast<uint8_t*>(t->image->data);
}

void ShmWindowPresenter::waitForCompletion(Target& t)
{
    Display* d = shmDisplay(display_);
    const auto deadline = std::chrono::steady_clock::now() + kCompletionWait;
    while (t.pending) {
        XEvent ev;
        while (XCheckTypedEvent(d, completionEvent_, &ev)) {
            const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
            const auto it = targets_.find(uint32_t(done.drawable));
            if (it != targets_.end() && it->second) it->second->pending = false;
        }
        // A frame the server never took (its window went) frees the memory after a while.
        if (!t.pending || std::chrono::steady_clock::now() > deadline) break;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 5);
    }
    t.pending = false;
}

void ShmWindowPresenter::show(uint32_t window)
{
    const auto it = targets_.find(window);
    if (it == targets_.end() || !it->second || it->second->refused) return;
    Target& t = *it->second;
    XShmPutImage(shmDisplay(display_), window, t.gc, t.image, 0, 0, 0, 0, unsigned(t.width), unsigned(t.height), True);
    XFlush(shmDisplay(display_));
    t.pending = true;
}

} // namespace qx::gfx
