// Scene8 queries: mouse picking, segment collision, the walking camera's slide and gravity, the precisions.
#include "engine/scene/Scene8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/MeshRecord.h"

#include <cmath>
#include <optional>

namespace qx {

namespace {

bool wants(int32_t filter, int32_t bit)
{
    return filter == 0 || (filter & bit) != 0;
}

// The viewport the picture was drawn with: the engine's, or the device's while the engine has none.
QX_VIEWPORT pickViewport()
{
    const EngineState& es = engineState();
    QX_VIEWPORT vp = es.core.Viewport;
    if (vp.Width > 0 && vp.Height > 0) return vp;
    if (const auto& dev = es.device.Device3D) {
        const gfx::Viewport d = dev->GetViewport();
        if (d.Width > 0 && d.Height > 0) return {d.X, d.Y, d.Width, d.Height, d.MinZ, d.MaxZ};
        const gfx::PresentParameters& pp = dev->GetPresentParameters();
        return {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    }
    return vp;
}

// The points under a pixel on the near and the far plane, in world space.
void pickRay(int32_t x, int32_t y, QX_VECTOR3& nearPoint, QX_VECTOR3& farPoint)
{
    const CoreState& core = engineState().core;
    const QX_VIEWPORT vp = pickViewport();
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    nearPoint = Math3D::Vec3Unproject({fx, fy, 0.0f}, vp, core.ProjectionMatrix, core.ViewMatrix, core.WorldMatrix);
    farPoint = Math3D::Vec3Unproject({fx, fy, 1.0f}, vp, core.ProjectionMatrix, core.ViewMatrix, core.WorldMatrix);
}

bool testable(const MeshRecord& rec)
{
    return rec.Enabled != 0 && rec.InUse != 0 && !rec.Owner.isNothing();
}

// The slot of the mesh whose entry along the ray from s towards e is nearest (the lower slot on a tie), or 0.
int16_t nearestMesh(QX_VECTOR3 s, QX_VECTOR3 e, int32_t testType)
{
    const MeshState& ms = engineState().mesh;
    int16_t best = 0;
    std::optional<float> bestDistance;
    for (int32_t slot = 0; slot <= ms.MeshCount && static_cast<size_t>(slot) < ms.MeshTable.size(); ++slot) {
        const MeshRecord& rec = ms.MeshTable[static_cast<size_t>(slot)];
        if (!testable(rec)) continue;
        Mesh8 mesh = rec.Owner;
        const std::optional<float> d = mesh.CollisionDistance(s, e, static_cast<int16_t>(testType));
        if (d && *d >= 0 && (!bestDistance || *d < *bestDistance)) {
            bestDistance = d;
            best = static_cast<int16_t>(slot);
        }
    }
    return bestDistance ? best : int16_t(-1);
}

// The landscape's segment test, a hit counting only within CollisionPrecision of the start's height.
bool landscapeHit(QX_VECTOR3 s, QX_VECTOR3 e)
{
    const EngineState& es = engineState();
    const auto& land = es.core.CurrentLandscape;
    if (!land || !es.landscape.CollideRay) return false;
    const std::shared_ptr<CollisionResult8> r = es.landscape.CollideRay(*land, s, e);
    return r && r->IsCollision() && std::fabs(r->GetImpactPoint().y - s.y) < es.mesh.CollisionPrecision;
}

} // namespace

void Scene8::SetCollisionPrecision(float Collide)
{
    engineState().mesh.CollisionPrecision = Collide;
}

void Scene8::SetPickingPrecision(float farPlane)
{
    engineState().scene.PickingPrecision = farPlane;
}

std::shared_ptr<CollisionResult8> Scene8::MousePicking(int32_t X, int32_t Y, int32_t ObjectTypeToTest,
    int32_t TestType)
{
    auto result = std::make_shared<CollisionResult8>();
    QX_VECTOR3 s, e;
    pickRay(X, Y, s, e);
    const CoreState& core = engineState().core;
    // The level (bit 8) first; a level hit stands unless a mesh, actor or landscape answers after it.
    const auto& levelTest = engineState().level.DetectCollision;
    if (wants(ObjectTypeToTest, QX_COLLIDE_BSPTREE) && levelTest && levelTest(s, e))
        result->SetResult(true, 0, 0, 0, core.CollisionNormal, -1.0f, core.CollisionImpactPoint, 0, 0);
    if (wants(ObjectTypeToTest, QX_COLLIDE_MESH)) {
        const int16_t slot = nearestMesh(s, e, TestType);
        if (slot >= 0) {
            result->SetResult(true, 0, 0, 0, core.CollisionNormal, float(slot), core.CollisionImpactPoint, 0, 0);
            return result;
        }
    }
    if (wants(ObjectTypeToTest, QX_COLLIDE_ACTOR) && core.Actors.HitListedActors) {
        // Actors are tested from the camera; the distance field carries the bone touched.
        const QX_VECTOR3 camera = engineState().device.CameraPosition;
        if (const std::optional<int16_t> bone = core.Actors.HitListedActors(camera, e)) {
            result->SetResult(true, float(*bone), 0, 0, core.CollisionNormal, float(QX_COLLIDE_ACTOR),
                core.CollisionImpactPoint, 0, 0);
            return result;
        }
    }
    if (wants(ObjectTypeToTest, QX_COLLIDE_LANDSCAPE)) {
        if (!core.CurrentLandscape) {
            QuillmarenGlobal::WriteLog("local Land nothing");
        } else if (const auto& ray = engineState().landscape.CollideRay) {
            // The landscape's answer replaces the result, hit or not; its ray starts at the camera.
            result = ray(*core.CurrentLandscape, engineState().device.CameraPosition, e);
        }
    }
    return result;
}

bool Scene8::Collide(QX_VECTOR3 Start, QX_VECTOR3 EndLine, int32_t TestType, bool CLLandscape)
{
    return CollideExcept(Start, EndLine, TestType, CLLandscape, 0);
}

bool Scene8::CollideExcept(QX_VECTOR3 Start, QX_VECTOR3 EndLine, int32_t TestType, bool CLLandscape,
    int16_t skipSlot)
{
    if (const auto& levelTest = engineState().level.DetectCollision; levelTest && levelTest(Start, EndLine))
        return true;
    const MeshState& ms = engineState().mesh;
    for (int32_t slot = 1; slot <= ms.MeshCount && static_cast<size_t>(slot) < ms.MeshTable.size(); ++slot) {
        const MeshRecord& rec = ms.MeshTable[static_cast<size_t>(slot)];
        if (slot == skipSlot || !testable(rec)) continue;
        Mesh8 mesh = rec.Owner;
        if (mesh.Collision(Start, EndLine, static_cast<int16_t>(TestType))) return true;
    }
    const ActorLinks& actors = engineState().core.Actors;
    if (actors.HitListedActors && actors.HitListedActors(Start, EndLine)) return true;
    return CLLandscape && landscapeHit(Start, EndLine);
}

CameraGravity Scene8::CheckGravity(std::vector<CameraGravity>& Camera, float TimeElapsed, float ValueDown,
    float ValueUp, bool Landscape)
{
    // A failing test leaves the previous answer in force; before the first, nothing was hit.
    bool hit = false;
    const auto test = [&](QX_VECTOR3 s, QX_VECTOR3 e) {
        try {
            hit = Collide(s, e, QX_TESTTYPE_ACCURATETESTING, Landscape);
        } catch (...) {
        }
        return hit;
    };
    CameraGravity c0 = Camera.empty() ? CameraGravity{} : Camera[0];
    if (Camera.size() >= 2) {
        const CameraGravity c1 = Camera[1];
        c0.ang = c1.ang;
        if (!test({c0.X, c0.Y, c0.Z}, {c1.X, c1.Y, c1.Z})) {
            c0 = c1;
        } else if (!test({c0.X, c0.Y, c0.Z}, {c0.X, c1.Y, c1.Z})) {
            c0.Y = c1.Y;
            c0.Z = c1.Z;
        } else if (!test({c0.X, c0.Y, c0.Z}, {c1.X, c1.Y, c0.Z})) {
            c0.Y = c1.Y;
            c0.X = c1.X;
        }
    }
    const double fall = double(TimeElapsed) * ValueDown;
    const double climb = double(TimeElapsed) * ValueUp;
    const float lowered = static_cast<float>(double(c0.Y) - fall);
    if (!test({c0.X, c0.Y + 0.5f, c0.Z}, {c0.X, lowered, c0.Z})) {
        c0.Y = lowered;
    } else {
        c0.Y = static_cast<float>(double(c0.Y) + climb);
        const float raisedLow = static_cast<float>(double(c0.Y) - fall);
        if (!test({c0.X, c0.Y + 1.0f, c0.Z}, {c0.X, raisedLow, c0.Z})) c0.Y = raisedLow;
    }
    if (!Camera.empty()) Camera[0] = c0;
    return c0;
}

} // namespace qx
