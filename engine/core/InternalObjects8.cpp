// InternalObjects8: hands the engine's graphics objects to clients that draw beside the engine.
#include "engine/core/InternalObjects8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"

namespace qx {

gfx::SurfaceData InternalObjects8::GetBackbuffer() const
{
    const gfx::DevicePtr& device = engineState().device.Device3D;
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, "InternalObjects8.GetBackbuffer", "there is no device");
    return device->ReadBackBuffer();
}

std::shared_ptr<D3DXLibrary> InternalObjects8::GetD3DXLibrary() const { return nullptr; }

gfx::DevicePtr InternalObjects8::GetDevice3D() const { return engineState().device.Device3D; }

gfx::PlatformPtr InternalObjects8::GetDirect3D() const { return engineState().device.Direct3D; }

} // namespace qx
