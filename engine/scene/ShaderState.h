// Engine-wide state of one area: the shader table, filled from shader scripts.
#pragma once

#include "engine/core/SlotIndex.h"
#include "engine/scene/Shader8.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// Stage flags.
enum : int32_t {
    QX_STAGE_BLEND = 1,
    QX_STAGE_TCMOD = 2,
    QX_STAGE_DEPTHWRITE = 4,
    QX_STAGE_ANIMATED = 8,
    QX_STAGE_LIGHTMAP = 16,
    QX_STAGE_TCMOD_SCALE = 64,
    QX_STAGE_TCMOD_SCROLL = 128,
    QX_STAGE_NOLOOP = 1024,
};

// Stage kinds.
enum : int16_t { QX_STAGE_IMAGE = 0, QX_STAGE_LIGHTMAP_KIND = 1, QX_STAGE_ANIMATION = 2 };

// Frame values that are not texture slots.
inline constexpr int16_t kFrameTexture = -1;  // "$TEXTURE"
inline constexpr int16_t kFrameLightMap = -2; // "$LIGHTMAP"

// One drawing pass of a shader.
struct ShaderStage {
    std::vector<int16_t> Frames{0, kFrameTexture}; // texture slots in elements 1..FrameCount; element 0 unused
    int16_t FrameCount = 1;
    float Frequency = 0;  // frames per second of an animated stage
    int32_t Flags = 0;
    int32_t SourceBlend = -1; // blend value, -1 when not set
    int32_t DestBlend = 0;
    int16_t Kind = QX_STAGE_IMAGE;
    float ScaleU = 0, ScaleV = 0;   // TCMOD SCALE, stored only
    float ScrollU = 0, ScrollV = 0; // TCMOD SCROLL, stored only
    int16_t Material = 0;           // the stage's own material slot
};

struct ShaderRecord {
    std::vector<ShaderStage> Stages = std::vector<ShaderStage>(1); // stages 1..StageCount; element 0 unused
    int16_t StageCount = 0;
    std::string Name;
    int32_t Flags = 0; // 512: a sky surface
    std::shared_ptr<Shader8> Handle;
    int16_t InUse = 0;
};

inline constexpr int32_t kShaderSky = 512;

struct ShaderState {
    // Slots 0..ShaderCount; slot 0 is never handed out. Slots are only added or reset.
    std::vector<ShaderRecord> ShaderTable;
    int32_t ShaderCount = 0;
    // Free slots and in-use names of slots 1..ShaderCount: a script's shaders are found by name.
    SlotIndex ShaderSlots{SlotIndex::kExactNames};
};

} // namespace qx
