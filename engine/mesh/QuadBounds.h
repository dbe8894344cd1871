// Bounds of many four-vertex meshes at once (the terrain's block quads), formed exactly as ComputeSphere
// forms the bounds of one: the same double and float operations in the same order, several meshes side by
// side in vector registers.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstddef>

namespace qx::quadbounds {

// One mesh's bounds before the scale: sphere about the centroid, radius rounded up to a float that holds
// every vertex, and the component-wise box.
struct QuadBounds {
    QX_VECTOR3 Centre;
    float Radius = 0;
    QX_VECTOR3 BoxMin;
    QX_VECTOR3 BoxMax;
};

// Where one mesh's bounds go: 40 bytes laid out as QuadBounds (a mesh's own sphere and box fields), the radius
// multiplied by Scale in double and rounded once to float, as a mesh stores its bounds.
struct QuadTarget {
    void* Bounds = nullptr;
    float Scale = 1;
};

// The bounds of `count` meshes; mesh k's four positions are at[k * stride] to at[k * stride + 3] (stride
// at least 4). Takes the widest path the processor has.
void boundQuads(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out);

// The single paths, which the tests hold to the same bits. The plain one runs on every x86-64; the others do
// nothing and return false on a processor without AVX2, or without AVX-512 (F, VL and DQ).
void boundQuadsPlain(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out);
bool boundQuadsAvx2(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out);
bool boundQuadsAvx512(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out);

} // namespace qx::quadbounds
