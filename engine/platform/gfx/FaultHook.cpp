// The per-thread fault hook of the device layer.
#include "engine/platform/gfx/FaultHook.h"

#include "runtime/ThreadSlot.h"

#include <utility>

namespace qx::gfx {

namespace {
thread_local FaultHookFn* currentHook = nullptr; // made only while set (rt::replaceHeld)
}

FaultHookFn setFaultHook(FaultHookFn hook)
{
    const bool set = bool(hook);
    return rt::replaceHeld(currentHook, std::move(hook), set);
}

bool faultInjected(FaultPoint point, int32_t deviceType, int32_t format)
{
    return currentHook != nullptr && (*currentHook)(FaultQuery{point, deviceType, format});
}

} // namespace qx::gfx
