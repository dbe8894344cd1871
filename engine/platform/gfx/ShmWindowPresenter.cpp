// Frames shown on X11 windows through MIT-SHM images: one segment per window, reused while its size holds.
#include "engine/platform/gfx/ShmWindowPresenter.h"

#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/OwnXErrors.h"
#include "engine/platform/gfx/ServerGone.h"
#include "runtime/TextCase.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace qx::gfx {

namespace {

constexpr std::chrono::seconds kCompletionWait{1};

Display* shmDisplay(void* p)
{
    return static_cast<Display*>(p);
}

} // namespace

// One shared image; a window has two, so a frame can be written while the server still copies the last one.
struct ShmWindowPresenter::Buffer {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    bool pending = false; // sent and not yet taken by the server

    // The image and its segment, attached on the server; false when the server refuses it.
    bool attach(Display* d, const XWindowAttributes& attrs, int32_t width, int32_t height)
    {
        display = d;
        image = XShmCreateImage(d, attrs.visual, unsigned(attrs.depth), ZPixmap, nullptr, &shm, unsigned(width),
                                unsigned(height));
        if (image == nullptr || image->bits_per_pixel != 32) return false;
        shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        if (shm.shmid < 0) return false;
        void* at = shmat(shm.shmid, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(shm.shmid, IPC_RMID, nullptr);
            return false;
        }
        shm.shmaddr = image->data = static_cast<char*>(at);
        shm.readOnly = False;
        // A server on another machine refuses the segment.
        OwnXErrors errors(d);
        const Status sent = XShmAttach(d, &shm);
        XSync(d, False);
        // Marked for removal now: it goes once the server and this process have both let go of it.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        attached = sent != 0 && errors.count() == 0;
        return attached;
    }

    ~Buffer()
    {
        if (attached) XShmDetach(display, &shm);
        if (image != nullptr) {
            image->data = nullptr; // the segment is not the image's to free
            XDestroyImage(image);
        }
        if (shm.shmaddr != nullptr) shmdt(shm.shmaddr);
    }
};

struct ShmWindowPresenter::Target {
    Display* display = nullptr;
    Buffer buffers[2];
    int current = 0; // the buffer frameFor handed out last
    GC gc = nullptr;
    int32_t width = 0, height = 0;             // of the images
    int32_t windowWidth = 0, windowHeight = 0; // as the server last told
    bool refused = false;                      // the window's pixels do not suit: it is shown another way

    ~Target()
    {
        if (gc != nullptr) XFreeGC(display, gc);
    }
};

bool ShmWindowPresenter::suitsRenderer(const char* glRenderer)
{
    if (glRenderer == nullptr) return false;
    const std::string name = rt::upperCase(glRenderer);
    // By name: the renderer string is there before the first frame, where a measured present would cost one
    // slow frame on every start and vary with the machine's load. A card's name may hold "LLVM" (its shader
    // compiler), never these.
    for (const char* software : {"LLVMPIPE", "SOFTPIPE", "SWRAST", "SOFTWARE RASTERIZER"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

std::unique_ptr<ShmWindowPresenter> ShmWindowPresenter::open()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    Display* d = OwnXErrors::open();
    if (d == nullptr) return nullptr;
    OwnXErrors errors(d);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(d, &major, &minor, &pixmaps)) {
        OwnXErrors::close(d);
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
    // Past the exit gate the images, the segments and the connection go with the process.
    const DriverCall driver;
    if (!driver) return;
    {
        OwnXErrors errors(shmDisplay(display_));
        targets_.clear();
        XSync(shmDisplay(display_), False);
    }
    OwnXErrors::close(shmDisplay(display_));
}

void ShmWindowPresenter::forget()
{
    OwnXErrors errors(shmDisplay(display_));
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
    // Its size and end come as events from now on, so a frame needs no round trip to the server.
    XSelectInput(d, window, StructureNotifyMask);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, window, &attrs)) return nullptr;
    t->windowWidth = attrs.width;
    t->windowHeight = attrs.height;
    const Visual* v = attrs.visual;
    // Bytes B, G, R, X in memory, as the device reads its back buffer.
    if (v->c_class != TrueColor || (attrs.depth != 24 && attrs.depth != 32) || v->red_mask != 0xFF0000u ||
        v->green_mask != 0xFF00u || v->blue_mask != 0xFFu || ImageByteOrder(d) != LSBFirst)
        return t;
    for (Buffer& b : t->buffers)
        if (!b.attach(d, attrs, width, height)) return t;
    t->gc = XCreateGC(d, window, 0, nullptr);
    t->refused = false;
    return t;
}

