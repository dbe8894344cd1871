// Public records shared by every engine area: vectors, matrices, planes and colours.
#pragma once

#include <cstdint>

namespace qx {

struct QX_VECTOR2 {
    float x = 0, y = 0;
};

struct QX_VECTOR3 {
    float x = 0, y = 0, z = 0;
};

struct QX_VECTOR4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// A 4x4 matrix in the row-vector convention: a point transforms as v x M; m[row][column].
struct QX_MATRIX {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Plane a*x + b*y + c*z + d = 0.
struct QX_PLANE {
    float a = 0, b = 0, c = 0, d = 0;
};

// A colour as four floats from 0 to 1.
struct QX_COLOR {
    float r = 0, g = 0, b = 0, a = 0;
};

struct QX_QUATERNION {
    float x = 0, y = 0, z = 0, w = 1;
};

// A rectangle of whole screen pixels.
struct RECT {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct POINTAPI {
    int32_t X = 0, Y = 0;
};

// The viewport of the device: pixels, and the depth range it maps to.
struct QX_VIEWPORT {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 0;
};

// Vertex with position, diffuse and specular colour and one texture pair (28 bytes).
struct LitVertex {
    float x = 0, y = 0, z = 0;
    int32_t Color = 0, Specular = 0;
    float u = 0, v = 0;
};

// Pre-transformed screen vertex (32 bytes).
struct TransformedVertex {
    float x = 0, y = 0, z = 0, Rhw = 0;
    int32_t Color = 0, Specular = 0;
    float u = 0, v = 0;
};

// One vertex of a tessellated Bezier patch (32 bytes).
struct PatchVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};

static_assert(sizeof(QX_MATRIX) == 64);
static_assert(sizeof(LitVertex) == 28);
static_assert(sizeof(TransformedVertex) == 32);
static_assert(sizeof(PatchVertex) == 32);

} // namespace qx
