// Shared fixture of the generator tests: the scene fixture's fresh tables and devices, and mesh read-outs.
#pragma once

#include "../scene/SceneTestSupport.h"

#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace primtest {

using namespace qx;
using scenetest::near;
using scenetest::pixel;

class PrimitivesTest : public scenetest::SceneTest {};

// The optimised mesh the generators leave in the record.
inline DxMesh& dxMesh(const Mesh8& m)
{
    auto& mesh = m.record().OptimizedMesh;
    if (!mesh) throw std::runtime_error("no optimised mesh");
    return *mesh;
}

inline std::array<uint32_t, 3> face(const DxMesh& mesh, int32_t f)
{
    return {mesh.index(f * 3), mesh.index(f * 3 + 1), mesh.index(f * 3 + 2)};
}

// The whole vertex of a format-530 mesh.
inline NormalVertex vertex(DxMesh& mesh, int32_t v)
{
    NormalVertex out;
    std::memcpy(&out, mesh.LockVertexBuffer().data() + size_t(v) * sizeof(NormalVertex), sizeof out);
    return out;
}

// (b - a) x (c - a): the side a clockwise front faces.
inline QX_VECTOR3 frontNormal(const DxMesh& mesh, int32_t f)
{
    const auto i = face(mesh, f);
    const QX_VECTOR3 a = mesh.position(int32_t(i[0])), b = mesh.position(int32_t(i[1])), c = mesh.position(int32_t(i[2]));
    const QX_VECTOR3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    return {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

} // namespace primtest
