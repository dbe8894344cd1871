// Reads an MD3 model file ("IDP3") into an MD3Block: frames, tags per frame and surfaces.
#pragma once

#include "engine/actors/QuakeModelTypes.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <span>

namespace qx::MD3Reader {

// The model checked whole: every count, offset, surface extent and triangle index lies inside the file
// and its tables. Throws rt::FormatError naming the first fault. Textures are left 0 and the animation
// state and parent link default; the shader names are kept for the caller to resolve.
MD3Block read(std::span<const uint8_t> file);

// The budget of one MD3 load, the textures its shaders name included, open while the object lives. read
// charges the load running on the thread, or a budget of its own when none is.
rt::LoadBudget loadBudget(std::span<const uint8_t> file);

} // namespace qx::MD3Reader
