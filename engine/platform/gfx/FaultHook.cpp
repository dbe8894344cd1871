// The per-thread fault hook of the device layer.
#include "engine/platform/gfx/FaultHook.h"

#include <utility>

namespace qx::gfx {

namespace {
// Made only while a hook is set: glibc destroys the exiting thread's thread_local objects before any exit
// handler, freeing memory, which a signal handler's exit on a thread that never set a hook must not do.
thread_local FaultHookFn* currentHook = nullptr;
}

FaultHookFn setFaultHook(FaultHookFn hook)
{
    FaultHookFn previous = currentHook ? std::move(*currentHook) : FaultHookFn();
    delete currentHook;
    currentHook = hook ? new FaultHookFn(std::move(hook)) : nullptr;
    return previous;
}

bool faultInjected(FaultPoint point, int32_t deviceType, int32_t format)
{
    return currentHook != nullptr && (*currentHook)(FaultQuery{point, deviceType, format});
}

} // namespace qx::gfx
