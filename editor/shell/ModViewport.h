// What the viewport procedures read from and write to the main window: the pointer over the 3D view,
// the view's width and the coordinate box. The window installs these; without a window they give
// a pointer outside any view, a width of 0 and a box nobody sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ModViewport {

// The pointer relative to the 3D view's client area, in the engine's back-buffer pixels, and whether
// it lies inside the view.
struct Pointer {
    int32_t x = 0;
    int32_t y = 0;
    bool inside = false;
};

struct WindowCalls {
    std::function<Pointer()> PointerInView;
    // Width of the 3D view in back-buffer pixels.
    std::function<int32_t()> ViewWidth;
    std::function<void(const std::string&)> SetCoordText;
};
inline WindowCalls Window;

Pointer PointerInView();
int32_t ViewWidth();
void SetCoordText(const std::string& text);

// The view pixel (x, y) of a view of viewW x viewH pixels as a pixel of a back buffer of bufferW x
// bufferH (the offscreen engine renders at its own size); halves to even, inside-flag from the view.
Pointer ToBackBuffer(int32_t x, int32_t y, int32_t viewW, int32_t viewH, int32_t bufferW, int32_t bufferH);

} // namespace ModViewport
