// LevelFace: one drawn face of a level, as the world build makes it for the renderer and the queries.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace qx {

struct LevelFace {
    std::vector<QX_VECTOR3> Points;   // corners in level space (X mirrored)
    std::vector<uint16_t> Indices;    // a fan, 3 per triangle, absolute in LevelVertices
    int16_t PlaneIndex = 0;
    int16_t Reserved1 = 0;
    float LightmapWidth = 0;
    float LightmapHeight = 0;
    int16_t TextureIndex = 0;
    int16_t ShaderIndex = 0;
    bool Translucent = false;
    int32_t RenderAmount = 0;
    int32_t LightmapPage = -1;
    gfx::Material Material;
    int32_t FirstVertex = 0;
    int32_t PointCount = 0;
    int32_t IndexCount = 0;
    int32_t Reserved2 = 0;
    QX_VECTOR3 SideAxis;
    QX_VECTOR3 UpAxis;
    int32_t PatchIndex = 0;
};

} // namespace qx
