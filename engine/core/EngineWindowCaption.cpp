// EngineWindowCaption: the caption of the engine's own window, kept in the engine state and shown on it.
#include "engine/core/EngineWindowCaption.h"

#include "engine/core/EngineState.h"
#include "engine/platform/gfx/NativeWindow.h"

namespace qx::EngineWindowCaption {

void set(const std::string& caption)
{
    engineState().core.EngineWindowCaption = caption;
    apply();
}

void apply() noexcept
{
    const DeviceState& dev = engineState().device;
    const std::optional<std::string>& caption = engineState().core.EngineWindowCaption;
    if (!caption || !dev.OnEngineWindow || dev.DeviceWindow == 0) return;
    gfx::setWindowCaption(dev.DeviceWindow, *caption);
}

std::string read(int32_t window)
{
    return gfx::windowCaption(window);
}

} // namespace qx::EngineWindowCaption
