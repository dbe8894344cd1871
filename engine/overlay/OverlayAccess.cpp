// Small shared steps of the 2D layer: the device it draws on, a slot's texture, the back-buffer size.
#include "engine/overlay/OverlayAccess.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace qx::OverlayAccess {

gfx::Device& device(const char* method) { return requireDevice(method); }

gfx::TexturePtr slotTexture(int16_t slot)
{
    // Slot 0 never holds a texture, so the hook is not asked; an unset hook also gives nullptr.
    if (slot == 0) return nullptr;
    const auto& hook = engineState().overlay.hooks.DeviceTexture;
    return hook ? hook(slot) : nullptr;
}

int32_t backBufferWidth()
{
    return engineState().device.PresentParams.BackBufferWidth;
}

int32_t backBufferHeight()
{
    return engineState().device.PresentParams.BackBufferHeight;
}

bool inScene()
{
    const auto& hook = engineState().overlay.hooks.InScene;
    // With no hook set, no frame counts as in progress.
    return hook && hook();
}

void pump()
{
    const auto& hook = engineState().overlay.hooks.Pump;
    // A client pump replaces the engine's own; otherwise platform events are handled, then a 1 ms
    // sleep keeps a wait loop from spinning at full speed.
    if (hook) {
        hook();
        return;
    }
    if (auto& platform = engineState().device.Direct3D) platform->pumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int32_t roundToInt32(double v, const char* method)
{
    // nearbyint in the default rounding mode rounds halves to even: 2.5 → 2 and 3.5 → 4. The
    // negated range test also throws for NaN, which fails both comparisons.
    const double r = std::nearbyint(v);
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
        throw Error(QX_ERR_OVERFLOW, method, "Overflow");
    return static_cast<int32_t>(r);
}

} // namespace qx::OverlayAccess
