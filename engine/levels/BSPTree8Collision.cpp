// BSPTree8 collision queries: segments against the drawn faces, spheres against the node tree's solid leaves.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/core/QXMath.h"
#include "engine/scene/CollisionResult8.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qx {

namespace {

constexpr int32_t kSolid = -2;
// A Quake 3 leaf in solid space has no area.
constexpr int32_t kQuake3Solid = -1;
// The nearest distance before any triangle is hit, and the object code of a level hit.
constexpr float kNoHit = 9999.0f;
constexpr float kLevelObjectCode = -2;
// Real levels hold far fewer; a loop of floats that never moves on ends here.
constexpr int32_t kMaxFloorSteps = 100000;

// Signed distance of a file-space point to a Half-Life plane (N . P - D).
float signedDistance(const HlPlane& plane, const QX_VECTOR3& p)
{
    return Math3D::Vec3Dot(plane.Normal, p) - plane.Distance;
}

// Walks a node tree from node 0 for a sphere: near children first, far ones only where the sphere reaches
// across the plane (the order of a recursive walk). distance(n) is the signed distance to node n's plane,
// children(n) its front and back child (a negative child c names leaf -(c + 1)); leaf(l) is true to end the walk
// with a hit. A tree visits each node once: more visits than nodes means the children loop.
template <typename Distance, typename Children, typename Leaf>
bool sphereWalk(size_t nodeCount, float radius, Distance distance, Children children, Leaf leaf)
{
    std::vector<int32_t> pending{0};
    size_t visits = 0;
    while (!pending.empty()) {
        const int32_t child = pending.back();
        pending.pop_back();
        if (child < 0) {
            if (leaf(-(int64_t(child) + 1))) return true;
            continue;
        }
        if (++visits > nodeCount || size_t(child) >= nodeCount)
            throw Error(QX_ERR_SUBSCRIPT, "BSPTree8.DetectSphereCollision", "the node tree loops or names no node");
        const float d = distance(size_t(child));
        const auto [front, back] = children(size_t(child));
        const bool behind = d < -0.001f;
        // The sphere reaches across when its radius exceeds the distance itself: touching stays on its side.
        if (radius > std::fabs(d)) pending.push_back(behind ? front : back);
        pending.push_back(behind ? back : front);
    }
    return false;
}

} // namespace

QX_VECTOR3 BSPTree8::worldToFile(const QX_VECTOR3& world) const
{
    QX_VECTOR3 p = QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, world);
    p.x = -p.x;
    return p;
}

bool BSPTree8::faceTestable(size_t f) const
{
    if (f < VisibleFaces.size() && VisibleFaces[f] == 1) return true;
    // Brush-model faces are tested even when not drawn this frame, trigger volumes excepted.
    if (Level.Models.size() < 2) return false;
    return int64_t(f) > Level.Models[1].FirstFace && RenderFaces[f].TextureIndex != TriggerTexture;
}

bool BSPTree8::SegmentHitsFaces(QX_VECTOR3 Start, QX_VECTOR3 End, float& T, float& U, float& V, bool TestOnly)
{
    const QX_VECTOR3 dir = Math3D::Vec3Normalize(Math3D::Vec3Subtract(End, Start));
    const float precision = engineState().mesh.CollisionPrecision;
    CoreState& core = engineState().core;
    bool hit = false;
    float nearest = 0;
    QX_VECTOR3 normal, impact;
    T = U = V = 0;
    for (size_t f = 0; f < RenderFaces.size(); ++f) {
        if (!faceTestable(f)) continue;
        const LevelFace& face = RenderFaces[f];
        // Quake 3 faces hold triangle lists (PointCount triangles), Half-Life faces fans (PointCount corners).
        const bool lists = LevelFormat == 1;
        const int32_t triangles = lists ? face.PointCount : face.PointCount - 2;
        for (int32_t j = 0; j < triangles; ++j) {
            const size_t ia = lists ? size_t(3 * j) : 0, ib = lists ? size_t(3 * j + 1) : size_t(j + 1),
                         ic = lists ? size_t(3 * j + 2) : size_t(j + 2);
            if (ic >= face.Points.size()) break;
            const QX_VECTOR3 &a = face.Points[ia], &b = face.Points[ib], &c = face.Points[ic];
            float t = 0, u = 0, v = 0;
            // Only the reported hit writes the engine's hit values, not every triangle passed on the way.
            if (!QuillmarenGlobal::IntersectTriangleCulled(a, b, c, dir, Start, t, u, v, false)) continue;
            if (!(t > 0 && t < precision)) continue;
            // The nearest hit is reported, whichever face comes first.
            if (hit && t >= nearest) continue;
            hit = true;
            nearest = t;
            U = u;
            V = v;
            normal = Math3D::Vec3Cross(Math3D::Vec3Normalize(Math3D::Vec3Subtract(b, a)),
                                       Math3D::Vec3Normalize(Math3D::Vec3Subtract(c, a)));
            impact = Math3D::Vec3Add(Start, Math3D::Vec3Scale(dir, t));
        }
    }
    if (!hit) return false;
    if (TestOnly) return true;
    T = nearest;
    core.CollisionImpactPoint = QuillmarenMath::TransformPoint(LevelWorldMatrix, impact);
    core.CollisionNormal = Math3D::Vec3Normalize(Math3D::Vec3TransformNormal(normal, LevelWorldMatrix));
    return true;
}

