// FaceGroup: one face of a mesh, a run of consecutive vertices drawn with one texture, material and blending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct FaceGroup {
    std::vector<int32_t> Indices; // vertex numbers appended by AddVertex in elements 1..Count; element 0 stays 0
    int32_t Count = 0;            // vertices of the group
    int32_t First = 0;            // 0-based number of its first vertex
    int16_t TextureSlot = 0;
    int16_t MaterialSlot = 0;
    int16_t LightMapSlot = 0;     // -1 none, 0 wanted, n light-map slot n
    int16_t Blending = 0;
    int16_t Disabled = 0;
    int16_t AdvancedBlending = 0;
    int32_t SourceBlend = 0;
    int32_t DestBlend = 0;
    int32_t AlphaReference = 0;
    int16_t GroupSphereMapping = 0;
    int16_t ShaderSlot = 0;
    float StageTime = 0;
    uint8_t Reserved[8] = {};
    std::string GroupName;
};

} // namespace qx