void ShmWindowPresenter::takeEvents()
{
    Display* d = shmDisplay(display_);
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == completionEvent_) {
            const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
            const auto it = targets_.find(uint32_t(done.drawable));
            if (it == targets_.end() || !it->second) continue;
            for (Buffer& b : it->second->buffers)
                if (b.shm.shmseg == done.shmseg) b.pending = false;
        } else if (ev.type == ConfigureNotify) {
            const auto it = targets_.find(uint32_t(ev.xconfigure.window));
            if (it == targets_.end() || !it->second) continue;
            it->second->windowWidth = ev.xconfigure.width;
            it->second->windowHeight = ev.xconfigure.height;
        } else if (ev.type == DestroyNotify) {
            targets_.erase(uint32_t(ev.xdestroywindow.window));
        }
    }
}

uint8_t* ShmWindowPresenter::frameFor(uint32_t window, int32_t width, int32_t height, int32_t& pitch)
{
    OwnXErrors errors(shmDisplay(display_));
    takeEvents();
    std::unique_ptr<Target>& t = targets_[window];
    if (t && (t->width != width || t->height != height)) t.reset();
    if (!t) t = makeTarget(window, width, height);
    if (!t) {
        targets_.erase(window);
        return nullptr;
    }
    // A size other than the frame's may be old news: the server is asked before the frame is refused.
    if (t->windowWidth != width || t->windowHeight != height) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (!XGetGeometry(shmDisplay(display_), window, &root, &x, &y, &w, &h, &border, &depth)) {
            targets_.erase(window);
            return nullptr;
        }
        takeEvents(); // what came before the answer is older than it
        const auto it = targets_.find(window);
        if (it == targets_.end() || !it->second) return nullptr;
        it->second->windowWidth = int32_t(w);
        it->second->windowHeight = int32_t(h);
        if (int32_t(w) != width || int32_t(h) != height) return nullptr;
    }
    Buffer* b = freeBuffer(window);
    if (b == nullptr) return nullptr;
    pitch = b->image->bytes_per_line;
    return reinterpret_cast<uint8_t*>(b->image->data);
}

ShmWindowPresenter::Buffer* ShmWindowPresenter::freeBuffer(uint32_t window)
{
    Display* d = shmDisplay(display_);
    const auto deadline = std::chrono::steady_clock::now() + kCompletionWait;
    for (;;) {
        // Events may end the window, and its target with it.
        const auto it = targets_.find(window);
        if (it == targets_.end() || !it->second || it->second->refused) return nullptr;
        Target& t = *it->second;
        // The buffer not shown last first: the server is likeliest done with it.
        for (const int i : {1 - t.current, t.current})
            if (!t.buffers[i].pending) {
                t.current = i;
                return &t.buffers[i];
            }
        // A frame the server never took frees its memory after a while.
        if (std::chrono::steady_clock::now() > deadline) {
            t.current = 1 - t.current;
            t.buffers[t.current].pending = false;
            return &t.buffers[t.current];
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 5);
        // A gone server takes no frame: its hang-up would wake this wait at once until the deadline.
        if (serverGone(d)) return nullptr;
        takeEvents();
    }
}

void ShmWindowPresenter::show(uint32_t window)
{
    const auto it = targets_.find(window);
    if (it == targets_.end() || !it->second || it->second->refused) return;
    OwnXErrors errors(shmDisplay(display_));
    Target& t = *it->second;
    Buffer& b = t.buffers[t.current];
    XShmPutImage(shmDisplay(display_), window, t.gc, b.image, 0, 0, 0, 0, unsigned(t.width), unsigned(t.height), True);
    XFlush(shmDisplay(display_));
    b.pending = true;
}

} // namespace qx::gfx
