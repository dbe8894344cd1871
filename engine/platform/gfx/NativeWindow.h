// A top-level X11 window on a display connection of its own, and reading back what a window shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx::gfx {

// Every X step below counts as a driver call of the exit gate (ExitGate.h): past it, nothing is sent and the
// answers are neutral (no display, no window, nothing lost).
class NativeWindow {
public:
    // Opens the display named by DISPLAY and maps a window of the given client size; full screen covers
    // the whole screen. Throws qx::Error when no display is reachable.
    NativeWindow(int32_t width, int32_t height, bool fullScreen, const std::string& title);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // The X11 window id, as a client hands it to the engine.
    int32_t id() const { return static_cast<int32_t>(window_); }
    // A number no other window of the process had: the server hands a killed window's id to the next one.
    uint64_t serial() const { return serial_; }
    // Puts the window above its siblings.
    void raise();
    // Handles pending events of this connection (expose, configure, close requests).
    void pumpEvents();
    // True once the window manager asked to close the window.
    bool closeRequested() const { return closeRequested_; }
    // True once the window's connection is gone (the window killed by another program, the server ended):
    // the window with it. Handles the pending events, without waiting for more.
    bool lost();

private:
    void* display_ = nullptr; // Display*
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
    bool closeRequested_ = false;
    uint64_t serial_ = 0;
};

// Whether an X11 display can be used: DISPLAY reachable and QX_HEADLESS not "1".
bool displayReachable();

// The client size of an X11 window; false when the window does not exist.
bool windowClientSize(int32_t window, int32_t& width, int32_t& height);

// The size of the default screen; false without a display.
bool screenSize(int32_t& width, int32_t& height, int32_t& depth);

// Puts any window above its siblings (for windows of other connections).
void raiseWindow(int32_t window);

// Sets and reads the caption of any window; nothing happens (or "") without a display or window.
void setWindowCaption(int32_t window, const std::string& caption);
std::string windowCaption(int32_t window);

// What the window shows, as packed ARGB pixels row by row from the top (alpha 0xFF); empty on failure.
std::vector<uint32_t> readWindowPixels(int32_t window, int32_t& width, int32_t& height);

} // namespace qx::gfx