bool BSPTree8::DetectCollision(QX_VECTOR3& StartPos1, QX_VECTOR3& EndPos1)
{
    const QX_VECTOR3 s = QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, StartPos1);
    const QX_VECTOR3 e = QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, EndPos1);
    float t = 0, u = 0, v = 0;
    return SegmentHitsFaces(s, e, t, u, v, false);
}

float BSPTree8::GetAltitudeFromPos(float PosX, float PosY, float PosZ, bool UseCameraPosition)
{
    float& precision = engineState().mesh.CollisionPrecision;
    const float saved = precision;
    precision = 10000.0f;
    const QX_VECTOR3 start = UseCameraPosition ? engineState().device.CameraPosition : QX_VECTOR3{PosX, PosY, PosZ};
    const QX_VECTOR3 end{start.x, start.y - 5, start.z};
    float t = 0, u = 0, v = 0;
    bool hit = false;
    try {
        hit = SegmentHitsFaces(QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, start),
                               QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, end), t, u, v, false);
    } catch (...) {
        precision = saved;
        throw;
    }
    precision = saved;
    return hit ? start.y - t : start.y;
}

bool BSPTree8::SphereHitsHalfLifeTree(const QX_VECTOR3& P, float Radius)
{
    if (Level.Nodes.empty()) return false;
    return sphereWalk(
        Level.Nodes.size(), Radius,
        [&](size_t n) { return signedDistance(Level.Planes[size_t(Level.Nodes[n].PlaneIndex)], P); },
        [&](size_t n) { return std::pair<int32_t, int32_t>{Level.Nodes[n].Children[0], Level.Nodes[n].Children[1]}; },
        [&](int64_t leaf) { return leaf < int64_t(Level.Leaves.size()) && Level.Leaves[size_t(leaf)].Contents == kSolid; });
}

bool BSPTree8::SphereHitsQuake3Tree(const QX_VECTOR3& P, float Radius, int16_t Reserved)
{
    const auto fail = [](const std::string& why) {
        return Error(QX_ERR_SUBSCRIPT, "BSPTree8.DetectSphereCollision", "Subscript out of range: " + why);
    };
    // A QSP level (or a failed load) has no Quake 3 tree: the walk fails at node 0.
    const auto distance = [&](size_t n) {
        const int32_t plane = Q3Level.Nodes[n].Plane;
        if (plane < 0 || size_t(plane) >= Q3Level.Planes.size())
            throw fail("node " + std::to_string(n) + " names plane " + std::to_string(plane));
        return Math3D::Vec3Dot(Q3Level.Planes[size_t(plane)].Normal, P) - Q3Level.Planes[size_t(plane)].Distance;
    };
    const auto children = [&](size_t n) {
        return std::pair<int32_t, int32_t>{Q3Level.Nodes[n].Children[0], Q3Level.Nodes[n].Children[1]};
    };
    const auto leafHit = [&](int64_t leaf) {
        if (leaf >= int64_t(Q3Level.Leafs.size())) throw fail("a node names leaf " + std::to_string(leaf));
        if (Reserved != 1) return Q3Level.Leafs[size_t(leaf)].Area == kQuake3Solid;
        // Gathering: every leaf reached is listed, none ends the walk.
        if (size_t(TouchedLeafCount) + 1 >= TouchedLeaves.size()) throw fail("the touched-leaf list is full");
        TouchedLeaves[size_t(++TouchedLeafCount)] = int32_t(leaf);
        return false;
    };
    return sphereWalk(Q3Level.Nodes.size(), Radius, distance, children, leafHit);
}

bool BSPTree8::DetectSphereCollision(QX_VECTOR3& Position, float SphereRadius, int16_t Reserved1)
{
    // The caller's variable holds the converted point afterwards, as the walk always did.
    Position = worldToFile(Position);
    if (LevelFormat == 0) return SphereHitsHalfLifeTree(Position, SphereRadius);
    return SphereHitsQuake3Tree(Position, SphereRadius, Reserved1);
}

bool BSPTree8::SlidingCollision(QX_VECTOR3& StartPos1, QX_VECTOR3& EndPos1, QX_VECTOR3& ret, float Radius)
{
    ret = EndPos1;
    QX_VECTOR3 a{StartPos1.x, EndPos1.y, EndPos1.z};
    if (DetectSphereCollision(a, Radius, 0)) ret.z = StartPos1.z;
    QX_VECTOR3 b{EndPos1.x, EndPos1.y, StartPos1.z};
    if (DetectSphereCollision(b, Radius, 0)) ret.x = StartPos1.x;
    return true;
}

