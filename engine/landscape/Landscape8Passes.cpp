// Landscape8 passes of the paging, water and sky code, at the places the chunk builder and Render call them.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"

namespace qx {

void Landscape8::RenderPaged()
{
    // Tiling needs a grid to repeat: a clear failure, never a division by zero.
    if (State.ChunksX <= 0 || State.ChunksZ <= 0)
        throw Error(QX_ERR_DIVISION_BY_ZERO, "Landscape8.RenderPaged", "paging is on over a grid of 0 chunks");
}

void Landscape8::UpdateWaterQuad() {}

void Landscape8::renderSkyPasses(bool WaterFog, bool RenderWater)
{
    (void)WaterFog;
    (void)RenderWater;
    const auto& dev = engineState().device.Device3D;
    if (dev) dev->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
}

} // namespace qx
