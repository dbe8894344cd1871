// Keyboard and mouse read from the X server: the key map through the scan-code table, the mouse from raw events.
#include "engine/platform/input/X11InputBackend.h"

#include "engine/platform/gfx/OwnXErrors.h"
#include "engine/platform/input/ScanCodeTable.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace qx {

namespace {

constexpr int32_t kWheelNotch = 120;

// Whole units of `movement` plus the fraction left from earlier events; the new fraction stays in `rest`.
int64_t wholeSteps(double movement, double& rest)
{
    if (!std::isfinite(movement) || std::fabs(movement) > 1e6) return 0;
    const double total = movement + rest;
    const double whole = std::trunc(total);
    rest = total - whole;
    return static_cast<int64_t>(whole);
}

// The X button that reports as device button 0..3, or -1 for none (wheel buttons are counted apart).
int deviceButton(int xButton)
{
    switch (xButton) {
    case 1: return 0; // left
    case 3: return 1; // right
    case 2: return 2; // middle
    case 8: return 3; // back, the first extra button
    default: return -1;
    }
}

bool selectRawEvents(Display* display)
{
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawMotion);
    XISetMask(mask, XI_RawButtonPress);
    XISetMask(mask, XI_RawButtonRelease);
    XIEventMask eventMask{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    return XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1) == Success;
}

} // namespace

std::shared_ptr<X11InputBackend> X11InputBackend::Open()
{
    // A busy server can drop a new connection at once; a second attempt usually gets through.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 3 && display == nullptr; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display = gfx::OwnXErrors::open();
    }
    if (display == nullptr) return nullptr;
    gfx::OwnXErrors errors(display);
    int opcode = 0, firstEvent = 0, firstError = 0;
    int major = 2, minor = 2;
    // Raw events reach every client regardless of grabs from XInput 2.1 on.
    const bool usable = XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) &&
                        XIQueryVersion(display, &major, &minor) == Success && (major > 2 || minor >= 1) &&
                        selectRawEvents(display);
    if (!usable) {
        gfx::OwnXErrors::close(display);
        return nullptr;
    }
    XSync(display, False);
    return std::shared_ptr<X11InputBackend>(new X11InputBackend(display, opcode));
}

X11InputBackend::X11InputBackend(_XDisplay* display, int xiOpcode) : display_(display), xiOpcode_(xiOpcode)
{
}

X11InputBackend::~X11InputBackend()
{
    gfx::OwnXErrors::close(display_);
}

bool X11InputBackend::SampleKeyboard(KeyRecord& keys)
{
    char map[32] = {};
    gfx::OwnXErrors errors(display_);
    XQueryKeymap(display_, map);
    keys.fill(0);
    for (uint32_t keycode = 0; keycode < 256; ++keycode) {
        if ((static_cast<unsigned char>(map[keycode / 8]) & (1u << (keycode % 8))) == 0) continue;
        const uint8_t scan = ScanCodeTable::FromX11KeyCode(keycode);
        if (scan != 0) keys[scan] = 128;
    }
    return true;
}

bool X11InputBackend::SampleMouse(MouseRecord& mouse)
{
    drainEvents();
    mouse = mouse_;
    return true;
}

void X11InputBackend::drainEvents()
{
    gfx::OwnXErrors errors(display_);
    // One round trip, so that every event the server generated before this read has arrived.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xiOpcode_) continue;
        if (!XGetEventData(display_, cookie)) continue;
        addRawEvent(cookie->data);
        XFreeEventData(display_, cookie);
    }
}

void X11InputBackend::addRawEvent(const void* rawEvent)
{
    const auto* raw = static_cast<const XIRawEvent*>(rawEvent);
    if (raw->evtype == XI_RawMotion) {
        // Unaccelerated movement of valuators 0 (x) and 1 (y), in the order their mask bits come.
        const double* value = raw->raw_values;
        for (int axis = 0; axis < raw->valuators.mask_len * 8; ++axis) {
            if (!XIMaskIsSet(raw->valuators.mask, axis)) continue;
            const double movement = *value++;
            if (axis == 0) mouse_.X = wrappingAdd(mouse_.X, wholeSteps(movement, restX_));
            if (axis == 1) mouse_.Y = wrappingAdd(mouse_.Y, wholeSteps(movement, restY_));
        }
        return;
    }
    const bool press = raw->evtype == XI_RawButtonPress;
    if (press && raw->detail == 4) mouse_.Z = wrappingAdd(mouse_.Z, kWheelNotch);
    if (press && raw->detail == 5) mouse_.Z = wrappingAdd(mouse_.Z, -kWheelNotch);
    const int button = deviceButton(raw->detail);
    if (button >= 0) mouse_.Buttons[static_cast<size_t>(button)] = press ? 128 : 0;
}

bool X11InputBackend::MouseConnected()
{
    int count = 0;
    gfx::OwnXErrors errors(display_);
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllMasterDevices, &count);
    bool pointer = false;
    for (int i = 0; i < count; ++i) pointer = pointer || devices[i].use == XIMasterPointer;
    if (devices != nullptr) XIFreeDeviceInfo(devices);
    return pointer;
}

} // namespace qx
