// The engine-wide state: one structure per thread.
#include "engine/core/EngineState.h"

#include "engine/core/Error.h"

namespace qx {

EngineState& engineState()
{
    thread_local EngineState state;
    return state;
}

gfx::Device& requireDevice(const char* method)
{
    return requireDevice(engineState(), method);
}

gfx::Device& requireDevice(EngineState& es, const char* method)
{
    auto& dev = es.device.Device3D;
    if (!dev) throw Error(QX_ERR_OBJECT_MISSING, method, "The graphics device has not been created.");
    return *dev;
}

} // namespace qx
