// Keyboard and mouse read from the X server: the key map through the scan-code table, the mouse from raw events.
#pragma once

#include "engine/platform/input/AcquiringBackend.h"

#include <memory>

struct _XDisplay;

namespace qx {

class X11InputBackend : public AcquiringBackend {
public:
    // A backend on its own connection to the default display; nullptr when no display with
    // XInput 2.2 is reachable.
    static std::shared_ptr<X11InputBackend> Open();
    ~X11InputBackend() override;
    X11InputBackend(const X11InputBackend&) = delete;
    X11InputBackend& operator=(const X11InputBackend&) = delete;

    bool MouseConnected() override;

protected:
    bool SampleKeyboard(KeyRecord& keys) override;
    bool SampleMouse(MouseRecord& mouse) override;

private:
    X11InputBackend(_XDisplay* display, int xiOpcode);
    // Adds every raw event waiting on the connection to the accumulated mouse state.
    void drainEvents();
    void addRawEvent(const void* rawEvent);

    _XDisplay* display_;
    int xiOpcode_;
    MouseRecord mouse_;
    double restX_ = 0, restY_ = 0;
};

} // namespace qx
