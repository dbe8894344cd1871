// Reads an MD2 model file ("IDP2") into an MD2Block, and derives its animation table from the frame names.
#pragma once

#include "engine/actors/QuakeModelTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx::MD2Reader {

// The largest frame the decoder takes: 40 bytes of frame header and 2049 vertices of 4 bytes.
inline constexpr int32_t kMaxFrameBytes = 8236;

// The model checked whole: sizes, counts, offsets and every triangle's vertex and texture-coordinate
// index. Throws rt::FormatError naming the first fault; the animation state and skin are left default.
MD2Block read(std::span<const uint8_t> file);

// A frame name's base: its trailing digits removed, but only the last two when three or more trail.
std::string baseName(const std::string& frameName);

// Runs of frames with one base name: {name, first frame of the run, the frame that ends it}, the last run
// ended by the last frame, then one empty entry.
std::vector<MD2Animation> animationTable(const std::vector<MD2Frame>& frames);

} // namespace qx::MD2Reader
