// The terrain's block meshes: building and moving them.
#include "editor/terrain/BlockMeshes.h"

#include "editor/terrain/ModVariables.h"
#include "engine/core/Error.h"
#include "engine/core/Globals8.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/Scene8.h"
#include "runtime/NumberText.h"

#include <algorithm>

namespace BlockMeshes {

namespace {

// Runs one engine call; with passOver a failure is dropped.
template <typename Call>
void step(bool passOver, Call&& call)
{
    if (!passOver) {
        call();
        return;
    }
    try {
        call();
    } catch (...) {
    }
}

qx::Scene8& scene()
{
    if (!ModVariables::EngineScene) throw qx::Error(qx::QX_ERR_OBJECT_MISSING, "CreateMeshBuilder", "Object variable not set");
    return *ModVariables::EngineScene;
}

void buildOne(int64_t b, bool passOver)
{
    qx::Mesh8& mesh = ModVariables::BlockMeshes[b];
    step(passOver, [&] { mesh = scene().CreateMeshBuilder(""); });
    step(passOver, [&] { mesh.SetVertexType(qx::QX_NORMAL_VERTEX); });
    step(passOver, [&] {
        // Looked up for every block: a texture missing here logs its own miss and leaves the quad bare.
        const qx::Texture8 ground = qx::globals().GetTex("Ground").value_or(qx::Texture8{});
        int64_t corner[kVertexCount];
        CornerPoints(b, corner);
        const TerrainPoint& p0 = ModVariables::Points[corner[0]];
        const TerrainPoint& p1 = ModVariables::Points[corner[1]];
        const TerrainPoint& p2 = ModVariables::Points[corner[2]];
        const TerrainPoint& p3 = ModVariables::Points[corner[3]];
        mesh.AddFaceFromPoint(ground, p0.X, p0.Y, p0.Z, p1.X, p1.Y, p1.Z, p2.X, p2.Y, p2.Z, p3.X, p3.Y, p3.Z, 1.0f,
                              1.0f, true, false);
    });
    step(passOver, [&] { mesh.SetCollisionEnable(true); });
    step(passOver, [&] { mesh.SetMeshName(rt::numberText(static_cast<float>(b))); });
    step(passOver, [&] { mesh.ComputeSphere(); });
}

} // namespace

void CornerPoints(int64_t block, int64_t (&points)[kVertexCount])
{
    const TerrainBlock& k = ModVariables::Blocks[block];
    points[0] = static_cast<int64_t>(k.Corner3);
    points[1] = static_cast<int64_t>(k.Corner4);
    points[2] = static_cast<int64_t>(k.Corner1);
    points[3] = static_cast<int64_t>(k.Corner2);
}

void Allocate()
{
    const int32_t count = ModVariables::BlockTotal();
    ModVariables::BlockMeshes.redim(count > 0 ? static_cast<size_t>(count) : 0);
}

void Build(GenerationProgress* progress, bool passOverErrors)
{
    const int64_t count = ModVariables::BlockTotal();
    for (int64_t b = 1; b <= count; ++b) {
        if (passOverErrors && !ModVariables::BlockMeshes.valid(b)) continue;
        buildOne(b, passOverErrors);
        if (progress != nullptr) progress->setValue(static_cast<float>(b));
    }
}

void Update()
{
    const int64_t count =
        std::min<int64_t>(ModVariables::BlockTotal(), static_cast<int64_t>(ModVariables::BlockMeshes.size()));
    for (int64_t b = 1; b <= count; ++b) {
        qx::Mesh8& mesh = ModVariables::BlockMeshes[b];
        if (mesh.isNothing()) continue;
        int64_t corner[kVertexCount];
        CornerPoints(b, corner);
        for (int v = 0; v < kVertexCount; ++v) {
            const TerrainPoint& p = ModVariables::Points[corner[v]];
            mesh.MoveVertex(v, p.X, p.Y, p.Z, false);
        }
        mesh.ComputeSphere();
    }
}

} // namespace BlockMeshes
