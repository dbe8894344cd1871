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

} // namespace qx