float BSPTree8::StayOnFloor(QX_VECTOR3& Position, float TestMin, float TestMax, float Radius)
{
    if (Radius == 0) return 0;
    int32_t steps = 0;
    for (float offset = TestMin; Radius > 0 ? offset <= TestMax : offset >= TestMax; offset += Radius) {
        if (++steps > kMaxFloorSteps) break;
        QX_VECTOR3 p{Position.x, Position.y + offset, Position.z};
        if (!DetectSphereCollision(p, Radius, 0)) return Position.y + offset;
    }
    return Position.y;
}

std::shared_ptr<CollisionResult8> BSPTree8::AdvancedSphereCollision(QX_VECTOR3& SpherePos,
                                                                   QX_VECTOR3& NewSpherePosition, float& SphereRadius)
{
    const QX_VECTOR3 p0 = QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, SpherePos);
    const QX_VECTOR3 p1 = QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, NewSpherePosition);
    const QX_VECTOR3 dir = Math3D::Vec3Normalize(Math3D::Vec3Subtract(p1, p0));
    auto result = std::make_shared<CollisionResult8>();
    TouchedLeaves.assign(size_t(std::max(Level.LeafCount, 0)) + 1, 0);
    TouchedLeafCount = 0;
    const bool h = DetectSphereCollision(NewSpherePosition, SphereRadius, 1);
    if (TouchedLeafCount < 1 && !h) {
        result->SetResult(false, 0, 0, 0, QX_VECTOR3{}, 0, QX_VECTOR3{}, 0, 0);
        return result;
    }
    // The triangle test of the gathered leaves belongs to Quake 3 levels; other formats report no collision.
    if (LevelFormat != 1) return result;
    const SphereHit hit = nearestGatheredHit(p0, dir, SphereRadius);
    if (hit.T < kNoHit)
        result->SetResult(true, hit.T, hit.U, hit.V, hit.Normal, kLevelObjectCode, hit.Impact, 0, 0);
    else if (h)
        result->SetResult(true, 0, 0, 0, QX_VECTOR3{}, kLevelObjectCode, QX_VECTOR3{}, 0, 0);
    return result;
}

BSPTree8::SphereHit BSPTree8::nearestGatheredHit(const QX_VECTOR3& p0, const QX_VECTOR3& dir, float radius) const
{
    const auto fail = [](const std::string& why) {
        return Error(QX_ERR_SUBSCRIPT, "BSPTree8.AdvancedSphereCollision", "Subscript out of range: " + why);
    };
    SphereHit hit;
    hit.T = kNoHit;
    for (int32_t k = 1; k <= TouchedLeafCount; ++k) {
        const Q3Leaf& leaf = Q3Level.Leafs.at(size_t(TouchedLeaves.at(size_t(k))));
        for (int64_t i = leaf.FirstLeafFace; i < int64_t(leaf.FirstLeafFace) + leaf.LeafFaceCount; ++i) {
            if (i < 0 || i >= int64_t(Q3Level.LeafFaces.size())) throw fail("leaf face " + std::to_string(i));
            const int32_t f = Q3Level.LeafFaces[size_t(i)];
            if (f < 0 || size_t(f) >= RenderFaces.size()) throw fail("face " + std::to_string(f));
            const LevelFace& face = RenderFaces[size_t(f)];
            // A Quake 3 face is a triangle list of PointCount triangles; the test is two-sided.
            for (size_t j = 0; j < size_t(std::max(face.PointCount, 0)) && 3 * j + 2 < face.Points.size(); ++j) {
                const QX_VECTOR3 &a = face.Points[3 * j], &b = face.Points[3 * j + 1], &c = face.Points[3 * j + 2];
                float t = 0, u = 0, v = 0;
                if (!QXMath::IntersectTriangle(p0, dir, a, b, c, t, u, v)) continue;
                if (!(t > 0 && t < radius && t < hit.T)) continue;
                hit = {t, u, v,
                       Math3D::Vec3Cross(Math3D::Vec3Normalize(Math3D::Vec3Subtract(b, a)),
                                         Math3D::Vec3Normalize(Math3D::Vec3Subtract(c, a))),
                       Math3D::Vec3Add(p0, Math3D::Vec3Scale(dir, t))};
            }
        }
    }
    return hit;
}

int32_t BSPTree8::FindCameraLeaf(const QX_VECTOR3& levelPoint) const
{
    if (Level.Nodes.empty()) return 0;
    const QX_VECTOR3 p{-levelPoint.x, levelPoint.y, levelPoint.z};
    int32_t n = 0;
    for (size_t steps = 0; steps <= Level.Nodes.size(); ++steps) {
        if (n < 0) return -(n + 1);
        const HlNode& node = Level.Nodes[size_t(n)];
        const float d = signedDistance(Level.Planes[size_t(node.PlaneIndex)], p);
        n = node.Children[d < -0.001f ? 1 : 0];
    }
    return 0;
}

} // namespace qx
