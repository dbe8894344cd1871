// Path8: node list, the closed spline through it and the camera flight along it.
#include "engine/levels/Path8.h"

#include "engine/core/Error.h"
#include "engine/mesh/Mesh8.h"
#include "engine/scene/Camera8.h"

#include <cmath>
#include <limits>

namespace qx {

void Path8::AddPathNode(const QX_VECTOR3& v)
{
    // Stops at the 16-bit maximum so the count cannot wrap negative.
    if (PathNodeCount == std::numeric_limits<int16_t>::max())
        throw Error(QX_ERR_OVERFLOW, "Path8.AddPathNode", "the path holds the most nodes it can");
    PathNodeCount = int16_t(PathNodeCount + 1);
    // Slot 0 is never a node (ResetPath leaves a single zero vector there), so nodes occupy 1 to
    // PathNodeCount and the vector holds count + 1 entries.
    PathNodes.resize(size_t(PathNodeCount) + 1);
    PathNodes.back() = v;
}

void Path8::ApplyToMesh(const Mesh8& Mesh)
{
    // Only the mesh's index is kept; the path holds no reference to the mesh.
    PathMeshIndex = Mesh.GetIndex();
}

void Path8::ResetPath()
{
    PathNodeCount = 0;
    PathNodes.assign(1, QX_VECTOR3{});
}

QX_VECTOR3 Path8::GetNode(int32_t NodeIndex) const
{
    if (NodeIndex < 0 || size_t(NodeIndex) >= PathNodes.size())
        throw Error(QX_ERR_SUBSCRIPT, "Path8.GetNode", "node " + std::to_string(NodeIndex) + " is outside the path");
    return PathNodes[size_t(NodeIndex)];
}

std::optional<Variant> Path8::MoveMesh(float)
{
    return std::nullopt;
}

QX_VECTOR3 Path8::GetWrappedNode(int32_t Index) const
{
    // Each correction is made once: an index more than one turn away stays outside and fails.
    if (Index < 1) Index += PathNodeCount;
    // With 4 nodes, index 0 becomes 4 and index 5 becomes 1. Index -5 becomes -1 and index 9
    // becomes 5, which is past the 5-entry vector, so both fail.
    if (Index > PathNodeCount) Index -= PathNodeCount;
    if (Index < 0 || size_t(Index) >= PathNodes.size())
        throw Error(QX_ERR_SUBSCRIPT, "Path8.GetSplinePoint",
                    "spline index " + std::to_string(Index) + " is outside the path");
    return PathNodes[size_t(Index)];
}

QX_VECTOR3 Path8::GetSplinePoint(float step) const
{
    const double whole = std::floor(double(step));
    // NaN fails every comparison and infinities fall outside the range, so both raise the overflow
    // error.
    if (!(whole >= std::numeric_limits<int16_t>::min() && whole <= std::numeric_limits<int16_t>::max()))
        throw Error(QX_ERR_OVERFLOW, "Path8.GetSplinePoint", "step is outside the 16-bit range");
    const int32_t i = int32_t(whole);
    const float t = step - float(i), t2 = t * t, t3 = t2 * t;
    // Catmull-Rom weights for nodes i to i + 3. The curve passes through node i + 1 at t = 0, and
    // at t = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625, which sum to 1.
    const float w[4] = {(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2, (-3 * t3 + 4 * t2 + t) / 2, (t3 - t2) / 2};
    QX_VECTOR3 p{0, 0, 0};
    for (int32_t k = 0; k < 4; ++k) {
        const QX_VECTOR3 n = GetWrappedNode(i + k);
        p.x += w[k] * n.x;
        p.y += w[k] * n.y;
        p.z += w[k] * n.z;
    }
    return p;
}

void Path8::CameraSpline(float& fTime, float delta)
{
    // Both points first: a step that fails leaves the camera where it was.
    const QX_VECTOR3 position = GetSplinePoint(fTime);
    const QX_VECTOR3 target = GetSplinePoint(fTime + delta);
    Camera8().SetCamera(position.x, position.y, position.z, target.x, target.y, target.z);
    // After the points are computed, fTime is pulled back by whole turns of the node count so it
    // stays within the closed path.
    while (float(GetNodeCount()) < fTime)
        fTime -= float(GetNodeCount());
}

} // namespace qx
