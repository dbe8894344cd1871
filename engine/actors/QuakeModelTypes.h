// The MD2 and MD3 blocks of an actor: key-frame models of the published Quake formats.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct MD2Frame {
    std::string Name;
    std::vector<QX_VECTOR3> Positions; // one per model vertex
};

struct MD2Animation {
    std::string Name;
    int32_t StartFrame = 0;
    int32_t EndFrame = 0;
};

struct MD2Block {
    int32_t SkinWidth = 0, SkinHeight = 0;
    int32_t VertexCount = 0, TriangleCount = 0;
    std::vector<QX_VECTOR2> TexCoords;      // (u, v) per file texture coordinate
    std::vector<MD2Frame> Frames;
    std::vector<int16_t> VertexIndices;     // three per triangle, corner by corner
    std::vector<int16_t> TexCoordIndices;   // the same for the texture coordinates
    float CurrentFrame = 0;
    float EndFrame = 0;
    float StartFrame = 0;
    std::vector<MD2Animation> Animations; // the filled entries, then one empty slot
    int16_t Skin = 0;
};

struct MD3Frame {
    QX_VECTOR3 BoundsMin, BoundsMax, LocalOrigin;
    float Radius = 0;
    std::string Name;
};

struct MD3TagFrame {
    std::string Name;
    QX_VECTOR3 Origin;
    QX_VECTOR3 Axis[3];
};

struct MD3Tag {
    QX_MATRIX Matrix;
    std::vector<MD3TagFrame> Frames; // one per file frame, then one empty
    int16_t LinkedSlot = 0;
};

struct MD3Surface {
    std::string Name;
    std::vector<std::string> Shaders;              // names cut at their first NUL
    std::vector<QX_VECTOR2> TexCoords;             // one per vertex
    int16_t Texture = 0;
    std::vector<std::vector<QX_VECTOR3>> Frames;   // per frame, one position per vertex
    int16_t FrameCount = 0;
    std::vector<int32_t> Indices;                  // three per triangle
};

struct MD3Block {
    std::vector<MD3Surface> Surfaces;
    int16_t SurfaceCount = 0;
    int32_t FrameCount = 0;
    std::vector<MD3Frame> Frames; // one per file frame, then one zeroed entry
    std::vector<MD3Tag> Tags;
    int16_t TagCount = 0;
    float CurrentFrame = 0;
    float EndFrame = 0;
    float StartFrame = 0;
    int16_t ParentSlot = -1;
    int16_t ParentAttachment = 0;
};

} // namespace qx
