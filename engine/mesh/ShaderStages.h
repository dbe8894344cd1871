// Drawing a face group once per stage of its shader.
#pragma once

#include <cstdint>

namespace qx::QuillmarenGlobalTypes {

// The texture cache value after a light-map stage: no texture slot and no stage frame holds it, so the next
// group or stage binds its own texture again.
inline constexpr int16_t kLightMapBound = INT16_MIN;

// Draws group g of the mesh in slot once per stage of the shader its ShaderSlot names: each stage's texture
// (its image, the group's light map or the animation's current frame), blend factors and material.
void DrawShaderStages(int16_t slot, int16_t group);

// Advances an animated stage's time t (unless the mesh was already drawn this frame or a no-loop stage has
// reached its end) and gives the frame number shown.
int32_t AdvanceStageTime(float& t, float frequency, int32_t frameCount, bool noLoop, bool drawnThisFrame,
    double elapsedMs);

} // namespace qx::QuillmarenGlobalTypes
