// LandscapeNormals: the vertex normals of a square chunk grid.
#include "engine/landscape/LandscapeNormals.h"

#include "engine/mesh/MeshMath.h"

namespace qx::LandscapeNormals {

namespace {

QX_VECTOR3 positionOf(const NormalVertex& v) { return {v.x, v.y, v.z}; }

} // namespace

QX_VECTOR3 vertexNormal(const std::vector<NormalVertex>& vs, int32_t n, int32_t row, int32_t col)
{
    const int32_t v = row * n + col;
    const bool lastRow = row == n - 1, lastCol = col == n - 1;
    // The default neighbours are the next column and the next row. On the last row or column the
    // other side is used and the result negated to keep its facing. The corner flips both, and
    // their cross product keeps its sign, so no negation is needed.
    int32_t p1 = v + 1, p2 = v + n;
    bool negate = false;
    if (lastRow && lastCol) {
        p1 = v - 1;
        p2 = v - n;
    } else if (lastRow) {
        p1 = v + 1;
        p2 = v - n;
        negate = true;
    } else if (lastCol) {
        p1 = v - 1;
        p2 = v + n;
        negate = true;
    }
    using namespace meshmath;
    // vs must hold at least n x n vertices; the neighbour indices are not range-checked.
    const QX_VECTOR3 p0 = positionOf(vs[size_t(v)]);
    QX_VECTOR3 nrm =
        normalize(cross(sub(positionOf(vs[size_t(p1)]), p0), sub(positionOf(vs[size_t(p2)]), p0)));
    return negate ? scale(nrm, -1.0f) : nrm;
}

} // namespace qx::LandscapeNormals
