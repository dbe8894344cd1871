// Landscape8 picking and collision: a ray down each visible chunk's patch tree, then the cells of its leaves.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshMath.h"
#include "engine/scene/CollisionResult8.h"

namespace qx {

namespace {

// Component-wise divide and multiply, used to move points between world units and unscaled terrain
// units.
QX_VECTOR3 divide(QX_VECTOR3 a, QX_VECTOR3 s) { return {a.x / s.x, a.y / s.y, a.z / s.z}; }
QX_VECTOR3 multiply(QX_VECTOR3 a, QX_VECTOR3 s) { return {a.x * s.x, a.y * s.y, a.z * s.z}; }

// Returns a vertex position bounds-checked against the chunk's vertex vector, with errors carrying
// the IntersectRay name.
QX_VECTOR3 vertexAt(const LandscapeChunk& c, int32_t v)
{
    if (v < 0 || static_cast<size_t>(v) >= c.Vertices.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.IntersectRay", "Subscript out of range");
    const NormalVertex& p = c.Vertices[static_cast<size_t>(v)];
    return {p.x, p.y, p.z};
}

} // namespace

std::shared_ptr<CollisionResult8> Landscape8::MousePick(int32_t X, int32_t Y)
{
    QX_VECTOR3 nearPoint, farPoint;
    // Turns the screen point into near and far points, and the pick then runs as an unbounded ray.
    QuillmarenMath::ScreenToRay(X, Y, nearPoint, farPoint);
    return IntersectRay(nearPoint, farPoint, false);
}

std::shared_ptr<CollisionResult8> Landscape8::AdvancedCollide(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos)
{
    return IntersectRay(StartPos, EndPos, true);
}

std::shared_ptr<CollisionResult8> Landscape8::CollideRay(QX_VECTOR3 start, QX_VECTOR3 end)
{
    return IntersectRay(start, end, true);
}

// Everything runs in unscaled terrain space. The first phase collects the leaf patches whose boxes
// the ray reaches in visible chunks. The second tests the two triangles of every cell in each
// candidate. best starts at PickingPrecision, so hits at that distance or beyond are dropped. The
// point is scaled back to world units; the normal is an unnormalised cross product in terrain
// space.
std::shared_ptr<CollisionResult8> Landscape8::IntersectRay(QX_VECTOR3 Start, QX_VECTOR3 End, bool segment)
{
    using namespace meshmath;
    PickCandidateCount = 0;
    // Candidates are 1-based, and element 0 is a placeholder.
    PickCandidates.assign(1, PickCandidate{});
    const QX_VECTOR3 S = divide(Start, State.TerrainScale);
    const QX_VECTOR3 E = divide(End, State.TerrainScale);
    const QX_VECTOR3 D = normalize(sub(E, S));
    // A segment query ends at its end point; a pick ray runs on to the picking distance.
    const float reach = segment ? length(sub(E, S)) : std::numeric_limits<float>::infinity();
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        const LandscapeChunk& c = chunk(i);
        // The box test is given D scaled by 4000 as its ray.
        if (c.Visible != 0) CollectPatchCells(static_cast<int16_t>(i), c.RootPatch, S, scale(D, 4000.0f));
    }
    float best = engineState().scene.PickingPrecision;
    bool hit = false;
    QX_VECTOR3 keptPoint, keptNormal;
    for (int32_t k = 1; k <= PickCandidateCount; ++k) {
        const PickCandidate& pc = PickCandidates[static_cast<size_t>(k)];
        const LandscapeChunk& c = chunk(pc.Chunk);
        const int32_t n = c.VertsX;
        for (int32_t a = pc.FirstColumn; a <= pc.LastColumn; ++a) {
            for (int32_t b = pc.FirstRow; b <= pc.LastRow; ++b) {
                const int32_t h = b * n + a;
                // Cell h (column a, row b) splits along the diagonal from h+1 to h+n. For example,
                // n = 17, a = 2 and b = 3 give h = 53 and the triangles (70, 54, 53) and (54, 70,
                // 71).
                const int32_t tris[2][3] = {{h + n, h + 1, h}, {h + 1, h + n, h + n + 1}};
                for (const auto& tri : tris) {
                    float t = 0, u = 0, v = 0;
                    const QX_VECTOR3 v0 = vertexAt(c, tri[0]), v1 = vertexAt(c, tri[1]), v2 = vertexAt(c, tri[2]);
                    if (!QuillmarenMath::IntersectRayTriangle(S, D, v0, v1, v2, t, u, v, true)) continue;
                    // Only what lies ahead of the origin counts, the nearest first.
                    if (t < 0 || t > reach || !(t < best)) continue;
                    best = t;
                    hit = true;
                    keptPoint = add(S, scale(D, t));
                    keptNormal = cross(sub(v1, v0), sub(v2, v0));
                }
            }
        }
    }
    auto result = std::make_shared<CollisionResult8>();
    result->SetResult(hit, best, 0, 0, keptNormal, -2.0f, multiply(keptPoint, State.TerrainScale), 0, 0);
    return result;
}

// Descends the chunk's patch tree depth-first, pruning any patch whose box the ray misses. Each
// leaf reached appends its cell range as a candidate. The count is capped at INT16_MAX, and
// reaching the cap throws an overflow error.
void Landscape8::CollectPatchCells(int16_t chunkIndex, int16_t patch, QX_VECTOR3 S, QX_VECTOR3 R)
{
    const LandscapeChunk& c = chunk(chunkIndex);
    if (patch < 0 || static_cast<size_t>(patch) >= c.Patches.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.CollectPatchCells", "Subscript out of range");
    // The patch is copied so the recursion reads a fixed value.
    const LandscapePatch P = c.Patches[static_cast<size_t>(patch)];
    if (!meshmath::rayBoxEntry(P.Min, P.Max, S, R)) return;
    if (P.IsLeaf == 1) {
        if (PickCandidateCount == INT16_MAX) throw Error(QX_ERR_OVERFLOW, "Landscape8.CollectPatchCells", "Overflow");
        PickCandidates.push_back({chunkIndex, patch, P.MinCellX, P.MinCellZ, P.MaxCellX, P.MaxCellZ});
        ++PickCandidateCount;
        return;
    }
    for (int16_t child : P.Children) CollectPatchCells(chunkIndex, child, S, R);
}

} // namespace qx
