// Mesh8 placement and hierarchy: position, rotation, scale, switches read by the renderer, and children.
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/scene/Scene8.h"

#include <cmath>
#include <vector>

namespace qx {

namespace {

// Converts the radian steps of RotateX, RotateY and RotateZ into the degrees kept in
// Geometry.Rotation.
constexpr double kDegreesPerRadian = 180.0 / 3.141592653;

void rotateBy(MeshRecord& rec, const QX_MATRIX& turn, float& angle, float radangle)
{
    QX_MATRIX out;
    // The new turn is multiplied with the current matrix, so rotations build up on each other
    // instead of replacing it.
    QXMath::MultiplyMatrix(out, turn, rec.RotationMatrix);
    rec.RotationMatrix = out;
    // The angle is kept in degrees. For example, RotateY(0.5) adds about 28.65 to Rotation.y.
    angle = static_cast<float>(angle + radangle * kDegreesPerRadian);
    rec.MatrixDirty = -1;
}

// Whether target can be reached from start through the children lists (start itself included).
bool reachable(int16_t start, int16_t target)
{
    auto& table = engineState().mesh.MeshTable;
    // seen marks the slots already expanded, so a cycle that already exists in the children lists
    // still ends the walk.
    std::vector<char> seen(table.size(), 0);
    std::vector<int16_t> todo{start};
    while (!todo.empty()) {
        const int16_t s = todo.back();
        todo.pop_back();
        // The target is compared before the range check, so start == target is found even for an
        // out-of-range slot.
        if (s == target) return true;
        if (s < 0 || static_cast<size_t>(s) >= table.size() || seen[static_cast<size_t>(s)]) continue;
        seen[static_cast<size_t>(s)] = 1;
        const MeshRecord& r = table[static_cast<size_t>(s)];
        // Children is 1-based with slot 0 unused. The walk stops at whichever is smaller,
        // ChildCount or the vector's size.
        for (int32_t c = 1; c <= r.ChildCount && static_cast<size_t>(c) < r.Children.size(); ++c)
            todo.push_back(r.Children[static_cast<size_t>(c)]);
    }
    return false;
}

} // namespace

void Mesh8::SetPosition(float X, float Y, float Z)
{
    MeshRecord& rec = recordFor("SetPosition");
    rec.Geometry.Position = {X, Y, Z};
    rec.MatrixDirty = -1;
}

QX_VECTOR3 Mesh8::GetPosition() const
{
    return recordFor("GetPosition").Geometry.Position;
}

void Mesh8::SetRotation(float X, float Y, float Z)
{
    MeshRecord& rec = recordFor("SetRotation");
    rec.Geometry.Rotation = {X, Y, Z};
    // The matrix is rebuilt from the three angles, which drops any turns that RotateX, RotateY or
    // RotateZ had added.
    rec.RotationMatrix = QuillmarenMath::RotateMatrixDegrees(QX_MATRIX{}, X, Y, Z);
    rec.MatrixDirty = -1;
}

QX_VECTOR3 Mesh8::GetRotation() const
{
    return recordFor("GetRotation").Geometry.Rotation;
}

void Mesh8::SetRotationMatrix(const QX_MATRIX& Matrix)
{
    MeshRecord& rec = recordFor("SetRotationMatrix");
    rec.RotationMatrix = Matrix;
    rec.MatrixDirty = -1;
}

void Mesh8::RotateX(float radangle)
{
    MeshRecord& rec = recordFor("RotateX");
    rotateBy(rec, Math3D::MatrixRotationX(radangle), rec.Geometry.Rotation.x, radangle);
}

void Mesh8::RotateY(float radangle)
{
    MeshRecord& rec = recordFor("RotateY");
    rotateBy(rec, Math3D::MatrixRotationY(radangle), rec.Geometry.Rotation.y, radangle);
}

void Mesh8::RotateZ(float radangle)
{
    MeshRecord& rec = recordFor("RotateZ");
    rotateBy(rec, Math3D::MatrixRotationZ(radangle), rec.Geometry.Rotation.z, radangle);
}

void Mesh8::ScaleMesh(float X, float Y, float Z)
{
    MeshRecord& rec = recordFor("ScaleMesh");
    MeshGeometry& g = rec.Geometry;
    // The old largest scale factor is divided out before the new one is applied. For example,
    // radius 10 at scale (2,1,1) becomes 5, and then 15 at scale (3,3,1).
    g.SphereRadius = g.SphereRadius / QuillmarenMath::MaxComponent(g.Scale);
    g.Scale = {X, Y, Z};
    g.SphereRadius = g.SphereRadius * QuillmarenMath::MaxComponent(g.Scale);
    rec.MatrixDirty = -1;
}

void Mesh8::SetMatrix(const QX_MATRIX& Matrix)
{
    MeshRecord& rec = recordFor("SetMatrix");
    rec.WorldTransform = Matrix;
    // This clears the flag that the other setters raise, marking the given WorldTransform as
    // current.
    rec.MatrixDirty = 0;
}

QX_MATRIX Mesh8::GetMatrix() const
{
    return recordFor("GetMatrix").WorldTransform;
}

void Mesh8::LookAtPoint(QX_VECTOR3 Point)
{
    MeshRecord& rec = recordFor("LookAtPoint");
    const QX_VECTOR3 d = QuillmarenMath::SubtractVectors(Point, rec.Geometry.Position);
    float angle = 0;
    // A zero d.z leaves the angle at 0. A negative d.z adds about pi. For example, d = (1, 0, -1)
    // gives -pi/4 + pi, which is 135 degrees.
    if (d.z > 0) angle = std::atan(d.x / d.z);
    if (d.z < 0) angle = std::atan(d.x / d.z) + 3.141592f;
    // The mesh is turned about Y only, and SetRotation clears the X and Z angles.
    SetRotation(0, angle * 180.0f / 3.141592f, 0);
    rec.MatrixDirty = -1;
}

void Mesh8::MoveForward(float StepPerSecond, bool FollowLandscape, float AltitudeOverLandscape, bool CheckCollision)
{
    MeshRecord& rec = recordFor("MoveForward");
    // TimeElapsed is in milliseconds. For example, 16 ms at 100 steps per second moves the mesh
    // 1.6 units.
    const double step = double(engineState().core.TimeElapsed) * StepPerSecond / 1000.0;
    // h is the heading in radians. Rotation.y is held in degrees, which is why rotateBy adds
    // radangle times kDegreesPerRadian to it.
    const double h = double(rec.Geometry.Rotation.y) * 0.01745328888888889;
    const QX_VECTOR3 p = rec.Geometry.Position;
    const QX_VECTOR3 target{static_cast<float>(p.x + step * std::sin(h)), p.y,
                            static_cast<float>(p.z + step * std::cos(h))};
    // The mesh's own faces would stop every step, so the query passes over them as MoveMesh's does.
    if (CheckCollision && currentScene().CollideExcept(p, target, QX_TESTTYPE_ACCURATETESTING, true, GetIndex()))
        return;
    // When FollowLandscape is off, Y stays at its old height.
    SetPosition(target.x, target.y, target.z);
    if (FollowLandscape) {
        const EngineState& es = engineState();
        if (!es.core.CurrentLandscape || !es.landscape.GetHeight) {
            // The step has moved the mesh already: its matrix follows before the failure is reported.
            recordFor("MoveForward").MatrixDirty = -1;
            throw Error(QX_ERR_OBJECT_MISSING, "Mesh8.MoveForward", "there is no current landscape to follow");
        }
        // The record is reached again because the landscape query runs between the two writes.
        recordFor("MoveForward").Geometry.Position.y =
            es.landscape.GetHeight(*es.core.CurrentLandscape, target.x, target.z) + AltitudeOverLandscape;
    }
    recordFor("MoveForward").MatrixDirty = -1;
}

void Mesh8::SetVelocity(float X, float Y, float Z, float Gravity)
{
    MeshRecord& rec = recordFor("SetVelocity");
    rec.Geometry.MoveVelocity = {X, Y, Z};
    rec.Geometry.Gravity = Gravity;
}

void Mesh8::SetBillboardType(int16_t BillboardType)
{
    recordFor("SetBillboardType").Geometry.BillboardType = BillboardType;
}

void Mesh8::SetObjectType(int16_t ObType)
{
    recordFor("SetObjectType").ObjectType = ObType;
}

void Mesh8::SetCullMode(int16_t Cull)
{
    recordFor("SetCullMode").CullMode = Cull;
}

void Mesh8::SetDeathTime(float milliseconds)
{
    recordFor("SetDeathTime").DeathTime = milliseconds;
}

void Mesh8::Enable(bool OnOff)
{
    recordFor("Enable").Enabled = OnOff ? -1 : 0;
}

void Mesh8::SetCollisionEnable(bool Collision)
{
    // The record stores the opposite flag, so true here stores CollisionOff = 0.
    recordFor("SetCollisionEnable").Geometry.CollisionOff = Collision ? 0 : -1;
}

void Mesh8::SetMeshName(const std::string& MeshName)
{
    recordFor("SetMeshName").Name = MeshName;
}

int16_t Mesh8::IsVisible() const
{
    return static_cast<int16_t>(recordFor("IsVisible").Geometry.Visible);
}

void Mesh8::AddChild(const Mesh8& ChildMesh)
{
    MeshRecord& rec = recordFor("AddChild");
    const int16_t self = GetIndex();
    const int16_t child = ChildMesh.GetIndex();
    // The child slot is checked before anything changes.
    meshaccess::slotRecord(child, "AddChild");
    // Linking the mesh below itself or below one of its descendants would make drawing recurse forever.
    if (reachable(child, self))
        throw Error(QX_ERR_INVALID_CALL, "Mesh8.AddChild", "the child is the mesh itself or one of its ancestors");
    if (rec.ChildCount == INT16_MAX) meshaccess::overflow("AddChild", "too many children");
    rec.ChildCount = static_cast<int16_t>(rec.ChildCount + 1);
    // Children grows only as needed, so index ChildCount is always valid after this step.
    if (rec.Children.size() < static_cast<size_t>(rec.ChildCount) + 1)
        rec.Children.resize(static_cast<size_t>(rec.ChildCount) + 1);
    rec.Children[static_cast<size_t>(rec.ChildCount)] = child;
    // Only the newest parent is recorded in Parent.
    meshaccess::slotRecord(child, "AddChild").Parent = self;
}

Mesh8 Mesh8::CreateChild(const std::string& Name)
{
    // The parent is checked before the scene creates the child.
    recordFor("CreateChild");
    Mesh8 child = currentScene().CreateMeshBuilder(Name);
    AddChild(child);
    return child;
}

void Mesh8::DeleteChilds()
{
    MeshRecord& rec = recordFor("DeleteChilds");
    for (int32_t c = 1; c <= rec.ChildCount && static_cast<size_t>(c) < rec.Children.size(); ++c)
        meshaccess::slotRecord(rec.Children[static_cast<size_t>(c)], "DeleteChilds").Parent = 0;
    rec.ChildCount = 0;
    rec.Children.clear();
}

} // namespace qx
