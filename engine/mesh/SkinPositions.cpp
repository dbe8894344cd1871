// SkinPositions: where the vertices of a skinned X mesh stand in the mesh's own space, in its current pose.
#include "engine/mesh/SkinPositions.h"

#include "engine/core/Math3D.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"
#include "engine/mesh/MeshParts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qx::SkinPositions {

namespace {

// Each frame's matrix combined with its parents' from the root frame 0, and the frame holding each mesh.
struct FrameWalk {
    std::vector<QX_MATRIX> Combined; // identity for a frame the walk does not reach
    std::vector<int32_t> Holder;     // per mesh container, its frame; -1 when no frame names it
};

FrameWalk walkFrames(const SkinPart& skin)
{
    const size_t frames = std::min(size_t(std::max<int16_t>(skin.FrameCount, 0)), skin.Frames.size());
    FrameWalk w{std::vector<QX_MATRIX>(frames), std::vector<int32_t>(skin.Containers.size(), -1)};
    // Depth first with a stack of its own; a frame named twice (a damaged tree) is walked once.
    std::vector<bool> seen(frames, false);
    std::vector<std::pair<size_t, QX_MATRIX>> todo;
    if (frames > 0) todo.emplace_back(0, QX_MATRIX{});
    while (!todo.empty()) {
        const auto [f, parent] = todo.back();
        todo.pop_back();
        if (f >= frames || seen[f]) continue;
        seen[f] = true;
        const SkinFrame& frame = skin.Frames[f];
        w.Combined[f] = Math3D::MatrixMultiply(frame.Transformation, parent);
        const size_t meshes = std::min(size_t(std::max<int16_t>(frame.ContainerCount, 0)), frame.Containers.size());
        for (size_t k = 0; k < meshes; ++k) {
            const int16_t c = frame.Containers[k];
            if (c >= 0 && size_t(c) < w.Holder.size()) w.Holder[size_t(c)] = int32_t(f);
        }
        const size_t children = std::min(size_t(std::max<int16_t>(frame.ChildCount, 0)), frame.ChildFrames.size());
        for (size_t k = 0; k < children; ++k) {
            if (frame.ChildFrames[k] >= 0) todo.emplace_back(size_t(frame.ChildFrames[k]), w.Combined[f]);
        }
    }
    return w;
}

// The vertices of a mesh with bones: each the weighted mean of where its bones put it; a vertex no bone
// moves stays where its frame puts it.
void addBlended(const MeshContainer& c, const FrameWalk& w, const QX_MATRIX& holder, std::vector<QX_VECTOR3>& out)
{
    const DxMesh& mesh = *c.SkinMesh->GetOriginalMesh();
    const size_t n = size_t(std::max(mesh.GetNumVertices(), 0));
    std::vector<double> sum(3 * n, 0.0), weight(n, 0.0);
    const std::vector<DxBone>& bones = c.SkinMesh->bones();
    for (size_t b = 0; b < bones.size(); ++b) {
        const int32_t f = b < c.BoneFrames.size() ? c.BoneFrames[b] : -1;
        if (f < 0 || size_t(f) >= w.Combined.size()) continue;
        const QX_MATRIX& offset = b < c.BoneOffsetMatrices.size() ? c.BoneOffsetMatrices[b] : bones[b].Offset;
        const QX_MATRIX m = Math3D::MatrixMultiply(offset, w.Combined[size_t(f)]);
        const DxBone& bone = bones[b];
        for (size_t i = 0; i < bone.Vertices.size() && i < bone.Weights.size(); ++i) {
            const uint32_t v = bone.Vertices[i];
            const double wt = bone.Weights[i];
            if (v >= n || !(wt > 0) || !std::isfinite(wt)) continue;
            const QX_VECTOR3 p = Math3D::Vec3TransformCoord(mesh.position(int32_t(v)), m);
            sum[3 * v] += wt * p.x;
            sum[3 * v + 1] += wt * p.y;
            sum[3 * v + 2] += wt * p.z;
            weight[v] += wt;
        }
    }
    for (size_t v = 0; v < n; ++v) {
        if (weight[v] > 0) {
            out.push_back({float(sum[3 * v] / weight[v]), float(sum[3 * v + 1] / weight[v]),
                           float(sum[3 * v + 2] / weight[v])});
        } else {
            out.push_back(Math3D::Vec3TransformCoord(mesh.position(int32_t(v)), holder));
        }
    }
}

} // namespace

std::vector<QX_VECTOR3> posed(const SkinPart& skin)
{
    const FrameWalk w = walkFrames(skin);
    std::vector<QX_VECTOR3> out;
    const size_t meshes = std::min(size_t(std::max<int16_t>(skin.ContainerCount, 0)), skin.Containers.size());
    for (size_t k = 0; k < meshes; ++k) {
        const MeshContainer& c = skin.Containers[k];
        const QX_MATRIX holder = w.Holder[k] >= 0 ? w.Combined[size_t(w.Holder[k])] : QX_MATRIX{};
        if (c.SkinMesh && c.SkinMesh->GetOriginalMesh()) {
            addBlended(c, w, holder, out);
        } else if (c.DrawableMesh) {
            for (int32_t v = 0; v < c.DrawableMesh->GetNumVertices(); ++v)
                out.push_back(Math3D::Vec3TransformCoord(c.DrawableMesh->position(v), holder));
        }
    }
    return out;
}

} // namespace qx::SkinPositions
