// HalfLifeCharge: lightmap extents of faces and the charge of the Half-Life world build.
#include "engine/levels/HalfLifeCharge.h"

#include "engine/levels/BSPTree8.h"
#include "runtime/LoadBudget.h"

#include <cmath>
#include <cstdlib>

namespace qx::levels {

LuxelExtent LuxelBox::extent() const
{
    return {std::ceil(maxS_ / 16) - std::floor(minS_ / 16) + 1, std::ceil(maxT_ / 16) - std::floor(minT_ / 16) + 1,
            (minS_ + maxS_) / 2, (minT_ + maxT_) / 2};
}

void chargeHalfLifeWorld(const HalfLifeLevel& L, bool lightmaps)
{
    // Per face what is drawn of it and its visibility flag; per leaf and model its sphere.
    rt::chargeLoad(L.Faces.size(), sizeof(LevelFace) + sizeof(int32_t));
    rt::chargeLoad(L.Leaves.size(), sizeof(LevelSphere) + sizeof(int32_t));
    rt::chargeLoad(L.Models.size(), sizeof(LevelSphere));
    rt::chargeLoad(L.TexInfo.size() + L.MipTex.size(), sizeof(gfx::TexturePtr));
    for (const HlFace& f : L.Faces) {
        const uint64_t n = uint64_t(std::max<int16_t>(f.EdgeCount, 0));
        // Each corner: its point, its vertex and the vertex's copy in the device's buffer; a fan's indices.
        rt::chargeLoad(n, sizeof(QX_VECTOR3) + 2 * sizeof(gfx::NormalVertex));
        rt::chargeLoad(n < 3 ? 0 : 3 * (n - 2), sizeof(uint16_t));
        if (!lightmaps || f.LightOffset < 0 || f.TexInfo < 0 || size_t(f.TexInfo) >= L.TexInfo.size()) continue;
        LuxelBox box;
        for (uint64_t e = 0; e < n; ++e) {
            const int32_t s = L.SurfEdges[size_t(f.FirstSurfEdge) + e];
            const HlEdge& edge = L.Edges[size_t(std::abs(int64_t(s)))];
            box.add(L.Vertexes[edge.Vertex[s >= 0 ? 0 : 1]], L.TexInfo[size_t(f.TexInfo)]);
        }
        const LuxelExtent x = box.extent();
        if (!x.usable()) continue;
        // A picture of the luxels and a 16-bit texture at least 8 x 8.
        const uint64_t w = uint64_t(x.Width), h = uint64_t(x.Height);
        rt::chargeLoad(w * h, 4);
        rt::chargeLoad(std::max<uint64_t>(w, 8) * std::max<uint64_t>(h, 8), 2);
    }
}

} // namespace qx::levels
