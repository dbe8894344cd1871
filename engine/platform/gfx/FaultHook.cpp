// The per-thread fault hook of the device layer.
#include "engine/platform/gfx/FaultHook.h"

#include <utility>

namespace qx::gfx {

namespace {
thread_local FaultHookFn currentHook;
}

FaultHookFn setFaultHook(FaultHookFn hook)
{
    FaultHookFn previous = std::move(currentHook);
    currentHook = std::move(hook);
    return previous;
}

bool faultInjected(FaultPoint point, int32_t deviceType, int32_t format)
{
    return currentHook && currentHook(FaultQuery{point, deviceType, format});
}

} // namespace qx::gfx
