// The centre pixel a window shows on the display server, read once the presented picture has arrived.
#pragma once

#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/SurfacePixels.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace qxtest {

// The window's centre pixel (packed RGB) once it is within 8 per channel of `wanted`, or the last one read
// when that does not happen within three minutes. Other test programs may share the display, so the
// window is raised and the picture presented again on every try.
inline uint32_t shownWindowCentre(int32_t window, uint32_t wanted, const std::function<void()>& present)
{
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
        return true;
    };
    uint32_t last = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < end) {
        qx::gfx::raiseWindow(window);
        present();
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = qx::gfx::readWindowPixels(window, w, h);
        if (!px.empty() && px.size() == static_cast<size_t>(w) * static_cast<size_t>(h) &&
            onSurface(w / 2, h / 2, w, h)) {
            last = px[static_cast<size_t>(h / 2) * static_cast<size_t>(w) + static_cast<size_t>(w / 2)];
        }
        if (near(last, wanted)) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
}

} // namespace qxtest
