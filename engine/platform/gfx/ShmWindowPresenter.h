// ShmWindowPresenter: frames shown on X11 windows through shared memory (MIT-SHM) on a connection of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace qx::gfx {

// A window surface of Mesa's software rasteriser sends every frame through the display connection's socket.
// This presenter hands the server a shared-memory image to copy from instead, as the GLX path of the same
// driver does: a frame's rows are written into the memory frameFor answers, and show sends it to the window.
class ShmWindowPresenter {
public:
    // Whether frames drawn by the GL renderer of this name are shown faster so: a software rasteriser's (Mesa's
    // llvmpipe, softpipe, swrast), which draws in memory anyway. A graphics card's frames would each be read
    // back from the card, and its window surface alone waits for the vertical blank.
    static bool suitsRenderer(const char* glRenderer);
    // A presenter on a connection of its own to the display DISPLAY names; nullptr when there is none or the
    // server cannot share memory with this process (a remote display).
    static std::unique_ptr<ShmWindowPresenter> open();
    ~ShmWindowPresenter();
    ShmWindowPresenter(const ShmWindowPresenter&) = delete;
    ShmWindowPresenter& operator=(const ShmWindowPresenter&) = delete;

    // Memory for a frame of width x height on `window`, rows top first, 32-bit B, G, R, X pixels, `pitch` bytes
    // a row, which the server is not reading from. nullptr when the window is gone, its size is not the
    // frame's, or its pixels are not laid out so.
    uint8_t* frameFor(uint32_t window, int32_t width, int32_t height, int32_t& pitch);
    // Sends the frame written into frameFor's memory to the window.
    void show(uint32_t window);
    // Frees every window's memory (a device reset).
    void forget();

private:
    struct Buffer;
    struct Target;
    explicit ShmWindowPresenter(void* display, int completionEvent);
    // The images and memory for a window of its size; nullptr when the window is gone.
    std::unique_ptr<Target> makeTarget(uint32_t window, int32_t width, int32_t height);
    // Handles what the server sent: frames taken, windows resized or gone.
    void takeEvents();
    // A buffer of the window's the server has done with, waiting a while when both are in use.
    Buffer* freeBuffer(uint32_t window);

    void* display_ = nullptr; // Display*
    int completionEvent_ = 0;
    std::map<uint32_t, std::unique_ptr<Target>> targets_;
};

} // namespace qx::gfx
