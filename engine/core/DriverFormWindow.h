// The engine's own driver dialog: the form drawn with the graphics device in a dialog window.
#pragma once

#include "engine/core/DriverForm.h"
#include "engine/platform/gfx/Platform.h"

#include <cstdint>
#include <string>

namespace qx {

class DriverFormWindow {
public:
    // Where a control sits in the client area, in pixels (the form's twips over 15).
    struct Place {
        int32_t left, top, width, height;
        bool contains(int32_t x, int32_t y) const
        {
            return x >= left && y >= top && x < left + width && y < top + height;
        }
    };
    static constexpr int32_t kClientWidth = 455;  // 6825 twips
    static constexpr int32_t kClientHeight = 224; // 3360 twips
    static constexpr Place kCombo1[3] = {{240, 38, 187, 21}, {241, 89, 121, 21}, {241, 137, 185, 21}};
    static constexpr Place kCheck1{375, 92, 67, 17};
    static constexpr Place kCommand1[2] = {{336, 180, 90, 24}, {240, 180, 81, 24}}; // OK, Cancel

    // form is loaded; platform is the adapter to draw with (it must reach the display).
    DriverFormWindow(DriverForm& form, gfx::PlatformPtr platform);

    // Shows the window until the user presses OK or Cancel or closes it, running the message pump meanwhile.
    // A window killed by another program, or a display server that ends, at any moment ends it as Cancel. A click on a list moves it to its next entry (the right button:
    // the previous one); Enter is OK and Escape Cancel.
    void runModal();

private:
    void click(int32_t x, int32_t y, int32_t button);
    void step(int16_t list, int32_t by);

    DriverForm& form_;
    gfx::PlatformPtr platform_;
};

} // namespace qx
