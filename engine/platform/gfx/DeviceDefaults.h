// The states a device starts with and returns to after a reset: the Direct3D 8 defaults the engine draws from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qx::gfx {

// Render states with a value other than 0 at start (every other state starts at 0), with depth testing
// on when the device has a depth buffer.
std::vector<std::pair<uint32_t, uint32_t>> defaultRenderStates(bool depthBuffer);

// The start value of a texture-stage state: stage 0 modulates texture and diffuse colour and selects the
// texture's alpha, later stages are off; point filtering, wrapping, each stage its own coordinate set.
uint32_t defaultTextureStageState(int32_t stage, uint32_t type);

} // namespace qx::gfx
