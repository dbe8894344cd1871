// The two vertex layouts of a mesh: NormalVertex (format 530, 40 bytes) and ColorVertex (format 706, 36 bytes).
#pragma once

#include <cstdint>
#include <type_traits>

namespace qx {

// Position, normal and two texture-coordinate sets.
struct NormalVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    float u2 = 0, v2 = 0;
};

// Position, diffuse and specular packed ARGB colours, and two texture-coordinate sets.
struct ColorVertex {
    float x = 0, y = 0, z = 0;
    int32_t diffuse = 0;
    int32_t specular = 0;
    float u = 0, v = 0;
    float u2 = 0, v2 = 0;
};

// The renderer hands the arrays to the device with these strides.
static_assert(sizeof(NormalVertex) == 40 && std::is_standard_layout_v<NormalVertex>);
static_assert(sizeof(ColorVertex) == 36 && std::is_standard_layout_v<ColorVertex>);

} // namespace qx
