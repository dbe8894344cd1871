// Path8: a closed path through a list of nodes, read as a uniform Catmull-Rom spline and flown by the camera.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx {

class Mesh8;

class Path8 {
public:
    // Public slots, in the type library's order.
    void AddPathNode(const QX_VECTOR3& v);
    // Only remembers the mesh's slot; nothing moves it (MoveMesh does nothing).
    void ApplyToMesh(const Mesh8& Mesh);
    // Places the camera on the curve at fTime looking at fTime + delta, then wraps fTime into the path.
    void CameraSpline(float& fTime, float delta);
    QX_VECTOR3 GetNode(int32_t NodeIndex) const;
    int32_t GetNodeCount() const { return PathNodeCount; }
    // Step 0 is node 1, step 1 node 2, ..., step n node 1 again; one wrap only, so far steps fail.
    QX_VECTOR3 GetSplinePoint(float step) const;
    // An empty value, and nothing else.
    std::optional<Variant> MoveMesh(float StepPerSecond);
    void ResetPath();

    // Index 0 is never a node; empty until the first node or ResetPath.
    std::vector<QX_VECTOR3> PathNodes;
    int16_t PathNodeCount = 0;
    int16_t PathMeshIndex = 0;

private:
    QX_VECTOR3 GetWrappedNode(int32_t Index) const;
};

} // namespace qx
