// LandscapeDraw: the device, table lookups and per-statement error trap shared by the landscape's passes.
#include "engine/landscape/LandscapeDraw.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/landscape/LandscapeFailure.h"

#include <algorithm>

namespace qx::LandscapeDraw {

gfx::Device& dev()
{
    // The device is looked up in engine state on each call, so passes do not hold it across
    // frames.
    const auto& d = engineState().device.Device3D;
    if (!d) throw Error(QX_ERR_OBJECT_MISSING, "Landscape8.Render", "Object variable or With block variable not set");
    return *d;
}

void step(const std::function<void()>& statement)
{
    // Each failure is logged with the landscape prefix and swallowed, so one bad statement does
    // not stop the rest of Render.
    LandscapeFailure::logged("LANDSCAPE ERROR :", statement);
}

gfx::TexturePtr tableTexture(int32_t index)
{
    const auto& table = engineState().scene.TextureTable;
    // An index outside the table throws a subscript error, which step logs when the lookup runs
    // inside it.
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.Render", "Subscript out of range");
    return table[static_cast<size_t>(index)].Texture;
}

const gfx::Material& tableMaterial(int32_t index)
{
    const auto& table = engineState().scene.MaterialTable;
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.Render", "Subscript out of range");
    // The reference points into the engine's table and is valid only while that table is not
    // resized.
    return table[static_cast<size_t>(index)].Material;
}

void addTriangles(int32_t count)
{
    int32_t& total = engineState().core.TriangleCount;
    // The sum is taken in 64 bits and clamped. For example, a total of INT32_MAX - 10 plus 100
    // stays at INT32_MAX.
    total = static_cast<int32_t>(std::min<int64_t>(int64_t(total) + count, INT32_MAX));
}

} // namespace qx::LandscapeDraw
