// Landscape8 passes of the water and sky code, at the places the chunk builder and Render call them.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"

namespace qx {

void Landscape8::UpdateWaterQuad() {}

void Landscape8::renderSkyPasses(bool WaterFog, bool RenderWater)
{
    (void)WaterFog;
    (void)RenderWater;
    const auto& dev = engineState().device.Device3D;
    if (dev) dev->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
}

} // namespace qx
