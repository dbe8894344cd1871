// LandscapeDraw: the device, table lookups and per-statement error trap shared by the landscape's passes.
#pragma once

#include "engine/platform/gfx/Device.h"

#include <cstdint>
#include <functional>

namespace qx::LandscapeDraw {

// The engine's device; fails when there is none.
gfx::Device& dev();

// One statement of Render: a failure is logged and drawing goes on with the next.
void step(const std::function<void()>& statement);

gfx::TexturePtr tableTexture(int32_t index);
const gfx::Material& tableMaterial(int32_t index);

// Adds to the frame's triangle count without overflowing it.
void addTriangles(int32_t count);

} // namespace qx::LandscapeDraw
