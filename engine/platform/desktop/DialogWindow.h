// A small fixed-size top-level window for the engine's own dialogs: the window, and the clicks and
// keys the user gives it.
#pragma once

#include "engine/platform/gfx/NativeWindow.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx::desktop {

struct DialogEvent {
    enum Kind { Nothing, Click, KeyDown, Exposed, CloseBox, Lost };
    Kind kind = Nothing;
    int32_t x = 0, y = 0; // Click: the place in the client area
    int32_t button = 0;   // Click: 1 left, 3 right
    enum KeyName { OtherKey, Enter, Escape };
    KeyName key = OtherKey;
};

class DialogWindow {
public:
    // Opens and maps the window with the client size; the user cannot resize it. Throws qx::Error when
    // no display is reachable.
    DialogWindow(int32_t width, int32_t height, const std::string& title);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // The X11 window id, as the graphics device takes it.
    int32_t id() const { return window_.id(); }
    // The next event the window received; kind Nothing when none is pending. Lost (once) when the window
    // is gone: killed by another program, or its display server ended.
    DialogEvent nextEvent();
    // True once the window is gone (as nextEvent's Lost tells), asked at any time.
    bool lost() { return window_.lost(); }
    // Waits until an event may be pending or the time passed.
    void waitForEvents(int32_t milliseconds);

private:
    gfx::NativeWindow window_;
    void* input_ = nullptr; // Display*: a connection of its own that receives the input
    bool closeReported_ = false;
    bool lossReported_ = false;
};

} // namespace qx::desktop
