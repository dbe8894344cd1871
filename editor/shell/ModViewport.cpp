// The main window as the viewport procedures see it.
#include "editor/shell/ModViewport.h"

#include "runtime/Rounding.h"

#include <cmath>

namespace ModViewport {

Pointer PointerInView()
{
    if (Window.PointerInView) return Window.PointerInView();
    return {};
}

int32_t ViewWidth() { return Window.ViewWidth ? Window.ViewWidth() : 0; }

void SetCoordText(const std::string& text)
{
    if (Window.SetCoordText) Window.SetCoordText(text);
}

Pointer ToBackBuffer(int32_t x, int32_t y, int32_t viewW, int32_t viewH, int32_t bufferW, int32_t bufferH)
{
    Pointer p;
    p.inside = viewW > 0 && viewH > 0 && x >= 0 && y >= 0 && x < viewW && y < viewH;
    p.x = x;
    p.y = y;
    if (viewW > 0 && viewH > 0 && bufferW > 0 && bufferH > 0 && (viewW != bufferW || viewH != bufferH)) {
        // Pointer positions stay far inside the int range: both sizes are window sizes.
        p.x = static_cast<int32_t>(rt::roundHalfEven(static_cast<double>(x) * bufferW / viewW));
        p.y = static_cast<int32_t>(rt::roundHalfEven(static_cast<double>(y) * bufferH / viewH));
    }
    return p;
}

} // namespace ModViewport
