// LandscapePaging: where a paged landscape's tiles fall: the camera's chunk and each grid position's chunk and tile.
#include "engine/landscape/LandscapePaging.h"

#include "engine/core/Error.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace qx::LandscapePaging {

namespace {

int32_t toLong(double v)
{
    const double r = rt::roundHalfEven(v);
    if (!(r >= INT32_MIN && r <= INT32_MAX)) throw Error(QX_ERR_OVERFLOW, "Landscape8.Render", "Overflow");
    return static_cast<int32_t>(r);
}

} // namespace

int32_t cameraChunk(float camera, float origin, float scale)
{
    const int32_t unit = toLong((double(camera) - double(origin)) / double(scale));
    return toLong(double(unit) / 256.0);
}

Slot wrap(int32_t g, int32_t count)
{
    if (count <= 0) throw Error(QX_ERR_DIVISION_BY_ZERO, "Landscape8.RenderPaged", "paging is on over a grid of 0 chunks");
    const int32_t tile = static_cast<int32_t>(std::floor(double(g) / double(count)));
    return {g - tile * count, tile};
}

} // namespace qx::LandscapePaging
